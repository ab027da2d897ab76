// The quick fixes of `stavora check`'s findings, computed once for both the language server's code
// actions and `stavora check --fix`: a key without its zeros, full-width digits, colons or
// brackets in an hour line, a misspelt key or section name to the one name meant, a count to the
// entries written, a quote without its match. Each is of a class (the table in fixes.cpp): one
// that is certain when the text it makes shows it (check/fix_safety.h), or a suggestion.
#pragma once

#include <string>
#include <vector>

#include "check/check.h"
#include "check/route_model.h"

// A replacement of a range of the index's text by code page 932 text.
struct RouteEdit {
    TextRange range;
    std::string text;
};

enum class FixClass : uint8_t {
    // Certain when the text with it made is read as before but for what it aims at, and has no
    // finding the text before lacked (check/fix_safety.h judges): `check --fix` writes it.
    checked,
    // Never certain, as the text cannot tell what was meant (a quote among quotes, a name one
    // edit from another): only `check --fix --unsafe` writes it.
    suggested,
};

struct RouteFix {
    std::string title;  // UTF-8, in the user's language
    std::vector<RouteEdit> edits;
    FixClass kind = FixClass::checked;
};

// The fix of the finding with code `code` (check's name, "key-without-zeros") at index offset
// `at`; false when the finding has none.
bool routeFix(const RouteModel& model, const std::string& code, size_t at, RouteFix& fix);

// Whether findings of the code `code` may have a fix.
bool findingHasFix(const std::string& code);

// The index offset of a finding's line (from 1) and column (characters, from 1).
size_t findingOffset(const RouteModel& model, uint32_t line, uint32_t column);

// The editor's text a model is of (RouteModel::utf8, not null) with `edits` made, each carried
// into it (its range and its text in UTF-8), as a client makes a code action's edits.
std::string editedText(const RouteModel& model, const std::vector<RouteEdit>& edits);

// `bytes` with the edits made, from the last back; an edit overlapping one before it is left out.
// Returns how many were made.
size_t applyEdits(std::string& bytes, std::vector<RouteEdit> edits);
