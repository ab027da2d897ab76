// What `stavora check` tells a route author: every finding is one entry of one table (its stable
// code, its severity and its message), and each finding found is an entry of that table with
// the place in the route file and the texts its message names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/columns.h"

enum class Severity : uint8_t { error, warning, note };

// The entries of findingKinds, in its order.
enum class FindingCode : uint8_t {
    // What the import reports as rows.
    missingText,
    pictureNotFound,
    pictureNotBmp,
    pictureNotMono,
    pictureTooLarge,
    notImported,
    cannotRead,
    tooManyRoutes,
    tooManyRecords,
    // Sections and keys that are not where the import looks.
    sectionNotFound,
    keyWithoutZeros,
    hourOutOfRange,
    keyPastCount,
    keyMisspelt,
    keyUnread,
    sectionUnread,
    duplicateSection,
    duplicateKey,
    sectionNamedTwice,
    // Lines the reader skips.
    lineWithoutEquals,
    sectionUnclosed,
    textAfterSection,
    // Values read otherwise than they look.
    countTooLarge,
    countNotPlain,
    minuteOutOfRange,
    departuresPastSixty,
    noteCut,
    noteOpen,
    valueCut,
    textCut,
    fullWidthInHourLine,
    timeInHourLine,
    noteDropped,
    quoteUnmatched,
    minutesOutOfOrder,
    minuteRepeated,
    notMinuteInHourLine,
    fullWidthSpaceAtEnd,
    // The file as a whole.
    noCp932Form,
    recordTooLarge,
    notCp932,
};

struct FindingKind {
    FindingCode code;
    const char* name;  // the stable code shown in brackets, in JSON and as the SARIF rule
    Severity severity;
    // The message, UTF-8; "{1}", "{2}", ... stand for the finding's arguments.
    const char* message;
    const char* summary;  // one line on what the rule is about, for SARIF's rule list
};

extern const FindingKind findingKinds[];
extern const size_t findingKindCount;

const FindingKind& findingKind(FindingCode code);
const char* severityName(Severity severity);

// A consequence of a finding, told with its cause rather than as a finding of its own: a row the
// import gives because of it, or a place the cause reaches.
struct FindingNote {
    FindingCode code;  // what it would be told as on its own (no output form shows it)
    std::string file;  // UTF-8, as given; empty for the finding's own file
    uint32_t line, column;
    Columns columns;
    std::string message;  // UTF-8
    bool hasRow;
    std::string row;
};

struct Finding {
    FindingCode code;
    // From 1. The column counts characters, the same as columns.in[character]: a check job gives
    // it as the profile index counts, and countColumns (check/columns.h) counts it in every unit.
    uint32_t line, column;
    std::string message;  // UTF-8, the table's message with the arguments put in
    bool hasRow;
    std::string row;       // the result text of the import's row (UTF-8), when the import gives one
    Columns columns = {};  // the column in every unit
    std::vector<FindingNote> related;  // its consequences, in the order of the file
    // The title of its fix (UTF-8) when that is a suggestion: `check --fix --unsafe` writes it,
    // `check --fix` does not; empty for none (check/fix_file.h: noteSuggestions).
    std::string suggestion;
};

// The findings of one route file, as given on the command line.
struct FileFindings {
    std::string file;  // as given, UTF-8
    std::vector<Finding> findings;
};

// The table's message for `code` with "{N}" replaced by arguments[N - 1].
std::string findingMessage(FindingCode code, const std::vector<std::string>& arguments);

// A finding at `column` in every unit, as a column after ASCII text alone is.
Finding makeFinding(FindingCode code, uint32_t line, uint32_t column,
                    const std::vector<std::string>& arguments);

// The finding's column in `unit`.
inline uint32_t findingColumn(const Finding& finding, ColumnUnit unit) {
    return finding.columns.in[static_cast<size_t>(unit)];
}
