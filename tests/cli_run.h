// Runs the command-line converter as a separate process, in a folder of the test's own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "tests/support.h"

struct Outcome {
    int status;
    std::string out, err;
};

// `command` run by the shell with standard error into `errFile`: the exit status (-1 when the
// process did not exit), standard output, and standard error.
inline Outcome runShell(const std::string& command, const std::string& errFile) {
    FILE* pipe = popen((command + " 2>'" + errFile + "'").c_str(), "r");
    std::string out;
    if (pipe) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    }
    int status = pipe ? pclose(pipe) : -1;
    return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, readFile(errFile)};
}

// `arguments` as the shell takes them, run in `folder`: the exit status (-1 when the process did
// not exit), standard output, and standard error.
inline Outcome run(const std::string& arguments, const std::string& folder) {
    return runShell("cd '" + folder + "' && '" STAVORA_CLI "' " + arguments,
                    folder + "/stderr.txt");
}

// `arguments` run as run() does, with the variables that choose the language (LC_ALL,
// LC_MESSAGES, LANG) only as `variables` sets them: "LANG=ja_JP.UTF-8", "LC_ALL=C LANG=ja".
inline Outcome runSpeaking(const std::string& variables, const std::string& arguments,
                           const std::string& folder) {
    return runShell("cd '" + folder + "' && env -u LC_ALL -u LC_MESSAGES -u LANG " + variables +
                        " '" STAVORA_CLI "' " + arguments,
                    folder + "/stderr.txt");
}

// `arguments` run in `folder` as run() does, with standard output a pipe whose reader has gone
// away before the program starts, so that its first write to it fails (EPIPE) however fast it
// is. The status is -1 when the process did not exit (a signal ended it); `out` stays empty.
inline Outcome runWithoutReader(const std::string& arguments, const std::string& folder) {
    const std::string errFile = folder + "/stderr.txt";
    const std::string command =
        "cd '" + folder + "' && exec '" STAVORA_CLI "' " + arguments + " 2>'" + errFile + "'";
    int ends[2];
    if (pipe(ends) != 0) return {-1, "", "pipe failed"};
    close(ends[0]);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // As a shell starts it: a write to a pipe without a reader would kill it unless the
        // program itself says otherwise.
        signal(SIGPIPE, SIG_DFL);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return {-1, "", "fork failed"};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", readFile(errFile)};
}
