#include "check/findings.h"

#include <algorithm>
#include <iterator>

// Every message says what the import does with the place and, where it helps, what to write
// instead. Names in brackets are sections; values and keys are quoted as written. No message
// holds a colon of its own: editors' error formats take "NAME:NUMBER:" anywhere in a line (after
// a quoted name, too) for a place in a file, and would jump there instead.
const FindingKind findingKinds[] = {
    {FindingCode::missingText, "missing-text", Severity::warning,
     "{1} in {2} {3}; the import keeps an empty text and reports it",
     "a text the import reads is empty or missing"},
    {FindingCode::pictureNotFound, "picture-not-found", Severity::warning,
     "the picture cannot be opened ({1}); the import keeps an empty picture",
     "a picture file cannot be opened"},
    {FindingCode::pictureNotBmp, "picture-not-bmp", Severity::error,
     "the picture is not a BMP file ({1}); the route file is not imported",
     "a picture file is not a BMP"},
    {FindingCode::pictureNotMono, "picture-not-mono", Severity::error,
     "the picture is not a one-bit BMP ({1}); the route file is not imported",
     "a picture is not a one-bit BMP"},
    {FindingCode::pictureTooLarge, "picture-too-large", Severity::error,
     "the picture is larger than a record holds, 65,535 bytes of pixels with sides up to "
     "65,535 ({1}); the route file is not imported",
     "a picture is too large for a record"},
    {FindingCode::notImported, "not-imported", Severity::error,
     "the route file is not imported ({1})", "the import of the route file stops"},
    {FindingCode::cannotRead, "cannot-read", Severity::error, "the route file cannot be read ({1})",
     "a route file cannot be read"},
    {FindingCode::tooManyRoutes, "too-many-routes", Severity::error,
     "this is route {1} of the files checked together; the store holds 100 routes, so it is "
     "not imported",
     "more than 100 routes"},
    {FindingCode::tooManyRecords, "too-many-records", Severity::error,
     "with this route the files checked together make a database of {1} records; it holds "
     "65,535, so the export is refused",
     "more than 65,535 records in the database"},
    {FindingCode::sectionNotFound, "section-not-found", Severity::warning,
     "there is no section [{1}] for {2}{3}", "a station or timetable section does not exist"},
    {FindingCode::keyWithoutZeros, "key-without-zeros", Severity::warning,
     "{1} is never read, as its number needs {2} digits; write {3}",
     "a key's number without its leading zeros"},
    {FindingCode::hourOutOfRange, "hour-out-of-range", Severity::warning,
     "hour key {1} is never read (hours are the keys 01 to 24)", "an hour key outside 01-24"},
    {FindingCode::keyPastCount, "key-past-count", Severity::warning,
     "{1} is never read, as {2} is {3}", "a key past its count"},
    {FindingCode::keyMisspelt, "key-misspelt", Severity::warning,
     "{1} is never read; did you mean {2}?", "a key one edit from a key that is read"},
    {FindingCode::keyUnread, "key-unread", Severity::note, "{1} is never read",
     "a key that nothing reads"},
    {FindingCode::sectionUnread, "section-unread", Severity::warning,
     "section [{1}] is never read, as no station or timetable names it",
     "a section that nothing names"},
    {FindingCode::duplicateSection, "duplicate-section", Severity::warning,
     "a second section [{1}] is never read; the first is on line {2}",
     "a second section of a name already seen"},
    {FindingCode::duplicateKey, "duplicate-key", Severity::warning,
     "a second {1} in {2} is never read; the first is on line {3}",
     "a second key of a name already seen in its section"},
    {FindingCode::sectionNamedTwice, "section-named-twice", Severity::warning,
     "{1} names {2}, as {3} on line {4} does, so both read the one section",
     "a section named by two stations or timetables"},
    {FindingCode::lineWithoutEquals, "line-without-equals", Severity::warning,
     "the line has no \"=\", so it is no key and is skipped", "a line without \"=\""},
    {FindingCode::sectionUnclosed, "section-unclosed", Severity::warning,
     "\"[\" is not closed, so the line is skipped and the keys after it belong to {1}",
     "a section header without \"]\""},
    {FindingCode::textAfterSection, "text-after-section", Severity::warning,
     "the text after \"]\" is ignored; the section is [{1}]", "text after a section's \"]\""},
    {FindingCode::countTooLarge, "count-too-large", Severity::warning,
     "{1}={2} is read as {3} (counts go up to 255)", "a count past 255"},
    {FindingCode::countNotPlain, "count-not-plain", Severity::warning,
     "{1}={2} is read as {3}; write the count as plain digits", "a count with a sign or junk"},
    {FindingCode::minuteOutOfRange, "minute-out-of-range", Severity::warning,
     "minute {1} is outside 0-59{2}", "a minute outside 0-59"},
    {FindingCode::departuresPastSixty, "departures-past-sixty", Severity::warning,
     "hour {1} has {2} departures; the handheld keeps 60, and those from here on are dropped",
     "more than 60 departures in an hour"},
    {FindingCode::noteCut, "note-cut", Severity::warning,
     "the note is {1} bytes long; it is kept to its first {2} bytes, up to here",
     "a note longer than 255 bytes"},
    {FindingCode::noteOpen, "note-open", Severity::warning,
     "\"(\" is not closed, so the rest of the line is the note", "a note left open"},
    {FindingCode::valueCut, "value-cut", Severity::warning,
     "the value is {1} bytes long; the import reads its first {2} bytes, up to here",
     "a value longer than the read buffer"},
    {FindingCode::textCut, "text-cut", Severity::warning,
     "the text is {1} bytes long; it is kept to its first {2} bytes, up to here",
     "a text longer than 255 bytes"},
    {FindingCode::fullWidthInHourLine, "full-width-in-hour-line", Severity::warning,
     "\"{1}\" is a full-width character; an hour line needs the ASCII \"{2}\"",
     "full-width digits, colons or brackets in an hour line"},
    {FindingCode::timeInHourLine, "time-in-hour-line", Severity::warning,
     "\"{1}\" is read as two minutes, {2} and {3}; write the minute {3} alone, under the hour "
     "key {4}",
     "a time written as hours and minutes in an hour line"},
    {FindingCode::noteDropped, "note-dropped", Severity::warning,
     "the note does not follow a minute right away, so it is dropped; write it right after "
     "its minute, as 25(note)",
     "a note that will be dropped"},
    {FindingCode::quoteUnmatched, "quote-unmatched", Severity::warning,
     "the value {1} with {2} without its match, so the quote is kept as part of the value",
     "a value that starts or ends with an unmatched quote"},
    {FindingCode::minutesOutOfOrder, "minutes-out-of-order", Severity::note,
     "minute {1} comes after minute {2}, and the handheld shows the minutes in the order "
     "written",
     "minutes of an hour out of order"},
    {FindingCode::minuteRepeated, "minute-repeated", Severity::note,
     "minute {1} is written twice in this hour, and the handheld shows both",
     "the same minute twice in an hour"},
    {FindingCode::notMinuteInHourLine, "not-minute-in-hour-line", Severity::warning,
     "\"{1}\" is neither a digit, a blank nor a note, so it is read as a separator",
     "a character other than digits, blanks and notes in an hour line"},
    {FindingCode::fullWidthSpaceAtEnd, "full-width-space-at-end", Severity::warning,
     "the {1} {2} with a full-width space, which is not trimmed, so it is part of the {1}",
     "a full-width space at either end of a name or value"},
    {FindingCode::noCp932Form, "no-cp932-form", Severity::warning,
     "\"{1}\" has no code page 932 form, so it is read as \"?\"{2}",
     "a character without a code page 932 form"},
    {FindingCode::recordTooLarge, "record-too-large", Severity::warning,
     "the {1} record of {2} is {3} bytes, but the handheld holds records of up to 65,505 bytes",
     "a record too large for the handheld"},
    {FindingCode::notCp932, "not-cp932", Severity::error,
     "the file is {1}, but it is read as code page 932 (Shift-JIS){2}; save it as Shift-JIS, or "
     "as UTF-8 or UTF-16 with a byte-order mark",
     "a file that is not code page 932 but is read as if it were"},
};

const size_t findingKindCount = sizeof findingKinds / sizeof findingKinds[0];

const FindingKind& findingKind(FindingCode code) {
    return findingKinds[static_cast<size_t>(code)];
}

const char* severityName(Severity severity) {
    static const char* const names[] = {"error", "warning", "note"};
    return names[static_cast<size_t>(severity)];
}

std::string findingMessage(FindingCode code, const std::vector<std::string>& arguments) {
    std::string out;
    for (const char* p = findingKind(code).message; *p; ++p) {
        if (p[0] == '{' && p[1] >= '1' && p[1] <= '9' && p[2] == '}') {
            size_t n = static_cast<size_t>(p[1] - '1');
            if (n < arguments.size()) out += arguments[n];
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

Finding makeFinding(FindingCode code, uint32_t line, uint32_t column,
                    const std::vector<std::string>& arguments) {
    Columns columns;
    std::fill(std::begin(columns.in), std::end(columns.in), column);
    return {code, line, column, findingMessage(code, arguments), false, {}, columns, {}};
}
