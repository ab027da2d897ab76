/*
 * Turns the file layer's failure codes into translated words that follow a path. The read and save
 * functions each index a table by the failure's enum value, so entries must stay in enum order. N_
 * only marks the table texts; tr translates them when a message is built. Numbers are filled in
 * after translation, and withReason appends the system's own words last.
 */
#include "log/file_problems.h"

#include <cstddef>

#include "log/language.h"

namespace {

// "64 MiB", "1 GiB", or bytes when neither fits whole.
std::string capText(uint64_t cap) {
    // The remainder test keeps the figure exact: 1 << 30 gives "1 GiB", while one and a half GiB
    // fails here and becomes "1536 MiB" below.
    if (cap >= (uint64_t{1} << 30) && cap % (uint64_t{1} << 30) == 0) {
        return fillMessage(tr("{1} GiB"), {std::to_string(cap >> 30)});
    }
    if (cap >= (uint64_t{1} << 20) && cap % (uint64_t{1} << 20) == 0) {
        return fillMessage(tr("{1} MiB"), {std::to_string(cap >> 20)});
    }
    return fillMessage(tr("{1} bytes"), {std::to_string(cap)});
}

// The words for one failure of the file layer, and whether the system's reason follows them.
struct FailureWords {
    const char* text;
    bool withReason;
};

std::string failureText(const FailureWords& words, unsigned long error) {
    // The entry for no failure gives an empty result without a catalogue look-up.
    if (!words.text[0]) return std::string();
    return words.withReason ? withReason(tr(words.text), error) : tr(words.text);
}

}  // namespace

std::string readProblemText(const ReadProblem& problem) {
    // By ReadFailure, in its order.
    static const FailureWords words[] = {
        {"", false},
        {N_("cannot be opened"), true},
        {N_("cannot be read: it is a folder"), false},
        {N_("cannot be read: it is a device, not a file"), false},
        {N_("cannot be read: it is larger than {1}, the most that is read"), false},
        {N_("cannot be read: out of memory"), false},
        {N_("cannot be read"), true},
    };
    // Compares counts only and relies on cannotRead being the last enumerator; swapped entries
    // would still compile.
    static_assert(sizeof words / sizeof words[0] == size_t(ReadFailure::cannotRead) + 1,
                  "words for every failure");
    const auto& w = words[static_cast<size_t>(problem.failure)];
    // Handled apart because this text has a {1} to fill, which failureText would leave in the
    // message.
    if (problem.failure == ReadFailure::overCap)
        return fillMessage(tr(w.text), {capText(problem.cap)});
    return failureText(w, problem.error);
}

std::string saveProblemText(const SaveProblem& problem) {
    // By SaveFailure, in its order.
    static const FailureWords words[] = {
        {"", false},
        {N_("cannot be opened"), true},
        {N_("is not fixed: it is not a regular file"), false},
        {N_("is not fixed: other names hold the same file (hard links), and a new file would "
            "part them"),
         false},
        {N_("is not fixed: a new file could not be given its owner and group"), true},
        {N_("cannot be written"), true},
        {N_("is not fixed: another program changed it while it was being fixed"), false},
        {N_("cannot be replaced"), true},
    };
    static_assert(sizeof words / sizeof words[0] == size_t(SaveFailure::cannotReplace) + 1,
                  "words for every failure");
    return failureText(words[static_cast<size_t>(problem.failure)], problem.error);
}

std::string withReason(const std::string& text, unsigned long code) {
    // Zero means there is no system error to tell, so no colon is added either.
    if (code == 0) return text;
    std::string reason = systemReason(code);
    // Keeps the number for the user when the system has no words for the code.
    if (reason.empty()) reason = fillMessage(tr("error {1}"), {std::to_string(code)});
    return text + ": " + reason;
}
