#include "profile/profile_index.h"

#include <cassert>
#include <cstring>

#include "cp932/characters.h"
#include "cp932/fold.h"
#include "profile/profile_decode.h"
#include "profile/profile_names.h"
#include "profile/profile_slots.h"

namespace {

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
    if (!profilePlainPaths && length > 0 && !isProfileBlank(static_cast<unsigned char>(name[0])) &&
        !isProfileBlank(static_cast<unsigned char>(name[length - 1]))) {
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

size_t profileStringAt(const ProfileIndex& index, ProfileEntry key, char* out, size_t outSize) {
    const ProfileKey* found = key == profileNotFound ? nullptr : &index.keys[key];
    if (!found || !found->hasValue) {
        out[0] = '\0';
        return 0;
    }
    assert(found->valueStart + found->valueLength <= index.text.size());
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
    const size_t wideLength = profileIntBufferCharacters;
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

ProfileEntry sectionNamedAs(const ProfileIndex& index, ProfileEntry s) {
    const char* text = index.text.data();
    const ProfileSection& wanted = index.sections[s];
    return findSlot(index.sectionSlots, nameHash(text + wanted.nameStart, wanted.nameLength, 0),
                    [&](uint32_t other) {
                        const ProfileSection& o = index.sections[other];
                        return namesEqual(text + o.nameStart, o.nameLength, text + wanted.nameStart,
                                          wanted.nameLength);
                    });
}

ProfileEntry keyNamedAs(const ProfileIndex& index, ProfileEntry s, ProfileEntry k) {
    const char* text = index.text.data();
    const ProfileSection& sec = index.sections[s];
    const ProfileKey& wanted = index.keys[k];
    return findSlot(index.keySlots, keyHash(s, text + wanted.nameStart, wanted.nameLength),
                    [&](uint32_t other) {
                        const ProfileKey& o = index.keys[other];
                        return other >= sec.firstKey && other < sec.firstKey + sec.keyCount &&
                               namesEqual(text + o.nameStart, o.nameLength, text + wanted.nameStart,
                                          wanted.nameLength);
                    });
}
