// The values the reading took: cut at the look-up's buffer or at the kept length, counts that
// are not the plain number they read as, hour lines.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "check/checker.h"
#include "cp932/characters.h"
#include "log/language.h"
#include "store/route.h"

// A value the look-up cut at its buffer, a text kept to 255 bytes.
void Checker::valueLengths(const ReadNote& read, const std::string& value) {
    const ProfileEntry k = read.place.key;
    const ProfileKey& key = index.keys[k];
    const size_t skip = quoteSkip(k, value);
    const size_t written = key.valueLength - 2 * skip;
    if (written > value.size()) {
        add(FindingCode::valueCut, valuePlace(k, skip + value.size()),
            {std::to_string(written), std::to_string(value.size())});
    } else if (read.kind == ReadKind::text && value.size() > textMaxBytes) {
        const size_t kept = characterPrefix(value.data(), value.size(), textMaxBytes);
        add(FindingCode::textCut, valuePlace(k, skip + kept),
            {std::to_string(value.size()), std::to_string(kept)});
    }
}

// A count as plain digits is read as written, leading zeros and all, as long as the look-up
// reads all of it: it reads the first 29 characters.
void Checker::countValue(const ReadNote& read) {
    const ProfileKey& key = index.keys[read.place.key];
    const std::string v = name(key.valueStart, key.valueLength);
    if (v.empty()) return;
    const bool plain = std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    const uint32_t kept = read.number & 0xFF;
    const size_t first = plain ? v.find_first_not_of('0') : 0;
    const size_t significant = first == std::string::npos ? 0 : v.size() - first;
    // Only plain digits are a number as written; anything else is what the look-up made of it.
    const uint32_t written = !plain || significant == 0 || significant > 3
                                 ? 0
                                 : static_cast<uint32_t>(std::stoul(v.substr(first)));
    if (plain && significant <= 3 && written <= 255) {
        if (read.number == written) return;
        add(FindingCode::valueCut, valuePlace(read.place.key, profileIntCharacters),
            {std::to_string(v.size()), std::to_string(profileIntCharacters)});
        return;
    }
    add(plain ? FindingCode::countTooLarge : FindingCode::countNotPlain, valuePlace(read.place.key),
        {messageUtf8(keyOf(read)), quoted(v), std::to_string(kept)});
}

// A quote at either end of a value without its match at the other: the look-up keeps it.
void Checker::unmatchedQuotes(ProfileEntry k) {
    const ProfileKey& key = index.keys[k];
    const char* text = index.text.data() + key.valueStart;
    const size_t length = key.valueLength;
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    if (length == 0 || (!isQuote(text[0]) && !isQuote(text[length - 1]))) return;
    if (length >= 2 && text[0] == text[length - 1]) return;
    auto told = [](char quote) {
        return tr(quote == '"' ? N_("a double quote") : N_("a single quote"));
    };
    if (isQuote(text[0]))
        add(FindingCode::quoteUnmatched, valuePlace(k), {tr("starts"), told(text[0])});
    if (length >= 2 && isQuote(text[length - 1]))
        add(FindingCode::quoteUnmatched, valuePlace(k, length - 1),
            {tr("ends"), told(text[length - 1])});
}

// Full-width blanks (0x81 0x40) at either end of a name or value of the index's text from
// `start`, which the reader trims no more than any other character: told at the first of each
// end's run. `what` is what the text is to the author.
void Checker::fullWidthSpaces(uint32_t start, uint32_t length, const char* what) {
    const char* text = index.text.data() + start;
    auto blankAt = [&](size_t p) {
        return p + 1 < length && static_cast<unsigned char>(text[p]) == 0x81 &&
               static_cast<unsigned char>(text[p + 1]) == 0x40;
    };
    const bool leading = blankAt(0);
    const bool trailing = length >= 2 && blankAt(length - 2);
    if (!leading && !trailing) return;
    // The characters from the start, so that a trail byte of 0x81 is never taken for a lead.
    size_t p = 0, run = SIZE_MAX;  // run: where the blanks up to the end start
    while (p < length) {
        const bool blank = blankAt(p);
        if (!blank) run = SIZE_MAX;
        if (blank && run == SIZE_MAX) run = p;
        p += characterLength(text, p, length);
    }
    if (leading) {
        add(FindingCode::fullWidthSpaceAtEnd, profileTextPlace(index, start),
            {tr(what), tr("starts")});
    }
    if (run != SIZE_MAX && run != 0) {
        add(FindingCode::fullWidthSpaceAtEnd, profileTextPlace(index, start + run),
            {tr(what), tr("ends")});
    }
}

// The names of every section and key, as written.
void Checker::nameSpaces() {
    for (const ProfileSection& section : index.sections) {
        if (section.at.line != 0)
            fullWidthSpaces(section.nameStart, section.nameLength, N_("section name"));
    }
    for (const ProfileKey& key : index.keys)
        fullWidthSpaces(key.nameStart, key.nameLength, N_("key name"));
}

void Checker::valueFindings() {
    // A section that two names read is read twice: each value is looked at once.
    std::vector<bool> looked(index.keys.size());
    std::unordered_map<ProfileEntry, size_t> countFindings;  // by the count's key
    for (const ReadNote& read : recording.reads) {
        stopWhenAsked(recording.stop);  // a value a line: the longest of the jobs
        if (read.place.key == profileNotFound || !index.keys[read.place.key].hasValue) continue;
        if (looked[read.place.key]) continue;
        looked[read.place.key] = true;
        if (read.kind == ReadKind::count) {
            const size_t before = findings.size();
            countValue(read);
            if (findings.size() > before) countFindings.emplace(read.place.key, before);
            continue;
        }
        const ProfileKey& key = index.keys[read.place.key];
        unmatchedQuotes(read.place.key);
        // Most values are short and unquoted: the answer is the value as written, with
        // nothing to say of its length; and an hour line of digits and blanks alone needs
        // no closer look.
        const char* text = index.text.data() + key.valueStart;
        const uint32_t length = key.valueLength;
        const bool quotes =
            length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0];
        if (read.kind != ReadKind::hour) {
            fullWidthSpaces(key.valueStart + quotes, length - 2 * quotes, N_("value"));
        }
        if (length <= textMaxBytes && !quotes) {
            if (read.kind == ReadKind::hour && !hourLineHasNothingToSay(text, length))
                hourValue(read, std::string_view(text, length));
            continue;
        }
        const std::string value = valueOf(read);
        valueLengths(read, value);
        if (read.kind == ReadKind::hour) hourValue(read, value);
    }
    // Names a count asks for and nobody wrote follow from a count read otherwise than written.
    for (const PastWritten& past : pastWritten) {
        const auto cause = countFindings.find(recording.reads[past.count].place.key);
        if (cause != countFindings.end()) follows(past.finding, cause->second);
    }
}
