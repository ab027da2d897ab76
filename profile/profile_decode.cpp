#include "profile/profile_decode.h"

#include <cassert>
#include <cstring>

#include "cp932/characters.h"
#include "cp932/fold.h"
#include "text/cp932_text.h"
#include "text/utf8.h"

namespace {

bool isTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// The system reads a profile file by converting it to Unicode: a lead byte takes the next byte
// with it whatever it is (even a line break), and a pair that is no character comes back as
// the middle dot "・"; a lead byte before a zero byte or the end of the file, likewise.
constexpr char middleDot[] = "\x81\x45";

// Notes a line break that a lead byte took with it, the dot it became ending at `after`.
void noteJoined(unsigned char taken, size_t after, ProfileJoinedBreaks& joined) {
    if (taken == '\n' || taken == '\r')
        joined.push_back({static_cast<uint32_t>(after), static_cast<char>(taken)});
}

// A character at a time: a lead byte takes its trail byte with it, or becomes the dot, with the
// byte after it when that is no trail byte; a lead byte before a zero byte or at the end
// becomes the dot, and the zero stays. A pair is folded as the system folds it (cp932/fold.h).
void appendPerCharacter(const unsigned char* data, size_t size, CoreString& text,
                        ProfileJoinedBreaks& joined) {
    for (size_t pos = 0; pos < size; ++pos) {
        unsigned char c = data[pos];
        if (!isLeadByte(c)) {
            text.push_back(static_cast<char>(c));
        } else if (pos + 1 < size && data[pos + 1] != 0) {
            if (isTrailByte(data[pos + 1])) {
                text.append(reinterpret_cast<const char*>(data + pos), 2);
                foldPair(&text[text.size() - 2]);
            } else {
                text.append(middleDot, 2);
                noteJoined(data[pos + 1], text.size(), joined);
            }
            ++pos;
        } else {
            text.append(middleDot, 2);
        }
    }
}

// The same, fast: a pair, good or not, stays two bytes, so the bytes are copied whole and only
// the bad pairs mended and the folding ones folded. Only a lead byte before a zero or at the end
// makes the text grow; a file with one of those is decoded a character at a time instead.
void appendCp932(const unsigned char* data, size_t size, CoreString& text,
                 ProfileJoinedBreaks& joined) {
    const size_t start = text.size();
    text.append(reinterpret_cast<const char*>(data), size);
    char* out = &text[start];
    for (size_t pos = 0; pos < size;) {
        const unsigned char c = data[pos];
        if (c < 0x80) {
            // A run of ASCII is passed a word at a time, up to the byte that ends it.
            pos += pos + 8 <= size ? asciiRun(data + pos) : 1;
        } else if (!isLeadByte(c)) {
            ++pos;
        } else if (pos + 1 < size && data[pos + 1] != 0) {
            if (!isTrailByte(data[pos + 1])) {
                out[pos] = middleDot[0];
                out[pos + 1] = middleDot[1];
                noteJoined(data[pos + 1], start + pos + 2, joined);
            } else {
                foldPair(out + pos);
            }
            pos += 2;
        } else {
            text.resize(start);
            joined.clear();
            appendPerCharacter(data, size, text, joined);
            return;
        }
    }
}

using CodeUnits = std::vector<uint16_t, CoreAllocator<uint16_t>>;

constexpr uint16_t replacementCodeUnit = 0xFFFD;

// A UTF-16 file's code units; an odd last byte, which the system reads with a byte of whatever
// follows in its memory, is a code unit that has no character.
void appendUtf16CodeUnits(const unsigned char* data, size_t size, bool bigEndian,
                          CodeUnits& codeUnits) {
    codeUnits.reserve(size / 2 + 1);
    for (size_t pos = 0; pos + 1 < size; pos += 2) {
        codeUnits.push_back(bigEndian ? static_cast<uint16_t>(data[pos] << 8 | data[pos + 1])
                                      : static_cast<uint16_t>(data[pos] | data[pos + 1] << 8));
    }
    if (size % 2 != 0) codeUnits.push_back(replacementCodeUnit);
}

// A UTF-8 file's text as UTF-16 code units, decoded as the system decodes it: as text/utf8.h
// reads UTF-8 but in two things. A second byte out of its lead's range (E0 80, ED A0, F4 90) is
// one U+FFFD with its lead, not one each; and a sequence longer than what is left of the file is
// one U+FFFD with all the rest of the file (a line break among those last bytes ends no line that
// holds anything of the index, so it is not noted as joined).
void appendUtf8CodeUnits(const unsigned char* data, size_t size, CodeUnits& codeUnits) {
    codeUnits.reserve(size);
    for (size_t pos = 0; pos < size;) {
        const unsigned char c = data[pos];
        if (c < 0x80) {
            codeUnits.push_back(c);
            ++pos;
            continue;
        }
        Utf8Character ch = decodeUtf8(data + pos, size - pos);
        if (!ch.wellFormed) {
            const Utf8Lead* lead = utf8LeadOf(c);
            if (lead && size - pos - 1 < lead->follow) {
                codeUnits.push_back(replacementCodeUnit);
                return;
            }
            if (lead && ch.length == 1 && isUtf8Continuation(data[pos + 1])) ch.length = 2;
        }
        uint16_t units[2];
        codeUnits.insert(codeUnits.end(), units, units + encodeUtf16(ch.code, units));
        pos += ch.length;
    }
}

// Unicode text to code page 932 text, a character for every code unit, as the system reads a
// Unicode file: a code unit without a code page 932 character becomes "?", so a character beyond
// U+FFFF, two code units, becomes "??". Each of those "?" goes to `lacking`, in order, with the
// character it stands for.
void appendUnicode(const CodeUnits& codeUnits, CoreString& text, ProfileLackings& lacking) {
    std::vector<unsigned char, CoreAllocator<unsigned char>> lackingCodeUnits(codeUnits.size(), 0);
    text.resize(codeUnits.size() * 2);
    size_t length =
        unitsToCp932(codeUnits.data(), codeUnits.size(), &text[0], lackingCodeUnits.data());
    text.resize(length);
    const auto isHigh = [](uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto isLow = [](uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    for (size_t i = 0, pos = 0; i < codeUnits.size(); ++i) {
        assert(pos < length);  // a character for every code unit
        if (lackingCodeUnits[i]) {
            const uint16_t unit = codeUnits[i];
            const bool pair = isHigh(unit) && i + 1 < codeUnits.size() && lackingCodeUnits[i + 1] &&
                              isLow(codeUnits[i + 1]);
            const uint32_t code =
                pair ? 0x10000 + ((unit - 0xD800u) << 10) + (codeUnits[i + 1] - 0xDC00u) : unit;
            lacking.push_back({static_cast<uint32_t>(pos), code, false, {0, 0}});
            if (pair) {
                pos += characterLength(text.data(), pos, length);
                ++i;
                lacking.push_back({static_cast<uint32_t>(pos), code, true, {0, 0}});
            }
        }
        pos += characterLength(text.data(), pos, length);
    }
}

// The UTF-16 code units a Unicode profile file is read as, in order, the mark left out.
void unicodeCodeUnits(const unsigned char* data, size_t size, ProfileMark mark,
                      CodeUnits& codeUnits) {
    const size_t skip = profileMarkSize(mark);
    if (mark == ProfileMark::utf8) {
        appendUtf8CodeUnits(data + skip, size - skip, codeUnits);
    } else {
        appendUtf16CodeUnits(data + skip, size - skip, mark == ProfileMark::utf16be, codeUnits);
    }
}

// The decoded text's invariant (profile/profile_decode.h): every lead byte has its trail byte,
// of 0x40 or more, after it.
[[maybe_unused]] bool keepsInvariant(const CoreString& text) {
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if (!isLeadByte(static_cast<unsigned char>(text[pos]))) continue;
        if (pos + 1 == text.size() || !isTrailByte(static_cast<unsigned char>(text[pos + 1])))
            return false;
        ++pos;
    }
    return true;
}

}  // namespace

ProfileMark profileMark(const unsigned char* data, size_t size) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return ProfileMark::utf16le;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return ProfileMark::utf16be;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return ProfileMark::utf8;
    return ProfileMark::none;
}

size_t profileMarkSize(ProfileMark mark) {
    return mark == ProfileMark::none ? 0 : mark == ProfileMark::utf8 ? 3 : 2;
}

void decodeProfileText(const unsigned char* data, size_t size, CoreString& text,
                       ProfileDecoded& decoded) {
    decoded.mark = profileMark(data, size);
    if (decoded.mark == ProfileMark::none) {
        if (profilePlainPaths) {
            appendPerCharacter(data, size, text, decoded.joined);
        } else {
            appendCp932(data, size, text, decoded.joined);
        }
    } else {
        CodeUnits codeUnits;
        unicodeCodeUnits(data, size, decoded.mark, codeUnits);
        appendUnicode(codeUnits, text, decoded.lacking);
    }
    assert(keepsInvariant(text));
}
