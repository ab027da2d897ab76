// The one reading of a stavora command's arguments: every command takes its options and operands
// by the same rules, and refuses a command line the same way.
#pragma once

#include <string>
#include <vector>

// An option of a command: `--NAME VALUE` or `--NAME=VALUE`; a flag is `--NAME` alone.
struct CommandOption {
    const char* name;         // with its dashes: "--out"
    bool repeatable = false;  // may be given more than once, each value kept
    bool flag = false;        // takes no value
};

struct Arguments {
    std::vector<std::string>
        values;               // one per option the command takes, in its order; empty if absent
    std::vector<bool> given;  // whether each option was given
    std::vector<std::vector<std::string>> all;  // each option's values in order (repeatable)
    std::vector<std::string> operands;          // everything that is no option, in order
    bool help = false;                          // --help was asked for
    std::string problem;  // why the command line is refused (for the message); empty if taken
};

// Reads `args` (the words after the command's name) against `options`: each option takes one
// value, as the next word or after "=" (a flag takes none, and is refused with one); "--help" asks
// for help; "--" ends the options, so that every word after it is an operand ("-" alone always is
// one). Refused, with `problem` saying why: an option the command does not take, one without a
// value, with an empty value, or given twice unless it is repeatable. False when refused.
bool readArguments(const std::vector<std::string>& args, const std::vector<CommandOption>& options,
                   Arguments& out);
