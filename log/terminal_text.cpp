#include "log/terminal_text.h"

namespace {

// How many bytes at `at` form a control character: 1 for C0 and DEL, 2 for a C1 control in
// UTF-8 (0xC2 0x80-0x9F), 0 for anything else.
size_t controlAt(std::string_view text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

std::string terminalText(std::string_view utf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = controlAt(utf8, at);
        if (length == 0) {
            out += utf8[at++];
            continue;
        }
        const unsigned char code = length == 1 ? static_cast<unsigned char>(utf8[at])
                                               : static_cast<unsigned char>(utf8[at + 1]);
        out += "\\x";
        out += hex[code >> 4];
        out += hex[code & 0xF];
        at += length;
    }
    return out;
}
