#include "check/columns.h"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "check/findings.h"
#include "cp932/characters.h"
#include "platform/text.h"
#include "profile/profile_index.h"
#include "text/utf8.h"
#include "text/width.h"

namespace {

// Kept in the order of ColumnUnit's values, because columnUnitName indexes it by the unit.
const struct {
    const char* name;
    ColumnUnit unit;
} unitNames[] = {
    {"display", ColumnUnit::display},
    {"char", ColumnUnit::character},
    {"byte", ColumnUnit::byte},
    {"utf16", ColumnUnit::utf16},
};

size_t at(ColumnUnit unit) {
    return static_cast<size_t>(unit);
}

// The code points of one code page 932 character as the system converts it (U+FFFD for bytes
// it does not convert), each stepped over.
void stepCp932(Columns& columns, const char* character, size_t length) {
    const unsigned char first = static_cast<unsigned char>(character[0]);
    if (first < 0x80) return stepColumns(columns, first);
    if (first >= 0xA1 && first <= 0xDF) return stepColumns(columns, 0xFF61 + (first - 0xA1));
    char utf8[16];
    const size_t size = cp932ToUtf8(character, length, utf8, sizeof utf8);
    if (size == 0) return stepColumns(columns, 0xFFFD);
    for (size_t i = 0; i < size;) {
        const Utf8Character ch = decodeUtf8(std::string_view(utf8, size), i);
        stepColumns(columns, ch.code);
        i += ch.length;
    }
}

}  // namespace

bool columnUnitNamed(const std::string& name, ColumnUnit& unit) {
    for (const auto& entry : unitNames) {
        if (name == entry.name) {
            unit = entry.unit;
            return true;
        }
    }
    return false;
}

const char* columnUnitName(ColumnUnit unit) {
    return unitNames[at(unit)].name;
}

Columns firstColumns() {
    Columns columns;
    std::fill(std::begin(columns.in), std::end(columns.in), 1u);
    return columns;
}

void stepColumns(Columns& columns, uint32_t code) {
    if (!isScalarValue(code)) code = replacementCharacter;
    uint32_t& display = columns.in[at(ColumnUnit::display)];
    display = code == '\t' ? ((display - 1) / 8 + 1) * 8 + 1 : display + displayWidth(code);
    columns.in[at(ColumnUnit::character)] += 1;
    columns.in[at(ColumnUnit::byte)] += utf8Length(code);
    columns.in[at(ColumnUnit::utf16)] += utf16Length(code);
}

// Sorts indices, so `findings` keeps its order. Notes in `related` are not visited; noteOf copies
// whatever columns a finding has by then.
void countColumns(const ProfileIndex& index, std::vector<Finding>& findings) {
    // The findings in the order of the text, so that each line is walked once.
    std::vector<size_t> order(findings.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Finding &x = findings[a], &y = findings[b];
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    const char* text = index.text.data();
    const size_t size = index.text.size();
    const auto& lacking = index.lacking;
    uint32_t line = 0;
    size_t pos = 0, end = 0, next = 0;  // next: the first of `lacking` at `pos` or after it
    uint32_t counted = 1;               // the profile's column of `pos`
    Columns columns = firstColumns();
    for (size_t i : order) {
        Finding& f = findings[i];
        // A finding without a line in the text keeps its column and columns as they are.
        if (f.line == 0 || f.line > index.lineStarts.size()) continue;
        if (f.line != line) {
            line = f.line;
            pos = index.lineStarts[line - 1];
            end = line < index.lineStarts.size() ? index.lineStarts[line] : size;
            // Searched anew for each line, as lines without findings are jumped over.
            next = static_cast<size_t>(
                std::lower_bound(lacking.begin(), lacking.end(), pos,
                                 [](const ProfileLacking& l, size_t p) { return l.offset < p; }) -
                lacking.begin());
            counted = 1;
            columns = firstColumns();
        }
        // `counted` and `pos` carry over between findings of one line, so a finding at column 12
        // after one at 5 walks only seven more characters.
        for (; counted < f.column; ++counted) {
            if (pos >= end) {
                // Past the line's end (a place after its last character): one more in each unit.
                stepColumns(columns, ' ');
                continue;
            }
            const size_t length = characterLength(text, pos, end);
            while (next < lacking.size() && lacking[next].offset < pos) ++next;
            if (next < lacking.size() && lacking[next].offset == pos) {
                // A "?" that stands for a character code page 932 lacks; the second "?" of a
                // character beyond U+FFFF was counted with the first.
                if (!lacking[next].second) stepColumns(columns, lacking[next].code);
            } else {
                stepCp932(columns, text + pos, length);
            }
            pos += length;
        }
        assert(counted == f.column || f.column == 0);
        f.columns = columns;
        // Replaces the profile's column, so a second run over the same findings would start from
        // the wrong unit wherever the two differ.
        f.column = columns.in[at(ColumnUnit::character)];
    }
}
