/*
 * Turns a finding's code into everything shown about it: its stable name, its severity and its
 * message in the user's language. One constant table holds the entries, and the code's own number
 * is the index into it, so table and enum have to keep the same order. A check that has found
 * something passes a code, a place and argument texts; the entry's template is looked up, put
 * through tr, filled with the arguments and packed into a Finding. Nothing here changes after
 * start-up except through tr, so the calls need no particular order.
 */
#include "check/findings.h"

#include <algorithm>
#include <iterator>

#include "log/language.h"

// Every message says what the import does with the place and, where it helps, what to write
// instead. Names in brackets are sections; values and keys are quoted as written. No message
// holds a colon of its own: editors' error formats take "NAME:NUMBER:" anywhere in a line (after
// a quoted name, too) for a place in a file, and would jump there instead.
const FindingKind findingKinds[] = {
    {FindingCode::missingText, "missing-text", Severity::warning,
     N_("{1} in {2} {3}; the import keeps an empty text and reports it"),
     N_("a text the import reads is empty or missing")},
    {FindingCode::pictureNotFound, "picture-not-found", Severity::warning,
     N_("the picture cannot be opened ({1}); the import keeps an empty picture"),
     N_("a picture file cannot be opened")},
    {FindingCode::pictureNotBmp, "picture-not-bmp", Severity::error,
     N_("the picture is not a BMP file ({1}); the route file is not imported"),
     N_("a picture file is not a BMP")},
    {FindingCode::pictureNotMono, "picture-not-mono", Severity::error,
     N_("the picture is not a one-bit BMP ({1}); the route file is not imported"),
     N_("a picture is not a one-bit BMP")},
    {FindingCode::pictureTooLarge, "picture-too-large", Severity::error,
     N_("the picture is larger than a record holds, 65,535 bytes of pixels with sides up to "
        "65,535 ({1}); the route file is not imported"),
     N_("a picture is too large for a record")},
    {FindingCode::notImported, "not-imported", Severity::error,
     N_("the route file is not imported ({1})"), N_("the import of the route file stops")},
    {FindingCode::cannotRead, "cannot-read", Severity::error,
     N_("the route file cannot be read ({1})"), N_("a route file cannot be read")},
    {FindingCode::tooManyRoutes, "too-many-routes", Severity::error,
     N_("this is route {1} of the files checked together; the store holds 100 routes, so it is "
        "not imported"),
     N_("more than 100 routes")},
    {FindingCode::tooManyRecords, "too-many-records", Severity::error,
     N_("with this route the files checked together make a database of {1} records; it holds "
        "65,535, so the export is refused"),
     N_("more than 65,535 records in the database")},
    {FindingCode::sectionNotFound, "section-not-found", Severity::warning,
     N_("there is no section [{1}] for {2}{3}"),
     N_("a station or timetable section does not exist")},
    {FindingCode::keyWithoutZeros, "key-without-zeros", Severity::warning,
     N_("{1} is never read, as its number needs {2} digits; write {3}"),
     N_("a key's number without its leading zeros")},
    {FindingCode::hourOutOfRange, "hour-out-of-range", Severity::warning,
     N_("hour key {1} is never read (hours are the keys 01 to 24)"),
     N_("an hour key outside 01-24")},
    {FindingCode::keyPastCount, "key-past-count", Severity::warning,
     N_("{1} is never read, as {2} is {3}"), N_("a key past its count")},
    {FindingCode::keyMisspelt, "key-misspelt", Severity::warning,
     N_("{1} is never read; did you mean {2}?"), N_("a key one edit from a key that is read")},
    {FindingCode::keyUnread, "key-unread", Severity::note, N_("{1} is never read"),
     N_("a key that nothing reads")},
    {FindingCode::sectionUnread, "section-unread", Severity::warning,
     N_("section [{1}] is never read, as no station or timetable names it"),
     N_("a section that nothing names")},
    {FindingCode::duplicateSection, "duplicate-section", Severity::warning,
     N_("a second section [{1}] is never read; the first is on line {2}"),
     N_("a second section of a name already seen")},
    {FindingCode::duplicateKey, "duplicate-key", Severity::warning,
     N_("a second {1} in {2} is never read; the first is on line {3}"),
     N_("a second key of a name already seen in its section")},
    {FindingCode::sectionNamedTwice, "section-named-twice", Severity::warning,
     N_("{1} names {2}, as {3} on line {4} does, so both read the one section"),
     N_("a section named by two stations or timetables")},
    {FindingCode::lineWithoutEquals, "line-without-equals", Severity::warning,
     N_("the line has no \"=\", so it is no key and is skipped"), N_("a line without \"=\"")},
    {FindingCode::sectionUnclosed, "section-unclosed", Severity::warning,
     N_("\"[\" is not closed, so the line is skipped and the keys after it belong to {1}"),
     N_("a section header without \"]\"")},
    {FindingCode::textAfterSection, "text-after-section", Severity::warning,
     N_("the text after \"]\" is ignored; the section is [{1}]"),
     N_("text after a section's \"]\"")},
    {FindingCode::countTooLarge, "count-too-large", Severity::warning,
     N_("{1}={2} is read as {3} (counts go up to 255)"), N_("a count past 255")},
    {FindingCode::countNotPlain, "count-not-plain", Severity::warning,
     N_("{1}={2} is read as {3}; write the count as plain digits"),
     N_("a count with a sign or junk")},
    {FindingCode::minuteOutOfRange, "minute-out-of-range", Severity::warning,
     N_("minute {1} is outside 0-59{2}"), N_("a minute outside 0-59")},
    {FindingCode::departuresPastSixty, "departures-past-sixty", Severity::warning,
     N_("hour {1} has {2} departures; the handheld keeps 60, and those from here on are dropped"),
     N_("more than 60 departures in an hour")},
    {FindingCode::noteCut, "note-cut", Severity::warning,
     N_("the note is {1} bytes long; it is kept to its first {2} bytes, up to here"),
     N_("a note longer than 255 bytes")},
    {FindingCode::noteOpen, "note-open", Severity::warning,
     N_("\"(\" is not closed, so the rest of the line is the note"), N_("a note left open")},
    {FindingCode::valueCut, "value-cut", Severity::warning,
     N_("the value is {1} bytes long; the import reads its first {2} bytes, up to here"),
     N_("a value longer than the read buffer")},
    {FindingCode::textCut, "text-cut", Severity::warning,
     N_("the text is {1} bytes long; it is kept to its first {2} bytes, up to here"),
     N_("a text longer than 255 bytes")},
    {FindingCode::fullWidthInHourLine, "full-width-in-hour-line", Severity::warning,
     N_("\"{1}\" is a full-width character; an hour line needs the ASCII \"{2}\""),
     N_("full-width digits, colons or brackets in an hour line")},
    {FindingCode::timeInHourLine, "time-in-hour-line", Severity::warning,
     N_("\"{1}\" is read as two minutes, {2} and {3}; write the minute {3} alone, under the hour "
        "key {4}"),
     N_("a time written as hours and minutes in an hour line")},
    {FindingCode::noteDropped, "note-dropped", Severity::warning,
     N_("the note does not follow a minute right away, so it is dropped; write it right after "
        "its minute, as 25(note)"),
     N_("a note that will be dropped")},
    {FindingCode::quoteUnmatched, "quote-unmatched", Severity::warning,
     N_("the value {1} with {2} without its match, so the quote is kept as part of the value"),
     N_("a value that starts or ends with an unmatched quote")},
    {FindingCode::minutesOutOfOrder, "minutes-out-of-order", Severity::note,
     N_("minute {1} comes after minute {2}, and the handheld shows the minutes in the order "
        "written"),
     N_("minutes of an hour out of order")},
    {FindingCode::minuteRepeated, "minute-repeated", Severity::note,
     N_("minute {1} is written twice in this hour, and the handheld shows both"),
     N_("the same minute twice in an hour")},
    {FindingCode::notMinuteInHourLine, "not-minute-in-hour-line", Severity::warning,
     N_("\"{1}\" is neither a digit, a blank nor a note, so it is read as a separator"),
     N_("a character other than digits, blanks and notes in an hour line")},
    {FindingCode::fullWidthSpaceAtEnd, "full-width-space-at-end", Severity::warning,
     N_("the {1} {2} with a full-width space, which is not trimmed, so it is part of the {1}"),
     N_("a full-width space at either end of a name or value")},
    {FindingCode::noCp932Form, "no-cp932-form", Severity::warning,
     N_("\"{1}\" has no code page 932 form, so it is read as \"?\"{2}"),
     N_("a character without a code page 932 form")},
    {FindingCode::recordTooLarge, "record-too-large", Severity::warning,
     N_("the {1} record of {2} is {3} bytes, but the handheld holds records of up to 65,505 bytes"),
     N_("a record too large for the handheld")},
    {FindingCode::notCp932, "not-cp932", Severity::error,
     N_("the file is {1}, but it is read as code page 932 (Shift-JIS){2}; save it as Shift-JIS, or "
        "as UTF-8 or UTF-16 with a byte-order mark"),
     N_("a file that is not code page 932 but is read as if it were")},
};

// The entry count can only be taken here, where the array's initializer gives it a size: the
// header declares the array without a bound, and sizeof does not work on that. It follows the
// table by itself when an entry is added; with the 41 entries above, the valid indexes are 0 to
// 40. The header's extern declarations also matter to both definitions, since a const at namespace
// scope would otherwise be local to this file.
const size_t findingKindCount = sizeof findingKinds / sizeof findingKinds[0];

// Looks an entry up by position, without comparing its code field. The enumerators have no
// explicit values, so they count from 0: missingText gives entry 0, pictureNotFound entry 1, and
// notCp932 the last. A new code therefore goes into the enum and the table at the same place; put
// into only one of them, or at different places, it would give every later code a neighbour's
// name, severity and message. The code passed must be one of the enumerators. The reference is to
// the table itself, so it stays valid for the whole run. The fixing code also picks a finding's
// fix by the name found here, so renaming an entry affects more than output.
const FindingKind& findingKind(FindingCode code) {
    return findingKinds[static_cast<size_t>(code)];
}

// The names stand in the order of the Severity enumerators, error 0, warning 1 and note 2, so a
// severity added or moved there needs the same change here. They are returned as they stand,
// without tr, unlike the messages. The strings have static storage, and the caller must not free
// them.
const char* severityName(Severity severity) {
    static const char* const names[] = {"error", "warning", "note"};
    return names[static_cast<size_t>(severity)];
}

// The template goes through tr before the arguments go in, because tr has to be given the table's
// text and not one already holding a file's own names and numbers. A translation can then also
// place the numbered arguments in another order. Arguments are not translated here, so a caller
// passes words of its own through tr first, as the encoding checks do. An optional ending is
// passed as an empty string: minuteOutOfRange with "75" and "" gives "minute 75 is outside 0-59".
std::string findingMessage(FindingCode code, const std::vector<std::string>& arguments) {
    return fillMessage(tr(findingKind(code).message), arguments);
}

// For places where one number is right in every unit, which holds when only ASCII text stands
// before the column on its line. After four ASCII letters the next column is 5 whether characters
// or bytes are counted; after one two-byte character and three letters it is still 5 in characters
// but 6 in bytes, and such a place needs its columns counted from the line's text. The finding
// starts with no import row, no related notes and no suggestion; those are for later steps to fill
// in. The return lists the members of Finding by position, so a member added or moved in the
// struct has to be matched there.
Finding makeFinding(FindingCode code, uint32_t line, uint32_t column,
                    const std::vector<std::string>& arguments) {
    // Every element is set, with the bounds taken from the array itself, so a unit added to
    // Columns is covered too. This keeps the rule that the finding's column equals its entry for
    // characters, and findingColumn gives this same number for whichever unit is asked.
    Columns columns;
    std::fill(std::begin(columns.in), std::end(columns.in), column);
    return {code, line, column, findingMessage(code, arguments), false, {}, columns, {}, {}};
}
