// A route file's encoding as the import reads it: bytes that are no code page 932 text but are
// read as such, and the characters of a Unicode file that code page 932 lacks. The first look at
// the file's bytes; the second at what the profile index's one pass recorded.
#include <algorithm>
#include <cstring>
#include <string>

#include "check/checker.h"
#include "log/language.h"
#include "text/utf8.h"

// A file whose bytes are no code page 932 text but are read as such.
void encodingFindings(Checker& checker, std::string_view bytes) {
    // A file with a byte-order mark is read as Unicode.
    if (checker.index.mark != ProfileMark::none) return;
    const bool anyZero = std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
    const size_t zeros =
        anyZero ? static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0')) : 0;
    size_t oddZeros = 0;
    for (size_t i = 1; zeros > 0 && i < bytes.size(); i += 2) oddZeros += bytes[i] == '\0';
    if (bytes.size() >= 4 && zeros * 4 >= bytes.size()) {
        checker.add(FindingCode::notCp932, {1, 1},
                    {oddZeros * 2 >= zeros ? tr("UTF-16 (little-endian) without a byte-order mark")
                                           : tr("UTF-16 (big-endian) without a byte-order mark"),
                     ""});
        return;
    }
    // UTF-8: all of it well-formed (text/utf8.h), and some of it beyond ASCII.
    const bool beyondAscii = std::any_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!beyondAscii || !isWellFormedUtf8(bytes)) return;
    // The first name that holds such characters, as written and as it is read.
    const ProfileIndex& index = checker.index;
    std::string example;
    uint32_t exampleLine = UINT32_MAX;
    auto consider = [&](uint32_t start, uint32_t length, ProfileLine line, bool section) {
        if (line.line >= exampleLine || index.text.size() != bytes.size()) return;
        const std::string written(bytes.substr(start, length));
        if (std::all_of(written.begin(), written.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return;
        }
        const std::string open = section ? "[" : "\"", close = section ? "]" : "\"";
        example = fillMessage(tr(", so {1} reads as {2}"),
                              {open + written + close,
                               open + messageUtf8(index.text.data() + start, length) + close});
        exampleLine = line.line;
    };
    for (const ProfileSection& sec : index.sections) {
        if (sec.at.line != 0) consider(sec.nameStart, sec.nameLength, sec.at, true);
    }
    for (const ProfileKey& key : index.keys) consider(key.nameStart, key.nameLength, key.at, false);
    // The whole file is read otherwise than written: told at its start.
    checker.add(FindingCode::notCp932, {1, 1}, {tr("UTF-8 without a byte-order mark"), example});
}

// The entry of `entries` (in the order of the text, each name after the one before) whose name
// holds `at`, walked to from `next`, the first whose name may still start at or before it; the
// offsets asked for increase.
template <class Entries>
bool nameHolds(const Entries& entries, size_t& next, uint32_t at) {
    while (next < entries.size() && entries[next].nameStart <= at) ++next;
    if (next == 0) return false;
    const auto& entry = entries[next - 1];
    return at < entry.nameStart + entry.nameLength;
}

// Characters of a Unicode file that code page 932 lacks, each where it stands.
void lackingFindings(Checker& checker) {
    const ProfileIndex& index = checker.index;
    // The section without a name holds no name (an empty one at the text's start).
    size_t nextSection = 0, nextKey = 0;
    // A file of such characters has a finding for each: room for them all at once.
    checker.findings.reserve(checker.findings.size() + index.lacking.size());
    for (const ProfileLacking& lacking : index.lacking) {
        // A character beyond U+FFFF is two "?", told once, at the first.
        if (lacking.second) continue;
        std::string character;
        const uint32_t code = lacking.code;
        appendUtf8(character, code);
        const uint32_t at = lacking.offset;
        const bool inSection = nameHolds(index.sections, nextSection, at);
        const bool inKey = nameHolds(index.keys, nextKey, at);
        const char* consequence = inKey       ? tr(", and the key it names is never found")
                                  : inSection ? tr(", and the section it names is never found")
                                              : "";
        checker.add(FindingCode::noCp932Form, lacking.at, {character, consequence});
    }
}
