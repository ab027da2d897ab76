// The words for what the file layer (platform/files.h) reports in codes: why a whole file was
// not read, why a file the user named was not saved, and the system's error code after a failed
// file function, in the user's language.
#pragma once

#include <string>

#include "platform/files.h"

// The problem as the words after a path: "cannot be opened: No such file or directory",
// "cannot be read: it is larger than 64 MiB, the most that is read", ... (UTF-8).
std::string readProblemText(const ReadProblem& problem);
// Why fileSaveUserFile saved nothing, as the words after a path: "is not fixed: another program
// changed it while it was being fixed", "cannot be written: No space left on device", ... (UTF-8);
// empty for SaveFailure::none.
std::string saveProblemText(const SaveProblem& problem);
// `text`, followed by ": " and the system's words for `code` when it is not 0 ("error 1234" when
// the system has none for it).
std::string withReason(const std::string& text, unsigned long code);
