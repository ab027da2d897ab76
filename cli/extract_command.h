// `stavora extract [--out DIR] FILE.PDB`: the route files and pictures a database came from.
#pragma once

#include <string>

// Extracts the database `file` into `folder` (empty: the current folder); returns the exit
// status: 0 when every file was written and converts to the same database, 1 when the database
// was refused, a file could not be written, or a warning named what the files cannot say.
int extractCommand(const std::string& file, const std::string& folder);
