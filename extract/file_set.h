// The writing of a set of files into one folder, the way every command writes files: each under a
// temporary name nobody can plant, all brought to the disk, then each put in place in one step,
// never through a link.
#pragma once

#include <string>
#include <vector>

#include "pdb/database_description.h"

// A file to write: its bytes, or a stored picture whose BMP is formed only when it is written.
struct OutputFile {
    std::string target;  // the path, in the system's bytes, starting with the writing's prefix
    std::string bytes;
    const StoredPicture* picture;  // when not null, the file is this picture's BMP
};

// Why a set of files was not written: one line (UTF-8), and the path it concerns.
struct FileSetProblem {
    std::string error;
    std::string errorPath;
};

// Writes every output into `folder` (made when missing; empty for the current folder), each
// target being `prefix` (folderPrefix(folder)) followed by its name. A folder not there yet is
// made whole under a temporary name and renamed into place; otherwise each file goes to a
// temporary name beside its target and, once all are on the disk, is renamed over it, so a run
// cut short leaves at each name the old file or the new one. A name held by a folder or a
// read-only file, or a file that cannot be written, stops it before anything the folder held
// has changed; a rename failing half-way keeps the files renamed before it (they are complete)
// and removes the rest. False, with `problem` saying why, when not everything was written.
// Throws std::bad_alloc when memory runs out, after removing what it wrote.
bool writeFileSet(const std::string& folder, const std::string& prefix,
                  std::vector<OutputFile>& outputs, FileSetProblem& problem);

// The end of a command that writes route files (`Outcome`: its outcomes, written,
// writtenWithLosses and notWritten among them): the outputs written as writeFileSet writes them;
// when not everything was, `routeFiles` is emptied, `error` and `errorPath` say why, and the
// outcome is notWritten; else writtenWithLosses when `warned`, written when not.
template <class Outcome>
Outcome writeRouteFileSet(const std::string& folder, const std::string& prefix,
                          std::vector<OutputFile>& outputs, bool warned,
                          std::vector<std::string>& routeFiles, std::string& error,
                          std::string& errorPath) {
    FileSetProblem problem;
    if (!writeFileSet(folder, prefix, outputs, problem)) {
        routeFiles.clear();
        error = problem.error;
        errorPath = problem.errorPath;
        return Outcome::notWritten;
    }
    return warned ? Outcome::writtenWithLosses : Outcome::written;
}
