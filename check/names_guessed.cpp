// Names as an author may mistype them, compared as an author means them.
#include "check/names_guessed.h"

#include <cstring>

#include "check/checker.h"
#include "cp932/characters.h"

namespace {

// Characters, for comparing names a character at a time.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos < text.size();) {
        size_t n = characterLength(text.data(), pos, text.size());
        out.push_back(text.substr(pos, n));
        pos += n;
    }
    return out;
}

// A code point of UTF-8 text, and how many bytes it took.
uint32_t codePointAt(const std::string& s, size_t pos, size_t& length) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (pos + length > s.size()) length = 1;
    if (length == 1) return c;
    uint32_t code = c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = code << 6 | (s[pos + i] & 0x3F);
    return code;
}

// The half-width katakana U+FF66 to U+FF9D as full-width ones; a following voiced or semi-voiced
// mark joins the character before it.
const char16_t halfWidthKana[] =
    u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ"
    u"ヤユヨラリルレロワン";

// A name as an author means it, for "did you mean": blanks dropped, ASCII letters in lower

}  // namespace

// True when one character put in, left out or changed makes `a` into `b`.
bool oneEditApart(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = characters(a), y = characters(b);
    if (x == y) return false;
    size_t n = x.size(), m = y.size();
    if (n > m + 1 || m > n + 1) return false;
    size_t i = 0;
    while (i < n && i < m && x[i] == y[i]) ++i;
    size_t j = 0;
    while (j < n - i && j < m - i && x[n - 1 - j] == y[m - 1 - j]) ++j;
    return (n - i - j) <= 1 && (m - i - j) <= 1;
}

// case, full-width letters, digits and signs as ASCII, half-width katakana as full-width.
std::string meantName(const std::string& cp932) {
    const std::string text = messageUtf8(cp932);
    std::string out;
    uint32_t last = 0;  // the code point written last
    for (size_t pos = 0, n = 0; pos < text.size(); pos += n) {
        uint32_t c = codePointAt(text, pos, n);
        if (c == ' ' || c == '\t' || c == 0x3000) continue;
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c >= 0xFF66 && c <= 0xFF9D) c = halfWidthKana[c - 0xFF66];
        // A voiced mark after a katakana (three bytes of UTF-8) makes it the voiced one; a
        // semi-voiced mark after one of ハ to ホ, the semi-voiced one.
        const bool voiced = c == 0xFF9E && last >= 0x30AB && last <= 0x30DB;
        const bool semiVoiced = c == 0xFF9F && last >= 0x30CF && last <= 0x30DB;
        if (voiced || semiVoiced) {
            out.resize(out.size() - 3);
            c = last + (voiced ? 1 : 2);
        }
        appendUtf8(out, c);
        last = c;
    }
    return out;
}
