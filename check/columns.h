// The units a finding's column is counted in, and the counting: from 1, over the characters
// before the finding on its line, as the editor shows that line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ProfileIndex;
struct Finding;

enum class ColumnUnit : uint8_t {
    display,    // columns of a terminal, as compilers and Emacs count: a wide character 2, a tab
                // to the next multiple of 8 (plus 1)
    character,  // Unicode characters (code points)
    byte,       // bytes of the line in UTF-8, as Vim's "%c" counts
    utf16,      // UTF-16 code units, as SARIF's utf16CodeUnits and language servers count
};
constexpr size_t columnUnitCount = 4;

// The unit `name` ("display", "char", "byte"; "utf16" is SARIF's alone) as the command line
// names them; false for any other name.
bool columnUnitNamed(const std::string& name, ColumnUnit& unit);
const char* columnUnitName(ColumnUnit unit);

// One column in every unit.
struct Columns {
    uint32_t in[columnUnitCount];
};
// Column 1 in every unit.
Columns firstColumns();

// `at` moved past character `code` (a surrogate counts as U+FFFD, as a UTF-8 line shows it).
void stepColumns(Columns& at, uint32_t code);

// Each finding's columns counted over its line of the index's text, from the column the
// profile index gives (one for each character of the text, one for each "?" that stands for a
// character code page 932 lacks); a character beyond U+FFFF counts once as a character, twice
// as UTF-16. One walk over each line that holds findings.
void countColumns(const ProfileIndex& index, std::vector<Finding>& findings);
