// The profile index's one pass: the file decoded, then its lines read once, each section and
// key noted with its place in the file as editors number lines, and the hash tables filled.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "cp932/characters.h"
#include "profile/profile_decode.h"
#include "profile/profile_index.h"
#include "profile/profile_names.h"
#include "profile/profile_slots.h"

namespace {

bool isSingle(const char* text, size_t pos, size_t end, char c) {
    return text[pos] == c && characterLength(text, pos, end) == 1;
}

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

// True when [start, end) of the text holds a "?" that stands for a character code page 932
// lacks. The system compares names in Unicode, where no look-up, being code page 932 text, can
// give that character: such a section or key is never found, whatever its "?" form.
bool holdsLacking(const ProfileLackings& lacking, size_t start, size_t end) {
    auto it = std::lower_bound(lacking.begin(), lacking.end(), start,
                               [](const ProfileLacking& l, size_t at) { return l.offset < at; });
    return it != lacking.end() && it->offset < end;
}

// Trims blank characters at both ends of [start, end) of the decoded text, a byte at a time: a
// blank byte is below 0x40, so never the second half of a character (the decoded text's
// invariant, profile/profile_decode.h).
Span trimmedText(const char* text, size_t start, size_t end) {
    if (profilePlainPaths) return trimmed(text, start, end);
    while (start < end && isProfileBlank(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && isProfileBlank(static_cast<unsigned char>(text[end - 1]))) --end;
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

// The editor's line breaks, counted as the pass meets them: each editorBreak of the text, and
// each one decoding joined to the character before it.
struct EditorLines {
    ProfileIndex& index;
    const ProfileJoinedBreaks& joined;
    char editorBreak;
    uint32_t number = 1;
    size_t start = 0;       // where line `number` starts in the text
    size_t nextJoined = 0;  // the first of `joined` not yet counted

    void startLine(size_t at) {
        assert(at > start);  // line starts increase
        ++number;
        start = at;
        index.lineStarts.push_back(static_cast<uint32_t>(at));
    }
    // Counts the joined breaks of the text up to `end`, the end of a line of the text.
    void passJoined(size_t end) {
        for (; nextJoined < joined.size() && joined[nextJoined].after <= end; ++nextJoined) {
            if (joined[nextJoined].byte == editorBreak) startLine(joined[nextJoined].after);
        }
    }
};

// A line that starts no section though it looks like a header, or text after a header's "]":
// noted with the section it is in (its place is filled in at the end of the pass).
void noteSkipped(ProfileIndex& index, ProfileSkippedKind kind, size_t offset) {
    index.skipped.push_back({kind,
                             static_cast<uint32_t>(index.sections.size() - 1),
                             static_cast<uint32_t>(offset),
                             {0, 0}});
}

// Reads the text's lines once into sections and keys, each with its place in the file.
void readLines(ProfileIndex& index, const ProfileDecoded& decoded) {
    const char* text = index.text.data();
    const size_t end = index.text.size();

    // Keys before the first section header belong to a section without a name.
    // Every array is sized once, from counts that bound it: no key or section array is grown
    // and copied while the file is read, and none leaves pieces of itself behind in the heap.
    const TextCounts counts = countText(text, end);
    index.keys.reserve(counts.lineFeeds + counts.returns + 1);
    index.sections.reserve(counts.brackets + 1);
    index.lineStarts.reserve(counts.lineFeeds + counts.returns + decoded.joined.size() + 1);
    index.lineStarts.push_back(0);
    index.sections.push_back({0, 0, 0, 0, false, {0, 0}});
    bool previousKeyNamed = true;
    // Lines as an editor numbers them: each LF ends one, or in a file without LF each CR.
    const bool joinedLineFeed =
        std::any_of(decoded.joined.begin(), decoded.joined.end(),
                    [](const ProfileJoinedBreak& b) { return b.byte == '\n'; });
    index.lineBreak = counts.lineFeeds > 0 || joinedLineFeed ? '\n' : '\r';
    EditorLines lines{index, decoded.joined, index.lineBreak};
    for (size_t pos = 0; pos < end;) {
        size_t lineStart = pos;
        pos = lineEndFrom(text, pos, end, counts);
        size_t lineEnd = pos;
        const uint32_t number = lines.number;
        const size_t numberStart = lines.start;
        // A joined break lies after the line's first character, which is the one that took it.
        if (!decoded.joined.empty()) lines.passJoined(lineEnd);
        for (; pos < end && (text[pos] == '\r' || text[pos] == '\n'); ++pos) {
            if (text[pos] == lines.editorBreak) lines.startLine(pos + 1);
        }

        Span line = trimmedText(text, lineStart, lineEnd);
        if (line.start == line.end) continue;
        // Only blanks lie before the line's first character, each a byte of its own, unless
        // the line follows a CR alone in the editor's line.
        uint32_t column = static_cast<uint32_t>(line.start - lineStart + 1);
        if (numberStart != lineStart) {
            assert(numberStart < lineStart);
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
            if (close == line.end) {
                // A "[" without its "]" is ignored.
                noteSkipped(index, ProfileSkippedKind::unclosed, line.start);
                continue;
            }
            Span name = cutAtZero(text, trimmedText(text, line.start + 1, close), counts);
            index.sections.push_back({static_cast<uint32_t>(name.start),
                                      static_cast<uint32_t>(name.end - name.start),
                                      static_cast<uint32_t>(index.keys.size()), 0, false, at});
            // What follows the "]" is ignored.
            const Span after = trimmedText(text, close + 1, line.end);
            if (after.start < after.end)
                noteSkipped(index, ProfileSkippedKind::textAfterHeader, after.start);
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
        assert(key.nameStart + key.nameLength <= end && key.valueStart + key.valueLength <= end);
        ProfileSection& section = index.sections.back();
        // A key without a name directly after another one without a name is dropped, as the
        // system's reader does.
        if (key.nameLength == 0 && section.keyCount > 0 && !previousKeyNamed) continue;
        index.keys.push_back(key);
        ++section.keyCount;
        previousKeyNamed = key.nameLength > 0;
    }
}

// Fills the hash tables: the first section of each name, and in each section the first key of
// each name; a name holding a character code page 932 lacks takes no slot.
void fillTables(ProfileIndex& index) {
    const char* text = index.text.data();
    const ProfileLackings& lacking = index.lacking;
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

// Places offsets of the text given in increasing order, as profileTextPlace does, each walked to
// from the one before on its line: a line of many is walked once, not from its start for each.
struct TextPlacer {
    const ProfileIndex& index;
    size_t line = 0;  // in lineStarts
    size_t pos = 0;   // a character's start on that line, at or before the next offset
    uint32_t column = 1;

    ProfileLine place(size_t offset) {
        const auto& starts = index.lineStarts;
        if (offset < pos) return profileTextPlace(index, offset);
        if (line + 1 < starts.size() && starts[line + 1] <= offset) {
            line = static_cast<size_t>(
                std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(line) + 1,
                                 starts.end(), offset) -
                starts.begin() - 1);
            pos = starts[line];
            column = 1;
        }
        const char* text = index.text.data();
        for (; pos < offset; pos += characterLength(text, pos, index.text.size())) ++column;
        return {static_cast<uint32_t>(line + 1), column};
    }
};

}  // namespace

void buildProfileIndex(const unsigned char* data, size_t size, ProfileIndex& index) {
    ProfileDecoded decoded;
    decodeProfileText(data, size, index.text, decoded);
    index.mark = decoded.mark;
    index.lacking = std::move(decoded.lacking);
    readLines(index, decoded);
    fillTables(index);
    // Both lists are in the order of the text: each is placed in one walk over it.
    TextPlacer skippedPlaces{index};
    for (ProfileSkipped& skipped : index.skipped) skipped.at = skippedPlaces.place(skipped.offset);
    TextPlacer lackingPlaces{index};
    for (ProfileLacking& lacking : index.lacking) lacking.at = lackingPlaces.place(lacking.offset);
}

ProfileLine profileTextPlace(const ProfileIndex& index, size_t offset) {
    const auto& starts = index.lineStarts;
    assert(!starts.empty() && offset <= index.text.size());
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const size_t line = static_cast<size_t>(after - starts.begin());  // from 1
    const char* text = index.text.data();
    uint32_t column = 1;
    for (size_t pos = starts[line - 1]; pos < offset;
         pos += characterLength(text, pos, index.text.size())) {
        ++column;
    }
    return {static_cast<uint32_t>(line), column};
}
