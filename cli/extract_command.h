// `stavora extract [--out DIR] FILE.PDB`: the route files and pictures a database came from.
#pragma once

// Runs the command on the program's arguments (argv[1] is "extract"); returns the exit status:
// 0 when every file was written and converts to the same database, 1 when the database was
// refused, a file could not be written, or a warning named what the files cannot say, 2 for bad
// arguments (after printing `usage`).
int extractCommand(int argc, char** argv, const char* usage);
