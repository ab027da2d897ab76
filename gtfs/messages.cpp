/*
 * Fills a template in one pass over it, so braces inside a value are copied as they stand.
 */
#include "gtfs/messages.h"

#include <vector>

std::string fill(const char* text, std::initializer_list<std::string> values) {
    const std::vector<std::string> v(values);
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Given one value, "{2}" stays in the text.
        if (p[0] == '{' && p[1] >= '1' && p[1] <= '9' && p[2] == '}' &&
            static_cast<size_t>(p[1] - '1') < v.size()) {
            out += v[static_cast<size_t>(p[1] - '1')];
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}
