// Whether fixes change only what they fix, shown on the text they make rather than guessed: the
// import, reading it, reads every value the fixes do not aim at exactly as it read it before,
// and `check` finds nothing there that the text before lacked. `check --fix` writes the fixes
// that pass, the language server prefers them; the others are suggestions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/fixes.h"

// A route file's text as fixes are judged against it.
struct FixBaseline {
    const RouteModel* model;  // the text's, in whose offsets the fixes' edits are
    std::string path;         // where its pictures are found
    std::vector<ReadValue> reading;
    std::vector<Finding> findings;
};

// The baseline of the route file at `path` holding `bytes`, of which `model` is: its findings
// (also returned) and reading, checked on their own (as the first file of a run).
FileFindings fixBaseline(const RouteModel& model, const char* path, const std::string& bytes,
                         const std::string& shown, FixBaseline& baseline);

// Whether `after`, the route file's bytes with `edits` (in the baseline model's offsets) made,
// changes only what the edits aim at: a value the import read from a key whose line an edit
// touches may read otherwise, and so may one it read from no key (a section or key that the fix
// brings into reading); every other value reads as before, and no finding is there that the text
// before lacked at its line (or, for a row of the import, anywhere).
bool editsOnlyFix(const FixBaseline& before, const std::vector<RouteEdit>& edits,
                  const std::string& after);

// The route file's bytes with `edits` made, as they would be saved.
using FixedBytes = std::function<std::string(const std::vector<RouteEdit>& edits)>;

// For each of `fixes`, the first one before it that touches none before it and that it touches
// (mostly the same fix, of another finding), which goes in first; SIZE_MAX for none.
std::vector<size_t> fixesTouched(const std::vector<RouteFix>& fixes);

// Which of `fixes` are certain: of class checked, and passed by editsOnlyFix. Those touching
// none before them are judged together, as `check --fix` writes them: all at once first, a group
// that fails halved until the fixes that fail stand alone. One touching a fix before it is as
// certain as that one when it makes the same edits, else judged alone.
std::vector<bool> certainFixes(const FixBaseline& before, const std::vector<RouteFix>& fixes,
                               const FixedBytes& fixed);
