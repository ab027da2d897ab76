// Runs the command-line converter as a separate process, in a folder of the test's own.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support.h"

struct Outcome {
    int status;
    std::string out, err;
};

// `arguments` as the shell takes them, run in `folder`: the exit status (-1 when the process did
// not exit), standard output, and standard error.
inline Outcome run(const std::string& arguments, const std::string& folder) {
    const std::string errFile = folder + "/stderr.txt";
    const std::string command =
        "cd '" + folder + "' && '" STAVORA_CLI "' " + arguments + " 2>'" + errFile + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (pipe) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    }
    int status = pipe ? pclose(pipe) : -1;
    return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, readFile(errFile)};
}
