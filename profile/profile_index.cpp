#include "profile/profile_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cp932/characters.h"
#include "cp932/fold.h"
#include "profile/profile_decode.h"

namespace {

// The blanks trimmed around lines, names and values: tab, vertical tab, form feed, Ctrl-Z (the
// DOS end of file) and space. Line breaks end lines before trimming.
bool isBlankByte(unsigned char c) {
    return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x1A || c == 0x20;
}

bool isSingle(const char* text, size_t pos, size_t end, char c) {
    return text[pos] == c && characterLength(text, pos, end) == 1;
}

struct Span {
    size_t start, end;
};

// The first `c` in [start, end) that is a character of its own, or `end`.
size_t firstSingle(const char* text, size_t start, size_t end, char c) {
    for (size_t pos = start; pos < end; pos += characterLength(text, pos, end)) {
        if (text[pos] == c) return pos;
    }
    return end;
}

// The first byte `c` in [start, end), or `end`.
size_t firstByte(const char* text, size_t start, size_t end, char c) {
    const void* found = std::memchr(text + start, c, end - start);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text) : end;
}

// Trims blank characters at both ends of [start, end).
Span trimmed(const char* text, size_t start, size_t end) {
    size_t first = end, last = start;
    for (size_t pos = start; pos < end;) {
        size_t len = characterLength(text, pos, end);
        if (len == 2 || !isBlankByte(static_cast<unsigned char>(text[pos]))) {
            if (first == end) first = pos;
            last = pos + len;
        }
        pos += len;
    }
    if (first == end) return {start, start};
    return {first, last};
}

// Names compare ignoring the case of ASCII letters; a two-byte character compares whole.
bool namesEqual(const char* a, size_t aLength, const char* b, size_t bLength) {
    // As written: the usual case.
    if (aLength == bLength && std::memcmp(a, b, aLength) == 0) return true;
    return sameNameIgnoringCase(a, aLength, b, bLength);
}

// A hash that names equal under namesEqual share: they differ only in the case of ASCII letters,
// which setting bit 5 of every byte erases. That also merges some bytes that namesEqual keeps
// apart (a trail byte "A" and "a", "@" and "`"), which only makes them collide. Taken eight
// bytes at a time, since it needs no character boundaries; `take(i, count)` gives the
// word of the name's bytes from i on, `count` of them.
constexpr uint64_t hashMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t mixWord(uint64_t h, uint64_t word) {
    constexpr uint64_t bit5 = 0x2020202020202020ull;
    h = (h ^ (word | bit5)) * hashMultiplier;
    return h ^ (h >> 32);
}

template <class Take>
uint32_t hashOf(size_t length, uint32_t seed, Take take) {
    uint64_t h = (seed ^ length) * hashMultiplier;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) h = mixWord(h, take(i, 8));
    if (i < length) h = mixWord(h, take(i, length - i));
    return static_cast<uint32_t>(h);
}

// A whole word is read as memory holds it; a last, shorter one from its first byte up.
uint64_t wordOf(const unsigned char* bytes, size_t count) {
    uint64_t word = 0;
    if (count == 8) {
        std::memcpy(&word, bytes, 8);
        return word;
    }
    for (size_t k = 0; k < count; ++k) word |= uint64_t{bytes[k]} << (8 * k);
    return word;
}

uint32_t nameHash(const char* name, size_t length, uint32_t seed) {
    return hashOf(length, seed, [&](size_t i, size_t count) {
        return wordOf(reinterpret_cast<const unsigned char*>(name) + i, count);
    });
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
ProfileEntry findSlot(const ProfileSlots& slots, uint32_t hash, Equal sameName) {
    if (slots.empty()) return profileNotFound;
    size_t mask = slots.size() - 1;
    for (size_t probe = hash & mask; slots[probe].entry != 0; probe = (probe + 1) & mask) {
        if (slots[probe].hash == hash && sameName(slots[probe].entry - 1)) {
            return slots[probe].entry - 1;
        }
    }
    return profileNotFound;
}

// True when [start, end) of the text holds a "?" that stands for a character code page 932
// lacks. The system compares names in Unicode, where no look-up, being code page 932 text, can
// give that character: such a section or key is never found, whatever its "?" form.
bool holdsLacking(const ProfileOffsets& lacking, size_t start, size_t end) {
    auto it = std::lower_bound(lacking.begin(), lacking.end(), start);
    return it != lacking.end() && *it < end;
}

// Trims blank characters at both ends of [start, end) of the decoded text, a byte at a time: a
// blank byte is below 0x40, so never the second half of a character (the decoded text's
// invariant, profile/profile_decode.h).
Span trimmedText(const char* text, size_t start, size_t end) {
    if (profilePlainPaths) return trimmed(text, start, end);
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

// Line breaks and the zero byte are below 0x40, so each one found is a character of its own (the
// decoded text's invariant, profile/profile_decode.h); "[" may be a trail byte, which only makes
// the count of sections a bound.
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
// or the return before it. Line breaks are below 0x40, so memchr finds only whole characters
// (the decoded text's invariant, profile/profile_decode.h).
size_t lineEndFrom(const char* text, size_t pos, size_t end, const TextCounts& counts) {
    if (profilePlainPaths) {
        while (pos < end && text[pos] != '\r' && text[pos] != '\n')
            pos += characterLength(text, pos, end);
        return pos;
    }
    const void* newline = std::memchr(text + pos, '\n', end - pos);
    size_t lineEnd = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : end;
    if (counts.returns == 0) return lineEnd;
    if (counts.loneReturns == 0) {
        return lineEnd > pos && text[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
    }
    const void* ret = std::memchr(text + pos, '\r', lineEnd - pos);
    return ret ? static_cast<size_t>(static_cast<const char*>(ret) - text) : lineEnd;
}

// A stored name or value ends at its first zero byte, as a C string does. The zero byte is a
// character of its own (the decoded text's invariant, profile/profile_decode.h).
Span cutAtZero(const char* text, Span span, const TextCounts& counts) {
    if (!counts.zeros && !profilePlainPaths) return span;
    const void* zero = std::memchr(text + span.start, 0, span.end - span.start);
    if (zero) span.end = static_cast<size_t>(static_cast<const char*>(zero) - text);
    return span;
}

// A looked-up name, trimmed.
struct NameSpan {
    const char* text;
    size_t length;
};

// A looked-up name as the hash tables are searched with it; `folds` when it holds a character
// the system reads as another code, which then is compared and hashed as that code, as the
// text's names were when it was decoded.
struct SearchedName {
    NameSpan name;
    bool folds;
};

// The bytes of a looked-up name as the system reads it, one at a time: every double-byte
// character as the code it folds to (cp932/fold.h). Only names that hold such a character are
// read this way; the name is never copied.
struct FoldedBytes {
    const char* text;
    size_t length;
    size_t pos = 0;
    int pending = -1;  // the folded trail byte still to give

    unsigned char next() {
        if (pending >= 0) {
            const unsigned char trail = static_cast<unsigned char>(pending);
            pending = -1;
            return trail;
        }
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (characterLength(text, pos, length) == 1) {
            ++pos;
            return c;
        }
        const uint16_t code = foldedCode(c, static_cast<unsigned char>(text[pos + 1]));
        pos += 2;
        pending = code & 0xFF;
        return static_cast<unsigned char>(code >> 8);
    }
};

// A stored name against a looked-up one that folds, as namesEqual compares them once folded.
// Apart from matchesName, which most look-ups end in without it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool matchesFolded(const char* stored, size_t length, NameSpan name) {
    if (length != name.length) return false;
    FoldedBytes bytes{name.text, name.length};
    for (size_t i = 0; i < length;) {
        const size_t len = characterLength(stored, i, length);
        const unsigned char first = bytes.next();
        if (len == 2) {
            const unsigned char second = bytes.next();
            if (static_cast<unsigned char>(stored[i]) != first ||
                static_cast<unsigned char>(stored[i + 1]) != second) {
                return false;
            }
        } else if (asciiLower(static_cast<unsigned char>(stored[i])) != asciiLower(first)) {
            return false;
        }
        i += len;
    }
    return true;
}

// A stored name (folded when the file was decoded) against a looked-up one, as namesEqual
// compares them.
bool matchesName(const char* stored, size_t length, SearchedName searched) {
    const NameSpan& name = searched.name;
    if (!searched.folds) return namesEqual(stored, length, name.text, name.length);
    return matchesFolded(stored, length, name);
}

// The hash of a looked-up name: that of the stored name it equals.
uint32_t queryHash(SearchedName searched, uint32_t seed) {
    const NameSpan& name = searched.name;
    if (!searched.folds) return nameHash(name.text, name.length, seed);
    FoldedBytes bytes{name.text, name.length};
    return hashOf(name.length, seed, [&](size_t, size_t count) {
        unsigned char word[8];
        for (size_t k = 0; k < count; ++k) word[k] = bytes.next();
        return wordOf(word, count);
    });
}

// Trims a looked-up name the way stored names were trimmed.
NameSpan queryName(const char* name) {
    size_t length = std::strlen(name);
    // A name that neither starts nor ends with a blank byte needs no trimming: its last byte
    // ends a character that is no blank, whether it is a pair's trail byte or a byte alone.
    if (!profilePlainPaths && length > 0 && !isBlankByte(static_cast<unsigned char>(name[0])) &&
        !isBlankByte(static_cast<unsigned char>(name[length - 1]))) {
        return {name, length};
    }
    Span span = trimmed(name, 0, length);
    return {name + span.start, span.end - span.start};
}

// The name as the hash tables are searched with it: folded when it holds a character that
// folds. A stored name equal to the name as written is the same once folded, since stored names
// are folded: the start from the cursor compares the name as written.
SearchedName searchedName(NameSpan name) {
    return {name, profilePlainPaths || holdsFoldingCode(name.text, name.length)};
}

uint32_t keySeed(uint32_t section) {
    return section * 0x9E3779B9u;
}

uint32_t keyHash(uint32_t section, const char* name, size_t length) {
    return nameHash(name, length, keySeed(section));
}

// Only the first section of a name is ever searched, and in it only the first key of a name:
// the findable ones. The section a name finds: the cursor's when it is findable and has that
// name, else the findable section of that name by its hash; profileNotFound when there is none.
ProfileEntry findSection(const ProfileIndex& index, const ProfileCursor& cursor, NameSpan s) {
    const char* text = index.text.data();
    if (!profilePlainPaths && cursor.section < index.sections.size()) {
        const ProfileSection& last = index.sections[cursor.section];
        if (last.findable && namesEqual(text + last.nameStart, last.nameLength, s.text, s.length)) {
            return cursor.section;
        }
    }
    const SearchedName searched = searchedName(s);
    return findSlot(index.sectionSlots, queryHash(searched, 0), [&](uint32_t candidate) {
        const ProfileSection& sec = index.sections[candidate];
        return matchesName(text + sec.nameStart, sec.nameLength, searched);
    });
}

// The findable key of a name in section `sectionNumber`, by its hash; profileNotFound when there
// is none. Kept out of findKey, whose start from the cursor most look-ups end in.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
ProfileEntry
findKeyByHash(const ProfileIndex& index, ProfileEntry sectionNumber, NameSpan k) {
    const SearchedName searched = searchedName(k);
    const ProfileSection& sec = index.sections[sectionNumber];
    const char* text = index.text.data();
    return findSlot(
        index.keySlots, queryHash(searched, keySeed(sectionNumber)), [&](uint32_t candidate) {
            const ProfileKey& entry = index.keys[candidate];
            return candidate >= sec.firstKey && candidate - sec.firstKey < sec.keyCount &&
                   matchesName(text + entry.nameStart, entry.nameLength, searched);
        });
}

// The key a look-up finds, first tried right after the cursor's key, since a route is read in
// the order of its file. The cursor moves to the section found, and to the key when one is
// found: after a key that is absent (an hour without departures), the next one is still most
// likely the one after the last found.
const ProfileKey* findKey(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                          const char* key) {
    const NameSpan s = queryName(section);
    const NameSpan k = queryName(key);
    // Read once: a write through the cursor could otherwise be taken to change the index.
    const ProfileCursor from = cursor;
    const ProfileEntry sectionNumber = findSection(index, from, s);
    if (sectionNumber == profileNotFound) return nullptr;
    const ProfileSection& sec = index.sections[sectionNumber];
    // A cursor without a key (profileNotFound) wraps to key 0 here, which the range check takes.
    const ProfileEntry next = from.section == sectionNumber ? from.key + 1 : sec.firstKey;
    ProfileEntry found = profileNotFound;
    if (!profilePlainPaths && next >= sec.firstKey && next - sec.firstKey < sec.keyCount &&
        index.keys[next].findable &&
        namesEqual(index.text.data() + index.keys[next].nameStart, index.keys[next].nameLength,
                   k.text, k.length)) {
        found = next;
    } else {
        found = findKeyByHash(index, sectionNumber, k);
    }
    cursor.section = sectionNumber;
    if (found == profileNotFound) {
        // Kept only where it still means a key of this section.
        if (from.section != sectionNumber) cursor.key = profileNotFound;
        return nullptr;
    }
    cursor.key = found;
    return &index.keys[found];
}

// Copies a value as the wide profile function does into a wide buffer of `wideLength`
// characters: a pair of matching quotes is removed, the value is cut to wideLength - 1
// characters; then, as the narrow function does, the result is cut to outSize - 1 bytes without
// splitting a character.
size_t copyValue(const char* value, size_t length, size_t wideLength, char* out, size_t outSize) {
    // Most values are far shorter than the buffer: then nothing is cut, and only a pair of
    // quotes goes (the closing one is a byte of its own, being below 0x40: the decoded text's
    // invariant, profile/profile_decode.h).
    if (!profilePlainPaths && length + 2 <= wideLength && length < outSize) {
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
    for (size_t pos = 0; pos < length; pos += characterLength(value, pos, length)) {
        lastStart = pos;
        ++count;
    }
    size_t start = 0;
    bool quoted = false;
    if (count >= 2 && (value[0] == '\'' || value[0] == '"') && value[lastStart] == value[0] &&
        characterLength(value, lastStart, length) == 1) {
        quoted = true;
        start = 1;
        --count;
    }
    size_t take = count < wideLength - 1 ? count : wideLength - 1;
    // The closing quote goes when the whole remaining value fits the buffer; it takes the last
    // copied character with it, which is the quote unless the value was cut.
    if (quoted && wideLength >= count && take > 0) --take;
    size_t written = 0;
    for (size_t pos = start; take > 0; --take) {
        size_t len = characterLength(value, pos, length);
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
    ProfileOffsets lacking;
    decodeProfileText(data, size, index.text, lacking);
    const char* text = index.text.data();
    size_t end = index.text.size();

    // Keys before the first section header belong to a section without a name.
    // Every array is sized once, from counts that bound it: no key or section array is grown
    // and copied while the file is read, and none leaves pieces of itself behind in the heap.
    const TextCounts counts = countText(text, end);
    index.keys.reserve(counts.lineFeeds + counts.returns + 1);
    index.sections.reserve(counts.brackets + 1);
    index.sections.push_back({0, 0, 0, 0, false, {0, 0}});
    bool previousKeyNamed = true;
    // Lines as an editor numbers them: each LF ends one, or in a file without LF each CR.
    index.lineBreak =
        counts.lineFeeds > 0 || (size > 0 && std::memchr(data, '\n', size)) ? '\n' : '\r';
    const char editorBreak = index.lineBreak;
    uint32_t lineNumber = 1;
    size_t editorLineStart = 0;
    for (size_t pos = 0; pos < end;) {
        size_t lineStart = pos;
        pos = lineEndFrom(text, pos, end, counts);
        size_t lineEnd = pos;
        const uint32_t number = lineNumber;
        const size_t numberStart = editorLineStart;
        for (; pos < end && (text[pos] == '\r' || text[pos] == '\n'); ++pos) {
            if (text[pos] != editorBreak) continue;
            ++lineNumber;
            editorLineStart = pos + 1;
        }

        Span line = trimmedText(text, lineStart, lineEnd);
        if (line.start == line.end) continue;
        // Only blanks lie before the line's first character, each a byte of its own, unless
        // the line follows a CR alone in the editor's line.
        uint32_t column = static_cast<uint32_t>(line.start - lineStart + 1);
        if (numberStart != lineStart) {
            column = 1;
            for (size_t p = numberStart; p < line.start; p += characterLength(text, p, line.start))
                ++column;
        }
        const ProfileLine at{number, column};

        if (text[line.start] == '[') {
            // "]" (0x5D) can be a trail byte: the last one is looked for a character at a time.
            size_t close = line.end;
            for (size_t p = line.start + 1; p < line.end; p += characterLength(text, p, line.end)) {
                if (isSingle(text, p, line.end, ']')) close = p;
            }
            if (close == line.end) continue;  // a "[" without its "]" is ignored
            Span name = cutAtZero(text, trimmedText(text, line.start + 1, close), counts);
            index.sections.push_back({static_cast<uint32_t>(name.start),
                                      static_cast<uint32_t>(name.end - name.start),
                                      static_cast<uint32_t>(index.keys.size()), 0, false, at});
            continue;
        }

        // "=" is below 0x40: memchr finds the first one that is a character of its own (the
        // decoded text's invariant, profile/profile_decode.h).
        const size_t equals = profilePlainPaths ? firstSingle(text, line.start, line.end, '=')
                                                : firstByte(text, line.start, line.end, '=');
        ProfileKey key{};
        if (equals != line.end) {
            Span name = cutAtZero(text, trimmedText(text, line.start, equals), counts);
            Span value = cutAtZero(text, trimmedText(text, equals + 1, line.end), counts);
            key = {static_cast<uint32_t>(name.start),
                   static_cast<uint32_t>(name.end - name.start),
                   static_cast<uint32_t>(value.start),
                   static_cast<uint32_t>(value.end - value.start),
                   true,
                   false,
                   at};
        } else {
            Span name = cutAtZero(text, line, counts);
            key = {static_cast<uint32_t>(name.start),
                   static_cast<uint32_t>(name.end - name.start),
                   0,
                   0,
                   false,
                   false,
                   at};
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
        ProfileSection& sec = index.sections[i];
        if (!lacking.empty() &&
            holdsLacking(lacking, sec.nameStart, sec.nameStart + sec.nameLength)) {
            continue;
        }
        sec.findable =
            insertFirst(index.sectionSlots, nameHash(text + sec.nameStart, sec.nameLength, 0), i,
                        [&](uint32_t other) {
                            const ProfileSection& o = index.sections[other];
                            return namesEqual(text + o.nameStart, o.nameLength,
                                              text + sec.nameStart, sec.nameLength);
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

size_t profileStringAt(const ProfileIndex& index, ProfileEntry key, char* out, size_t outSize) {
    const ProfileKey* found = key == profileNotFound ? nullptr : &index.keys[key];
    if (!found || !found->hasValue) {
        out[0] = '\0';
        return 0;
    }
    return copyValue(index.text.data() + found->valueStart, found->valueLength, outSize, out,
                     outSize);
}

size_t lookupProfileString(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                           const char* key, char* out, size_t outSize) {
    const ProfileKey* found = findKey(index, cursor, section, key);
    return profileStringAt(
        index, found ? static_cast<ProfileEntry>(found - index.keys.data()) : profileNotFound, out,
        outSize);
}

ProfilePlace findProfilePlace(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                              const char* key) {
    const ProfileKey* found = findKey(index, cursor, section, key);
    if (found) return {cursor.section, static_cast<ProfileEntry>(found - index.keys.data())};
    // A look-up that found no section leaves the cursor where it was.
    const ProfileEntry sectionNumber = findSection(index, cursor, queryName(section));
    return {sectionNumber, profileNotFound};
}

uint32_t lookupProfileInt(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                          const char* key, uint32_t fallback) {
    const ProfileKey* found = findKey(index, cursor, section, key);
    return profileIntAt(
        index, found ? static_cast<ProfileEntry>(found - index.keys.data()) : profileNotFound,
        fallback);
}

uint32_t profileIntAt(const ProfileIndex& index, ProfileEntry key, uint32_t fallback) {
    // The system reads the value into a buffer of 30 characters, then converts it with base 0.
    const size_t wideLength = 30;
    char value[2 * wideLength];
    const ProfileKey* found = key == profileNotFound ? nullptr : &index.keys[key];
    if (!found || !found->hasValue) return fallback;
    size_t length = copyValue(index.text.data() + found->valueStart, found->valueLength, wideLength,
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
