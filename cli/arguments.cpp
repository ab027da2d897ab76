/*
 * Sorts a command's words in one pass from left to right into options, operands and a help
 * request, stopping at the first word it refuses. An option's position in the command's list is
 * also its index in the result's `values`, `given` and `all`, which are sized before the pass.
 * After a refusal, the result still holds what was read before it.
 */
#include "cli/arguments.h"

#include "log/language.h"

namespace {

// The option of `options` named `name`, or options.size().
size_t optionNamed(const std::vector<CommandOption>& options, const std::string& name) {
    size_t i = 0;
    while (i < options.size() && name != options[i].name) ++i;
    // Without a match this is one past the last option, which the caller must test before
    // indexing.
    return i;
}

bool refuse(Arguments& out, const std::string& problem) {
    out.problem = problem;
    return false;
}

}  // namespace

bool readArguments(const std::vector<std::string>& args, const std::vector<CommandOption>& options,
                   Arguments& out) {
    out = Arguments();
    out.values.assign(options.size(), std::string());
    out.given.assign(options.size(), false);
    out.all.assign(options.size(), {});
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            out.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Reading goes on after this, so a bad option later in the line is still refused.
        if (word == "--help") {
            out.help = true;
            continue;
        }
        // Only the first "=" divides: "--out=a=b" gives "--out" the value "a=b".
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const size_t option = optionNamed(options, name);
        if (option == options.size())
            return refuse(out, fillMessage(tr("unknown option {1}"), {name}));
        if (out.given[option] && !options[option].repeatable)
            return refuse(out, fillMessage(tr("{1} is given twice"), {name}));
        if (options[option].flag) {
            if (equals != std::string::npos)
                return refuse(out, fillMessage(tr("{1} takes no value"), {name}));
            out.given[option] = true;
            continue;
        }
        if (equals == std::string::npos && i + 1 >= args.size()) {
            return refuse(out, fillMessage(tr("{1} needs a value"), {name}));
        }
        // The next word is taken whatever it looks like and skipped by the loop: in "--out
        // --help", "--help" is the value.
        const std::string value = equals == std::string::npos ? args[++i] : word.substr(equals + 1);
        if (value.empty())
            return refuse(out, fillMessage(tr("{1} needs a value that is not empty"), {name}));
        // For a repeatable option this keeps the last value, while `all` keeps every one.
        out.values[option] = value;
        out.all[option].push_back(value);
        out.given[option] = true;
    }
    return true;
}
