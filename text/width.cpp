/*
 * Binary-searches a table of code point ranges for a character's width; codes in no range get 1.
 */
#include "text/width.h"

#include <algorithm>
#include <iterator>

namespace {

struct WidthRange {
    uint32_t first, last;
    uint8_t width;
};
// Must stay sorted by first, without overlaps, for the search.
const WidthRange widthRanges[] = {
#include "text/display_width.inc"
};

}  // namespace

unsigned displayWidth(uint32_t code) {
    const WidthRange* end = std::end(widthRanges);
    // Finds the first range starting past code; only the one before can hold it.
    const WidthRange* range =
        std::upper_bound(std::begin(widthRanges), end, code,
                         [](uint32_t c, const WidthRange& r) { return c < r.first; });
    if (range == std::begin(widthRanges)) return 1;
    --range;
    return code <= range->last ? range->width : 1;
}
