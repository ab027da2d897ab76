#include "platform/profile_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cp932/characters.h"
#include "platform/text.h"

namespace {

// Length in bytes of the character at `pos`. After decodeText every lead byte in the file's text
// has its trail byte; a looked-up name is taken the same way.
size_t unitLength(const char* text, size_t pos, size_t end) {
    return (isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < end) ? 2 : 1;
}

// The blanks trimmed around lines, names and values: tab, vertical tab, form feed, Ctrl-Z (the
// DOS end of file) and space. Line breaks end lines before trimming.
bool isBlankByte(unsigned char c) {
    return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x1A || c == 0x20;
}

bool isTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// The system reads a profile file by converting it to Unicode: a lead byte takes the next byte
// with it whatever it is (even a line break), and a pair that is no character comes back as
// the middle dot "・"; a lead byte before a zero byte or the end of the file, likewise.
constexpr char middleDot[] = "\x81\x45";

bool isSingle(const char* text, size_t pos, size_t end, char c) {
    return text[pos] == c && unitLength(text, pos, end) == 1;
}

struct Span {
    size_t start, end;
};

// Trims blank characters at both ends of [start, end).
Span trimmed(const char* text, size_t start, size_t end) {
    size_t first = end, last = start;
    for (size_t pos = start; pos < end;) {
        size_t len = unitLength(text, pos, end);
        if (len == 2 || !isBlankByte(static_cast<unsigned char>(text[pos]))) {
            if (first == end) first = pos;
            last = pos + len;
        }
        pos += len;
    }
    if (first == end) return {start, start};
    return {first, last};
}

unsigned char foldByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Names compare ignoring the case of ASCII letters; a two-byte character compares whole.
bool namesEqual(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    if (std::memcmp(a, b, aLength) == 0) return true;  // as written: the usual case
    for (size_t i = 0; i < aLength;) {
        size_t len = unitLength(a, i, aLength);
        if (len == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (foldByte(static_cast<unsigned char>(a[i])) !=
                   foldByte(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += len;
    }
    return true;
}

// A hash that names equal under namesEqual share: they differ only in the case of ASCII letters,
// which setting bit 5 of every byte erases. That also merges some bytes that namesEqual keeps
// apart (a trail byte "A" and "a", "@" and "`"), which only makes them collide. Taken eight
// bytes at a time, since it needs no character boundaries.
uint32_t nameHash(const char* name, size_t length, uint32_t seed) {
    constexpr uint64_t bit5 = 0x2020202020202020ull, multiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = (seed ^ length) * multiplier;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, name + i, 8);
        h = ((h ^ (word | bit5)) * multiplier);
        h ^= h >> 32;
    }
    if (i < length) {
        uint64_t word = 0;
        for (size_t k = 0; i + k < length; ++k) {
            word |= uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
        }
        h = ((h ^ (word | bit5)) * multiplier);
        h ^= h >> 32;
    }
    return static_cast<uint32_t>(h);
}

size_t tableSizeFor(size_t entries) {
    size_t size = 16;
    while (size < entries * 2) size *= 2;
    return size;
}

// True when `index` took a slot, being the first with its name.
template <class Equal>
bool insertFirst(ProfileSlots& slots, uint32_t hash, uint32_t index, Equal sameName) {
    size_t mask = slots.size() - 1;
    for (size_t probe = hash & mask;; probe = (probe + 1) & mask) {
        if (slots[probe].entry == 0) {
            slots[probe] = {index + 1, hash};
            return true;
        }
        // An earlier one with this name wins.
        if (slots[probe].hash == hash && sameName(slots[probe].entry - 1)) return false;
    }
}

template <class Equal>
long findSlot(const ProfileSlots& slots, uint32_t hash, Equal sameName) {
    if (slots.empty()) return -1;
    size_t mask = slots.size() - 1;
    for (size_t probe = hash & mask; slots[probe].entry != 0; probe = (probe + 1) & mask) {
        if (slots[probe].hash == hash && sameName(slots[probe].entry - 1)) {
            return static_cast<long>(slots[probe].entry - 1);
        }
    }
    return -1;
}

// How many bytes from `data` on, of the eight there, are below 0x80, none of which is a lead
// byte: 8 when all are.
size_t asciiRun(const unsigned char* data) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    const uint64_t high = word & 0x8080808080808080ull;
    if (high == 0) return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<size_t>(__builtin_ctzll(high)) / 8;  // the first byte is the lowest
#else
    size_t run = 0;
    while (data[run] < 0x80) ++run;
    return run;
#endif
}

// A character at a time: a lead byte takes its trail byte with it, or becomes the dot, with the
// byte after it when that is no trail byte; a lead byte before a zero byte or at the end
// becomes the dot, and the zero stays.
void appendPerCharacter(const unsigned char* data, size_t size, CoreString& text) {
    for (size_t pos = 0; pos < size; ++pos) {
        unsigned char c = data[pos];
        if (!isLeadByte(c)) {
            text.push_back(static_cast<char>(c));
        } else if (pos + 1 < size && data[pos + 1] != 0) {
            if (isTrailByte(data[pos + 1])) {
                text.append(reinterpret_cast<const char*>(data + pos), 2);
            } else {
                text.append(middleDot, 2);
            }
            ++pos;
        } else {
            text.append(middleDot, 2);
        }
    }
}

// The same, fast: a pair, good or not, stays two bytes, so the bytes are copied whole and only
// the bad pairs mended. Only a lead byte before a zero or at the end makes the text grow; a
// file with one of those is decoded a character at a time instead.
void appendCp932(const unsigned char* data, size_t size, CoreString& text) {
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
            }
            pos += 2;
        } else {
            text.resize(start);
            appendPerCharacter(data, size, text);
            return;
        }
    }
}

using Units = std::vector<uint16_t, CoreAllocator<uint16_t>>;
using Offsets = std::vector<uint32_t, CoreAllocator<uint32_t>>;

constexpr uint16_t replacementUnit = 0xFFFD;

// A UTF-16 file's code units; an odd last byte, which the system reads with a byte of whatever
// follows in its memory, is a unit that has no character.
void appendUtf16Units(const unsigned char* data, size_t size, bool bigEndian, Units& units) {
    units.reserve(size / 2 + 1);
    for (size_t pos = 0; pos + 1 < size; pos += 2) {
        units.push_back(bigEndian ? static_cast<uint16_t>(data[pos] << 8 | data[pos + 1])
                                  : static_cast<uint16_t>(data[pos] | data[pos + 1] << 8));
    }
    if (size % 2 != 0) units.push_back(replacementUnit);
}

// A UTF-8 lead byte: how many bytes follow it, and the range of the first of them for the
// character to be neither written longer than needed, nor a surrogate, nor past U+10FFFF.
struct Utf8Lead {
    unsigned char first, last;  // the lead bytes of this row
    unsigned char follow;
    unsigned char low, high;  // the second byte's range
};
const Utf8Lead utf8Leads[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

const Utf8Lead* utf8Lead(unsigned char c) {
    for (const Utf8Lead& lead : utf8Leads) {
        if (c >= lead.first && c <= lead.last) return &lead;
    }
    return nullptr;
}

// A UTF-8 file's text as UTF-16 code units, decoded as the system decodes it. What is no
// character becomes U+FFFD: a byte that starts no sequence, alone; a sequence cut by a byte that
// does not continue it, up to that byte; a second byte out of its lead's range, with its lead;
// and a sequence longer than what is left of the file, with all the rest of the file.
void appendUtf8Units(const unsigned char* data, size_t size, Units& units) {
    units.reserve(size);
    for (size_t pos = 0; pos < size;) {
        unsigned char c = data[pos];
        if (c < 0x80) {
            units.push_back(c);
            ++pos;
            continue;
        }
        const Utf8Lead* lead = utf8Lead(c);
        if (!lead) {
            units.push_back(replacementUnit);
            ++pos;
            continue;
        }
        if (size - pos - 1 < lead->follow) {
            units.push_back(replacementUnit);
            return;
        }
        uint32_t code = c & (0x3Fu >> lead->follow);
        size_t taken = 1;
        bool whole = true;
        for (; taken <= lead->follow; ++taken) {
            unsigned char b = data[pos + taken];
            if ((b & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            if (taken == 1 && (b < lead->low || b > lead->high)) {
                whole = false;
                ++taken;
                break;
            }
            code = code << 6 | (b & 0x3Fu);
        }
        pos += taken;
        if (!whole) {
            units.push_back(replacementUnit);
        } else if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 | code >> 10));
            units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
}

// Unicode text to code page 932 text, a character for every code unit, as the system reads a
// Unicode file: a unit without a code page 932 character becomes "?", so a character beyond
// U+FFFF, two units, becomes "??". The offsets of those "?" in `text` go to `lacking`, in order.
void appendUnicode(const Units& units, CoreString& text, Offsets& lacking) {
    std::vector<unsigned char, CoreAllocator<unsigned char>> lackingUnits(units.size(), 0);
    text.resize(units.size() * 2);
    size_t length = utf16ToCp932(units.data(), units.size(), &text[0], lackingUnits.data());
    text.resize(length);
    for (size_t i = 0, pos = 0; i < units.size(); ++i) {
        if (lackingUnits[i]) lacking.push_back(static_cast<uint32_t>(pos));
        pos += unitLength(text.data(), pos, length);
    }
}

// Brings the file to code page 932 text, honouring a byte-order mark as the system does; see
// appendUnicode for `lacking`.
void decodeText(const unsigned char* data, size_t size, CoreString& text, Offsets& lacking) {
    bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    bool utf16be = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    bool utf8 = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    if (!utf16 && !utf16be && !utf8) {
        appendCp932(data, size, text);
        return;
    }
    Units units;
    if (utf8) {
        appendUtf8Units(data + 3, size - 3, units);
    } else {
        appendUtf16Units(data + 2, size - 2, utf16be, units);
    }
    appendUnicode(units, text, lacking);
}

// True when [start, end) of the text holds a "?" that stands for a character code page 932
// lacks. The system compares names in Unicode, where no look-up, being code page 932 text, can
// give that character: such a section or key is never found, whatever its "?" form.
bool holdsLacking(const Offsets& lacking, size_t start, size_t end) {
    auto it = std::lower_bound(lacking.begin(), lacking.end(), start);
    return it != lacking.end() && *it < end;
}

// Trims blank characters at both ends of [start, end) of the decoded text, a byte at a time:
// there every lead byte has its trail byte (at least 0x40), so a blank byte (below 0x40) is
// always a character of its own, and so are the line breaks, "=" and a zero byte.
Span trimmedText(const char* text, size_t start, size_t end) {
    while (start < end && isBlankByte(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && isBlankByte(static_cast<unsigned char>(text[end - 1]))) --end;
    return {start, end};
}

// What the line loop needs to know of the whole text.
struct TextCounts {
    size_t lineFeeds, returns, loneReturns, brackets;
    bool zeros;
};

// Calls `each(offset)` for every `c` in the text, through memchr, which is quick on long runs
// without it.
template <class Each>
void forEachByte(const char* text, size_t end, char c, Each each) {
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, c, end - (p - text))));
         ++p) {
        each(static_cast<size_t>(p - text));
    }
}

TextCounts countText(const char* text, size_t end) {
    TextCounts counts{};
    forEachByte(text, end, '\n', [&](size_t) { ++counts.lineFeeds; });
    forEachByte(text, end, '\r', [&](size_t at) {
        ++counts.returns;
        if (at + 1 == end || text[at + 1] != '\n') ++counts.loneReturns;
    });
    forEachByte(text, end, '[', [&](size_t) { ++counts.brackets; });
    counts.zeros = std::memchr(text, 0, end) != nullptr;
    return counts;
}

// The end of the line starting at `pos`: the first line break, or the end of the text. In a
// text whose every carriage return comes right before a line feed, that is the first line feed
// or the return before it.
size_t lineEndFrom(const char* text, size_t pos, size_t end, const TextCounts& counts) {
    const void* newline = std::memchr(text + pos, '\n', end - pos);
    size_t lineEnd = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : end;
    if (counts.returns == 0) return lineEnd;
    if (counts.loneReturns == 0) {
        return lineEnd > pos && text[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
    }
    const void* ret = std::memchr(text + pos, '\r', lineEnd - pos);
    return ret ? static_cast<size_t>(static_cast<const char*>(ret) - text) : lineEnd;
}

// A stored name or value ends at its first zero byte, as a C string does.
Span cutAtZero(const char* text, Span span, const TextCounts& counts) {
    if (!counts.zeros) return span;
    const void* zero = std::memchr(text + span.start, 0, span.end - span.start);
    if (zero) span.end = static_cast<size_t>(static_cast<const char*>(zero) - text);
    return span;
}

struct NameSpan {
    const char* text;
    size_t length;
};

// Trims a looked-up name the way stored names were trimmed.
NameSpan queryName(const char* name) {
    size_t length = std::strlen(name);
    // A name that neither starts nor ends with a blank byte needs no trimming: its last byte
    // ends a character that is no blank, whether it is a pair's trail byte or a byte alone.
    if (length > 0 && !isBlankByte(static_cast<unsigned char>(name[0])) &&
        !isBlankByte(static_cast<unsigned char>(name[length - 1]))) {
        return {name, length};
    }
    Span span = trimmed(name, 0, length);
    return {name + span.start, span.end - span.start};
}

uint32_t keyHash(uint32_t section, const char* name, size_t length) {
    return nameHash(name, length, section * 0x9E3779B9u);
}

// Only the first section of a name is ever searched, and in it only the first key of a name.
// The section a name finds: the one the last look-up found when it has that name (a found one
// is the first of its name), else the first section of that name by its hash; -1 when there is
// none.
long findSection(const ProfileIndex& index, NameSpan s) {
    const char* text = index.text.data();
    if (index.lastSection < index.sections.size()) {
        const ProfileSection& last = index.sections[index.lastSection];
        if (namesEqual(text + last.nameStart, last.nameLength, s.text, s.length)) {
            return static_cast<long>(index.lastSection);
        }
    }
    return findSlot(index.sectionSlots, nameHash(s.text, s.length, 0), [&](uint32_t candidate) {
        const ProfileSection& sec = index.sections[candidate];
        return namesEqual(text + sec.nameStart, sec.nameLength, s.text, s.length);
    });
}

// Only the first section of a name is ever searched, and in it only the first key of a name.
const ProfileKey* findKey(const ProfileIndex& index, const char* section, const char* key) {
    NameSpan s = queryName(section);
    NameSpan k = queryName(key);
    const char* text = index.text.data();
    long sectionIndex = findSection(index, s);
    if (sectionIndex < 0) return nullptr;
    uint32_t sectionNumber = static_cast<uint32_t>(sectionIndex);
    const ProfileSection& sec = index.sections[sectionNumber];
    const uint32_t next = index.lastSection == sectionNumber ? index.lastKey + 1 : sec.firstKey;
    index.lastSection = sectionNumber;
    auto inSection = [&](uint32_t candidate) {
        return candidate >= sec.firstKey && candidate < sec.firstKey + sec.keyCount;
    };
    if (inSection(next)) {
        const ProfileKey& entry = index.keys[next];
        if (entry.findable &&
            namesEqual(text + entry.nameStart, entry.nameLength, k.text, k.length)) {
            index.lastKey = next;
            return &entry;
        }
    }
    long keyIndex =
        findSlot(index.keySlots, keyHash(sectionNumber, k.text, k.length), [&](uint32_t candidate) {
            const ProfileKey& entry = index.keys[candidate];
            return inSection(candidate) &&
                   namesEqual(text + entry.nameStart, entry.nameLength, k.text, k.length);
        });
    if (keyIndex < 0) return nullptr;
    index.lastKey = static_cast<uint32_t>(keyIndex);
    return &index.keys[static_cast<size_t>(keyIndex)];
}

// Copies a value as the wide profile function does into a buffer of `units` characters: a pair
// of matching quotes is removed, the value is cut to units - 1 characters; then, as the narrow
// function does, the result is cut to outSize - 1 bytes without splitting a character.
size_t copyValue(const char* value, size_t length, size_t units, char* out, size_t outSize) {
    // Most values are far shorter than the buffer: then nothing is cut, and only a pair of
    // quotes goes (the closing one is a byte of its own, being below 0x40).
    if (length + 2 <= units && length < outSize) {
        size_t start = 0, copied = length;
        if (length >= 2 && (value[0] == '\'' || value[0] == '"') && value[length - 1] == value[0]) {
            start = 1;
            copied = length - 2;
        }
        std::memcpy(out, value + start, copied);
        out[copied] = '\0';
        return copied;
    }
    size_t count = 0;  // characters in the value
    size_t lastStart = 0;
    for (size_t pos = 0; pos < length; pos += unitLength(value, pos, length)) {
        lastStart = pos;
        ++count;
    }
    size_t start = 0;
    bool quoted = false;
    if (count >= 2 && (value[0] == '\'' || value[0] == '"') && value[lastStart] == value[0] &&
        unitLength(value, lastStart, length) == 1) {
        quoted = true;
        start = 1;
        --count;
    }
    size_t take = count < units - 1 ? count : units - 1;
    // The closing quote goes when the whole remaining value fits the buffer; it takes the last
    // copied character with it, which is the quote unless the value was cut.
    if (quoted && units >= count && take > 0) --take;
    size_t written = 0;
    for (size_t pos = start; take > 0; --take) {
        size_t len = unitLength(value, pos, length);
        if (written + len > outSize - 1) break;
        std::memcpy(out + written, value + pos, len);
        written += len;
        pos += len;
    }
    out[written] = '\0';
    return written;
}

}  // namespace

void buildProfileIndex(const unsigned char* data, size_t size, ProfileIndex& index) {
    Offsets lacking;
    decodeText(data, size, index.text, lacking);
    const char* text = index.text.data();
    size_t end = index.text.size();

    // Keys before the first section header belong to a section without a name.
    // Every array is sized once, from counts that bound it: no key or section array is grown
    // and copied while the file is read, and none leaves pieces of itself behind in the heap.
    const TextCounts counts = countText(text, end);
    index.keys.reserve(counts.lineFeeds + counts.returns + 1);
    index.sections.reserve(counts.brackets + 1);
    index.sections.push_back({0, 0, 0, 0});
    bool previousKeyNamed = true;
    for (size_t pos = 0; pos < end;) {
        size_t lineStart = pos;
        pos = lineEndFrom(text, pos, end, counts);
        size_t lineEnd = pos;
        while (pos < end && (text[pos] == '\r' || text[pos] == '\n')) ++pos;

        Span line = trimmedText(text, lineStart, lineEnd);
        if (line.start == line.end) continue;

        if (text[line.start] == '[') {
            // "]" (0x5D) can be a trail byte: the last one is looked for a character at a time.
            size_t close = line.end;
            for (size_t p = line.start + 1; p < line.end; p += unitLength(text, p, line.end)) {
                if (isSingle(text, p, line.end, ']')) close = p;
            }
            if (close == line.end) continue;  // a "[" without its "]" is ignored
            Span name = cutAtZero(text, trimmedText(text, line.start + 1, close), counts);
            index.sections.push_back({static_cast<uint32_t>(name.start),
                                      static_cast<uint32_t>(name.end - name.start),
                                      static_cast<uint32_t>(index.keys.size()), 0});
            continue;
        }

        const void* found = std::memchr(text + line.start, '=', line.end - line.start);
        ProfileKey key{};
        if (found) {
            size_t equals = static_cast<size_t>(static_cast<const char*>(found) - text);
            Span name = cutAtZero(text, trimmedText(text, line.start, equals), counts);
            Span value = cutAtZero(text, trimmedText(text, equals + 1, line.end), counts);
            key = {static_cast<uint32_t>(name.start),
                   static_cast<uint32_t>(name.end - name.start),
                   static_cast<uint32_t>(value.start),
                   static_cast<uint32_t>(value.end - value.start),
                   true,
                   false};
        } else {
            Span name = cutAtZero(text, line, counts);
            key = {static_cast<uint32_t>(name.start),
                   static_cast<uint32_t>(name.end - name.start),
                   0,
                   0,
                   false,
                   false};
        }
        ProfileSection& section = index.sections.back();
        // A key without a name directly after another one without a name is dropped, as the
        // system's reader does.
        if (key.nameLength == 0 && section.keyCount > 0 && !previousKeyNamed) continue;
        index.keys.push_back(key);
        ++section.keyCount;
        previousKeyNamed = key.nameLength > 0;
    }

    index.sectionSlots.assign(tableSizeFor(index.sections.size()), ProfileSlot{});
    for (uint32_t i = 0; i < index.sections.size(); ++i) {
        const ProfileSection& sec = index.sections[i];
        if (!lacking.empty() &&
            holdsLacking(lacking, sec.nameStart, sec.nameStart + sec.nameLength)) {
            continue;
        }
        insertFirst(index.sectionSlots, nameHash(text + sec.nameStart, sec.nameLength, 0), i,
                    [&](uint32_t other) {
                        const ProfileSection& o = index.sections[other];
                        return namesEqual(text + o.nameStart, o.nameLength, text + sec.nameStart,
                                          sec.nameLength);
                    });
    }
    index.keySlots.assign(tableSizeFor(index.keys.size()), ProfileSlot{});
    for (uint32_t s = 0; s < index.sections.size(); ++s) {
        const ProfileSection& sec = index.sections[s];
        for (uint32_t i = sec.firstKey; i < sec.firstKey + sec.keyCount; ++i) {
            ProfileKey& key = index.keys[i];
            if (!lacking.empty() &&
                holdsLacking(lacking, key.nameStart, key.nameStart + key.nameLength)) {
                continue;
            }
            key.findable = insertFirst(
                index.keySlots, keyHash(s, text + key.nameStart, key.nameLength), i,
                [&](uint32_t other) {
                    const ProfileKey& o = index.keys[other];
                    return other >= sec.firstKey && other < sec.firstKey + sec.keyCount &&
                           namesEqual(text + o.nameStart, o.nameLength, text + key.nameStart,
                                      key.nameLength);
                });
        }
    }
}

size_t lookupProfileString(const ProfileIndex& index, const char* section, const char* key,
                           char* out, size_t outSize) {
    const ProfileKey* found = findKey(index, section, key);
    if (!found || !found->hasValue) {
        out[0] = '\0';
        return 0;
    }
    return copyValue(index.text.data() + found->valueStart, found->valueLength, outSize, out,
                     outSize);
}

uint32_t lookupProfileInt(const ProfileIndex& index, const char* section, const char* key,
                          uint32_t fallback) {
    // The system reads the value into a buffer of 30 characters, then converts it with base 0.
    const size_t units = 30;
    char value[2 * units];
    const ProfileKey* found = findKey(index, section, key);
    if (!found || !found->hasValue) return fallback;
    size_t length = copyValue(index.text.data() + found->valueStart, found->valueLength, units,
                              value, sizeof value);
    if (length == 0) return fallback;

    size_t pos = 0;
    while (pos < length && static_cast<unsigned char>(value[pos]) <= ' ') ++pos;
    bool negative = false;
    if (pos < length && (value[pos] == '+' || value[pos] == '-')) negative = value[pos++] == '-';
    uint32_t base = 10;
    if (pos + 1 < length && value[pos] == '0') {
        if (value[pos + 1] == 'x') base = 16;
        if (value[pos + 1] == 'o') base = 8;
        if (value[pos + 1] == 'b') base = 2;
        if (base != 10) pos += 2;
    }
    uint32_t total = 0;
    for (; pos < length; ++pos) {
        unsigned char c = static_cast<unsigned char>(value[pos]);
        uint32_t digit = (c >= '0' && c <= '9')   ? c - '0'
                         : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                         : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                                                  : 99;
        if (digit >= base) break;
        total = total * base + digit;  // wraps to the low 32 bits, as the system does
    }
    return negative ? 0u - total : total;
}
