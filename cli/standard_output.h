// Standard output of every command (rows, dumps, findings, help), written so that the end of the
// run can tell a reader that went away (`stavora dump big.pdb | head -1`) from output that cannot
// be written (a full disk, a closed standard output). Both streams carry UTF-8 bytes, as files
// and pipes get them on every system; a Windows console gets the characters themselves
// (WriteConsoleW), which it shows whatever its code page.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes and flushes them. After the first failure nothing more is written: the
// output is lost from there on, and the failure's cause is kept for outputStatus. False when
// this write or an earlier one failed.
bool writeOutput(const char* data, size_t size);
bool writeOutput(const std::string& text);

// Writes `text` (UTF-8) to standard error and flushes it. A failure is not told: there is no
// one left to tell.
void writeError(const std::string& text);

// The exit status of a run whose command returned `status`, once standard output is flushed.
// A reader that went away ends the run quietly: 128 + SIGPIPE (141), as a shell reports a
// program killed by SIGPIPE, unless the command's own status is not 0 (it then stands: a failed
// import or check's findings say more than a report cut short).
// Any other failure to write is told on standard error and gives 1.
int outputStatus(int status);
