#include "check/check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string_view>

#include "check/text_places.h"
#include "cp932/characters.h"
#include "pdb/pdb_format.h"
#include "export/record_sizes.h"
#include "import/route_keys.h"
#include "import/route_reader.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "profile/profile_decode.h"
#include "profile/profile_index.h"
#include "store/route.h"

namespace {

// The most routes the store holds; the import refuses the next.
constexpr unsigned storeRoutes = 100;
// The longest text and note the database keeps.
constexpr size_t keptTextBytes = 255;

std::string utf8(const char* text, size_t length) {
    return utf8Text<std::string>(text, length);
}
std::string utf8(const std::string& cp932) {
    return utf8(cp932.data(), cp932.size());
}
std::string quoted(const std::string& cp932) {
    return "\"" + utf8(cp932) + "\"";
}
// A section's name as a message shows it; an empty name reads the keys before any section.
std::string sectionLabel(const std::string& cp932) {
    return cp932.empty() ? "the section without a name" : "[" + utf8(cp932) + "]";
}

// ---------------------------------------------------------------------------------------------
// The reading, recorded: every look-up the route reader makes, where it landed, and every row
// the reader gives after it.

enum class ReadKind : uint8_t { text, picture, count, hour };

// What a look-up reads, where that matters to the findings.
enum class ReadRole : uint8_t {
    other,
    routeName,
    stationName,  // 駅NNNN in the route's section: also a section's name
    stationMap,   // 駅図: its section is a station's
    timetableName,
    guideName,
    stationCount,
    timetableCount,
    guideCount,
};

struct ReadNote {
    ReadKind kind;
    ReadRole role;
    bool inRouteSection;
    ProfilePlace place;
    uint32_t number;  // a count's answer
    // The names as asked (code page 932), in Recording::names, kept only when the look-up found
    // no key or a row followed it: otherwise the index's names stand for them.
    uint32_t names;
};

struct AskedNames {
    std::string section, key;
};
constexpr uint32_t noNames = UINT32_MAX;

struct RowNote {
    size_t read;  // the look-up it followed
    std::string name, result;
};

struct Recording {
    const ProfileIndex* index;
    std::vector<ReadNote> reads;
    std::vector<AskedNames> names;
    std::vector<RowNote> rows;
    // The names of the look-up under way, valid while it lasts (a row comes within it).
    const char* section = nullptr;
    const char* key = nullptr;
};

bool endsWith(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

constexpr char timetablePrefix[] = "\x8E\x9E\x8D\x8F\x95\x5C";      // 時刻表
constexpr char guidePrefix[] = "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0";  // 周辺案内
constexpr char guideNameSuffix[] = "\x88\xC4\x93\xE0\x96\xBC";      // 案内名
constexpr char guidePictureSuffix[] = "\x88\xC4\x93\xE0\x90}";      // 案内図

// What a string look-up is for, by the key the reader asks: the hours are two digits, pictures
// are the maps and the guides' pictures.
ReadKind stringKind(const char* key) {
    if (key[0] >= '0' && key[0] <= '9' && key[1] >= '0' && key[1] <= '9' && key[2] == '\0')
        return ReadKind::hour;
    if (std::strcmp(key, keyRouteMap) == 0 || std::strcmp(key, keyStationMap) == 0 ||
        endsWith(key, guidePictureSuffix)) {
        return ReadKind::picture;
    }
    return ReadKind::text;
}

ReadRole roleOf(ReadKind kind, bool inRoute, const char* key) {
    if (kind == ReadKind::hour) return ReadRole::other;
    if (kind == ReadKind::count) {
        if (std::strcmp(key, keyStationCount) == 0) return ReadRole::stationCount;
        if (std::strcmp(key, keyTimetableCount) == 0) return ReadRole::timetableCount;
        if (std::strcmp(key, keyGuideCount) == 0) return ReadRole::guideCount;
        return ReadRole::other;
    }
    if (inRoute && std::strcmp(key, keyRouteName) == 0) return ReadRole::routeName;
    if (inRoute && startsWith(key, "\x89w") && kind == ReadKind::text) return ReadRole::stationName;
    if (std::strcmp(key, keyStationMap) == 0) return ReadRole::stationMap;
    if (kind == ReadKind::text && startsWith(key, timetablePrefix)) return ReadRole::timetableName;
    if (kind == ReadKind::text && startsWith(key, guidePrefix) && endsWith(key, guideNameSuffix))
        return ReadRole::guideName;
    return ReadRole::other;
}

void note(Recording& recording, ReadKind kind, const char* section, const char* key,
          ProfilePlace place, uint32_t number) {
    const bool inRoute = std::strcmp(section, keyRouteSection) == 0;
    recording.reads.push_back({kind, roleOf(kind, inRoute, key), inRoute, place, number, noNames});
    if (place.key == profileNotFound) {
        recording.reads.back().names = static_cast<uint32_t>(recording.names.size());
        recording.names.push_back({section, key});
    }
    recording.section = section;
    recording.key = key;
}

void recordString(void* context, ProfileCursor& cursor, const char* section, const char* key,
                  char (&out)[profileBufferSize]) {
    Recording& recording = *static_cast<Recording*>(context);
    const ProfilePlace place = findProfilePlace(*recording.index, cursor, section, key);
    profileStringAt(*recording.index, place.key, out, sizeof out);
    note(recording, stringKind(key), section, key, place, 0);
}

uint32_t recordInt(void* context, ProfileCursor& cursor, const char* section, const char* key) {
    Recording& recording = *static_cast<Recording*>(context);
    const ProfilePlace place = findProfilePlace(*recording.index, cursor, section, key);
    const uint32_t number = profileIntAt(*recording.index, place.key, 0);
    note(recording, ReadKind::count, section, key, place, number);
    return number;
}

void recordRow(void* context, const char* name, const char*, const char* result) {
    Recording& recording = *static_cast<Recording*>(context);
    if (!recording.reads.empty() && recording.reads.back().names == noNames) {
        recording.reads.back().names = static_cast<uint32_t>(recording.names.size());
        recording.names.push_back({recording.section, recording.key});
    }
    recording.rows.push_back(
        {recording.reads.empty() ? 0 : recording.reads.size() - 1, name, result});
}

void ignoreNotice(void*, const char*, NoticeKind) {}

// ---------------------------------------------------------------------------------------------
// Names as an author may mistype them.

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A numbered key: its format's literal bytes before and after the number, the number's width,
// and the count key that says how many there are.
struct NumberedKey {
    const char* prefix;
    const char* suffix;
    int width;
    const char* countKey;
};

const NumberedKey routeNumberedKeys[] = {{"\x89w", "", 4, keyStationCount}};
const NumberedKey stationNumberedKeys[] = {
    {"\x8E\x9E\x8D\x8F\x95\x5C", "", 4, keyTimetableCount},
    {"\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", "\x88\xC4\x93\xE0\x96\xBC", 4, keyGuideCount},
    {"\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", "\x88\xC4\x93\xE0\x90}", 4, keyGuideCount},
    {"\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", "\x88\xC4\x93\xE0\x95\xB6", 4, keyGuideCount},
};

// The number of `name` when it is `key`'s prefix, ASCII digits and its suffix; -1 otherwise.
// `digits` gets how many digits it was written with.
long numberIn(const std::string& name, const NumberedKey& key, size_t& digits) {
    const size_t p = std::strlen(key.prefix), s = std::strlen(key.suffix);
    if (name.size() <= p + s || !startsWith(name, key.prefix) ||
        name.compare(name.size() - s, s, key.suffix) != 0) {
        return -1;
    }
    long number = 0;
    digits = name.size() - p - s;
    for (size_t i = p; i < p + digits; ++i) {
        if (name[i] < '0' || name[i] > '9' || number > 100000) return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

std::string padded(long number, int width) {
    std::string digits = std::to_string(number);
    while (static_cast<int>(digits.size()) < width) digits.insert(0, "0");
    return digits;
}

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

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The half-width katakana U+FF66 to U+FF9D as full-width ones; a following voiced or semi-voiced
// mark joins the character before it.
const char16_t halfWidthKana[] =
    u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ"
    u"ヤユヨラリルレロワン";

// A name as an author means it, for "did you mean": blanks dropped, ASCII letters in lower
// case, full-width letters, digits and signs as ASCII, half-width katakana as full-width.
std::string meantName(const std::string& cp932) {
    const std::string text = utf8(cp932);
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

// ---------------------------------------------------------------------------------------------
// One route file's check.

struct Checker {
    const ProfileIndex& index;
    Recording& recording;
    std::vector<Finding> findings;
    // The lines of the text, taken only when a finding needs a place inside one.
    mutable std::unique_ptr<TextPlaces> lines;

    Checker(const ProfileIndex& i, Recording& r) : index(i), recording(r) {}

    const TextPlaces& places() const {
        if (!lines) {
            lines = std::make_unique<TextPlaces>(
                textPlaces(index.text.data(), index.text.size(), index.lineBreak));
        }
        return *lines;
    }

    void add(FindingCode code, LinePlace at, const std::vector<std::string>& arguments) {
        findings.push_back(makeFinding(code, at.line, at.column, arguments));
    }
    void addRow(FindingCode code, LinePlace at, const std::vector<std::string>& arguments,
                const char* row) {
        add(code, at, arguments);
        findings.back().hasRow = true;
        findings.back().row = utf8(row, std::strlen(row));
    }

    std::string name(uint32_t start, uint32_t length) const {
        return std::string(index.text.data() + start, length);
    }
    std::string sectionName(ProfileEntry s) const {
        return name(index.sections[s].nameStart, index.sections[s].nameLength);
    }
    std::string keyName(ProfileEntry k) const {
        return name(index.keys[k].nameStart, index.keys[k].nameLength);
    }
    LinePlace keyPlace(ProfileEntry k) const {
        return {index.keys[k].at.line, index.keys[k].at.column};
    }
    LinePlace sectionPlace(ProfileEntry s) const {
        const ProfileSection& sec = index.sections[s];
        if (sec.at.line != 0) return {sec.at.line, sec.at.column};
        // The keys before the first section have no header: their first line stands for it.
        if (sec.keyCount > 0) return keyPlace(sec.firstKey);
        return {1, 1};
    }
    // Where the value of key `k` starts, or `skip` bytes into it.
    LinePlace valuePlace(ProfileEntry k, size_t skip = 0) const {
        const ProfileKey& key = index.keys[k];
        if (!key.hasValue) return keyPlace(k);
        return places().at(index.text.data(), key.valueStart + skip);
    }
    // Bytes a value's look-up leaves out in front of it: its opening quote.
    size_t quoteSkip(ProfileEntry k, std::string_view answer) const {
        const ProfileKey& key = index.keys[k];
        return key.valueLength > answer.size() && key.valueLength >= 2 &&
                       (index.text[key.valueStart] == '"' || index.text[key.valueStart] == '\'')
                   ? 1
                   : 0;
    }

    // The look-up that named read `r`'s section (a station's or a timetable's name), if any.
    std::map<std::string, size_t> namers;
    std::vector<size_t> namerOf;

    LinePlace readPlace(size_t r) const {
        const ReadNote& read = recording.reads[r];
        if (read.place.key != profileNotFound) return keyPlace(read.place.key);
        // The keys before the first section have no header of their own to point at.
        const bool headed = read.place.section != profileNotFound &&
                            (index.sections[read.place.section].at.line != 0 ||
                             index.sections[read.place.section].keyCount > 0);
        if (headed) return sectionPlace(read.place.section);
        const size_t namer = namerOf[r];
        if (namer != SIZE_MAX && recording.reads[namer].place.key != profileNotFound)
            return valuePlace(recording.reads[namer].place.key);
        if (namer != SIZE_MAX) return readPlace(namer);
        return {1, 1};
    }

    // The answer a look-up gave, from the index.
    std::string valueOf(const ReadNote& read) const {
        char value[profileBufferSize];
        const size_t length = profileStringAt(index, read.place.key, value, sizeof value);
        return std::string(value, length);
    }
    std::string keyOf(const ReadNote& read) const {
        return read.place.key != profileNotFound ? keyName(read.place.key) : asked(read).key;
    }
    // The names a look-up asked for; kept for those that found no key or drew a row.
    const AskedNames& asked(const ReadNote& read) const {
        static const AskedNames none;
        return read.names == noNames ? none : recording.names[read.names];
    }

    // Only a look-up that found no key needs the one that named its section; it kept its names.
    void findNamers() {
        namerOf.assign(recording.reads.size(), SIZE_MAX);
        for (size_t r = 0; r < recording.reads.size(); ++r) {
            const ReadNote& read = recording.reads[r];
            if (read.place.key == profileNotFound) {
                auto it = namers.find(asked(read).section);
                if (it != namers.end()) namerOf[r] = it->second;
            }
            if (read.role == ReadRole::stationName || read.role == ReadRole::timetableName) {
                // The section is looked up by the text as kept, at most 255 bytes.
                const std::string value = valueOf(read);
                namers[value.substr(
                    0, characterPrefix(value.data(), value.size(), keptTextBytes))] = r;
            }
        }
    }

    void rowFindings() {
        for (const RowNote& row : recording.rows) {
            const ReadNote& read = recording.reads[row.read];
            const AskedNames& names = asked(read);
            const LinePlace at = readPlace(row.read);
            const char* result = row.result.c_str();
            const std::string path =
                row.name.empty()
                    ? utf8(names.key) + " in " + sectionLabel(names.section) + " names no file"
                    : quoted(row.name);
            if (startsWith(row.result, textMissingTextPrefix)) {
                const char* how = read.place.key != profileNotFound ? "is empty"
                                  : read.place.section != profileNotFound
                                      ? "is missing"
                                      : "is missing (no such section)";
                addRow(FindingCode::missingText, at,
                       {utf8(names.key), sectionLabel(names.section), how}, result);
            } else if (row.result == textPictureNotFound) {
                addRow(FindingCode::pictureNotFound, at, {path}, result);
            } else if (row.result == textPictureNotMono) {
                addRow(FindingCode::pictureNotMono, at, {path}, result);
            } else if (row.result == textPictureTooLarge) {
                addRow(FindingCode::pictureTooLarge, at, {path}, result);
            } else {
                addRow(FindingCode::pictureNotBmp, at, {path}, result);
            }
        }
    }

    std::vector<std::string> meantNames;
    std::vector<bool> readSections;

    // Which sections some look-up found, worked out once.
    const std::vector<bool>& sectionsRead() {
        if (readSections.empty()) {
            readSections.assign(index.sections.size(), false);
            for (const ReadNote& read : recording.reads) {
                if (read.place.section != profileNotFound) readSections[read.place.section] = true;
            }
        }
        return readSections;
    }

    void sectionsNotFound() {
        std::set<std::string> told;
        for (size_t r = 0; r < recording.reads.size(); ++r) {
            const ReadNote& read = recording.reads[r];
            if (read.place.section != profileNotFound || namerOf[r] == SIZE_MAX ||
                !told.insert(asked(read).section).second) {
                continue;
            }
            const std::string& section = asked(read).section;
            const ReadNote& namer = recording.reads[namerOf[r]];
            const ProfilePlace& by = namer.place;
            std::string what = "the name that " + utf8(keyOf(namer)) + " in " +
                               sectionLabel(by.section != profileNotFound ? sectionName(by.section)
                                                                          : asked(namer).section) +
                               " gives";
            // Every section's name as meant, once, when the first section is missing.
            if (meantNames.empty()) {
                for (ProfileEntry s = 0; s < index.sections.size(); ++s)
                    meantNames.push_back(meantName(sectionName(s)));
            }
            std::string meant;
            const std::string wanted = meantName(section);
            // The same name as meant; else one edit away, of a section nothing else reads.
            ProfileEntry like = profileNotFound;
            for (ProfileEntry s = 1; s < index.sections.size() && like == profileNotFound; ++s) {
                if (index.sections[s].findable && meantNames[s] == wanted) like = s;
            }
            for (ProfileEntry s = 1; s < index.sections.size() && like == profileNotFound; ++s) {
                if (index.sections[s].findable && !sectionsRead()[s] &&
                    oneEditApart(sectionName(s), section)) {
                    like = s;
                }
            }
            if (like != profileNotFound) {
                meant = "; did you mean [" + utf8(sectionName(like)) + "] on line " +
                        std::to_string(index.sections[like].at.line) + "?";
            }
            add(FindingCode::sectionNotFound, readPlace(r), {utf8(section), what, meant});
        }
    }

    // A value the look-up cut at its buffer, a text kept to 255 bytes.
    void valueLengths(const ReadNote& read, const std::string& value) {
        const ProfileEntry k = read.place.key;
        const ProfileKey& key = index.keys[k];
        const size_t skip = quoteSkip(k, value);
        const size_t written = key.valueLength - 2 * skip;
        if (written > value.size()) {
            add(FindingCode::valueCut, valuePlace(k, skip + value.size()),
                {std::to_string(written), std::to_string(value.size())});
        } else if (read.kind == ReadKind::text && value.size() > keptTextBytes) {
            const size_t kept = characterPrefix(value.data(), value.size(), keptTextBytes);
            add(FindingCode::textCut, valuePlace(k, skip + kept),
                {std::to_string(value.size()), std::to_string(kept)});
        }
    }

    void countValue(const ReadNote& read) {
        const ProfileKey& key = index.keys[read.place.key];
        const std::string v = name(key.valueStart, key.valueLength);
        if (v.empty()) return;
        const bool plain =
            std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
        const uint32_t kept = read.number & 0xFF;
        if (plain && read.number <= 255 && v.size() < 10) return;
        add(plain ? FindingCode::countTooLarge : FindingCode::countNotPlain,
            valuePlace(read.place.key), {utf8(keyOf(read)), quoted(v), std::to_string(kept)});
    }

    // An hour line's departures as the parser takes them, and what an author did not mean.
    void hourValue(const ReadNote& read, std::string_view v) {
        const ProfileEntry k = read.place.key;
        const size_t skip = quoteSkip(k, v);
        auto at = [&](size_t pos) { return valuePlace(k, skip + pos); };
        size_t departures = 0, pastSixty = SIZE_MAX;
        bool fullWidthTold = false;
        for (size_t p = 0; p < v.size();) {
            const size_t start = p;
            // As the parser sums it, wrapping at 32 bits, whose low 8 bits are the minute kept.
            uint32_t wrapped = 0, capped = 0;
            while (p < v.size() && v[p] >= '0' && v[p] <= '9') {
                const uint32_t digit = static_cast<uint32_t>(v[p] - '0');
                wrapped = wrapped * 10 + digit;
                capped = std::min<uint32_t>(capped * 10 + digit, 1000);
                ++p;
            }
            const bool seen = p != start;
            if (seen) {
                if (++departures == 61) pastSixty = start;
                if (capped > 59) {
                    const uint32_t kept = wrapped & 0xFF;
                    add(FindingCode::minuteOutOfRange, at(start),
                        {std::string(v.substr(start, p - start)),
                         capped > 255 ? ", and is read as " + std::to_string(kept) : ""});
                }
            }
            if (p < v.size() && v[p] == '(') {
                const size_t open = p++;
                const size_t close = v.find(')', p);
                const size_t end = close == std::string::npos ? v.size() : close;
                if (close == std::string::npos) add(FindingCode::noteOpen, at(open), {});
                if (seen && end - p > keptTextBytes) {
                    const size_t kept = characterPrefix(v.data() + p, end - p, keptTextBytes);
                    add(FindingCode::noteCut, at(p + kept),
                        {std::to_string(end - p), std::to_string(kept)});
                }
                p = end;
            } else if (p < v.size() && !fullWidthTold) {
                fullWidthTold = fullWidth(v, p, [&] { return at(p); });
            }
            if (p < v.size()) p += characterLength(v.data(), p, v.size());
        }
        if (pastSixty != SIZE_MAX) {
            add(FindingCode::departuresPastSixty, at(pastSixty),
                {utf8(keyOf(read)), std::to_string(departures)});
        }
    }

    // An hour line of at most 60 minutes of up to 59, each perhaps with a closed note, apart
    // from which it holds ASCII alone: nothing in it an author did not mean.
    // Eight bytes at a time while they hold neither a "(" nor a byte of 0x80 or more, as most
    // lines do: a byte's flag is its top bit, set for a digit, for a digit after a digit, ...
    static bool plainHourLine(const char* text, size_t length) {
        constexpr uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
        size_t i = 0, digits = 0, minutes = 0;  // digits: of the run the last byte ended
        for (; i + 8 <= length; i += 8) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);
            const uint64_t open = w ^ (ones * '(');
            if ((w & tops) || ((open - ones) & ~open & tops)) break;
            // Bytes below 0x80 plus 0x80 - c have their top bit set from c on, and carry no
            // further.
            const uint64_t digit =
                (w + ones * (0x80 - '0')) & ~(w + ones * (0x80 - '9' - 1)) & tops;
            const uint64_t above5 = (w + ones * (0x80 - '6')) & digit;
            const uint64_t carry = digits > 0 ? 0x80 : 0;
            const uint64_t second = digit & ((digit << 8) | carry);
            const uint64_t third = second & ((second << 8) | (digits > 1 ? 0x80 : 0));
            if (third || (above5 & (second >> 8))) return false;
            if ((second & 0x80) && text[i - 1] > '5') return false;
            minutes += static_cast<size_t>(__builtin_popcountll(digit & ~((digit << 8) | carry)));
            digits = (digit >> 63) ? ((second >> 63) ? 2 : 1) : 0;
        }
        for (; i < length; ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                if (++digits > 2 || (digits == 2 && text[i - 1] > '5')) return false;
                minutes += digits == 1;
                continue;
            }
            digits = 0;
            if (c == '(') {
                const void* close = std::memchr(text + i, ')', length - i);
                if (!close) return false;
                i = static_cast<size_t>(static_cast<const char*>(close) - text);
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                return false;
            }
        }
        return minutes <= 60;
    }

    // Full-width digits, colons and brackets where the hour line needs ASCII.
    template <class Place>
    bool fullWidth(std::string_view v, size_t p, Place at) {
        if (p + 1 >= v.size()) return false;
        const unsigned char a = static_cast<unsigned char>(v[p]),
                            b = static_cast<unsigned char>(v[p + 1]);
        std::string ascii;
        if (a == 0x82 && b >= 0x4F && b <= 0x58) ascii = std::string(1, '0' + (b - 0x4F));
        if (a == 0x81 && b == 0x46) ascii = ":";
        if (a == 0x81 && b == 0x69) ascii = "(";
        if (a == 0x81 && b == 0x6A) ascii = ")";
        if (ascii.empty()) return false;
        add(FindingCode::fullWidthInHourLine, at(), {utf8(v.data() + p, 2), ascii});
        return true;
    }

    void valueFindings() {
        for (const ReadNote& read : recording.reads) {
            if (read.place.key == profileNotFound || !index.keys[read.place.key].hasValue) continue;
            if (read.kind == ReadKind::count) {
                countValue(read);
                continue;
            }
            const ProfileKey& key = index.keys[read.place.key];
            // Most values are short and unquoted: the answer is the value as written, with
            // nothing to say of its length; and an hour line of digits and blanks alone needs
            // no closer look.
            const char* text = index.text.data() + key.valueStart;
            const size_t length = key.valueLength;
            const bool quotes =
                length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0];
            if (length <= keptTextBytes && !quotes) {
                if (read.kind == ReadKind::hour && !plainHourLine(text, length))
                    hourValue(read, std::string_view(text, length));
                continue;
            }
            const std::string value = valueOf(read);
            valueLengths(read, value);
            if (read.kind == ReadKind::hour) hourValue(read, value);
        }
    }

    // Keys and sections that no look-up found.
    void unreadFindings() {
        const size_t sections = index.sections.size();
        std::vector<bool> sectionRead(sections, false), keyRead(index.keys.size(), false);
        std::vector<bool> routeSection(sections, false), stationSection(sections, false),
            hourSection(sections, false);
        std::map<std::pair<ProfileEntry, std::string>, uint32_t> counts;
        for (const ReadNote& read : recording.reads) {
            const ProfileEntry s = read.place.section;
            if (s == profileNotFound) continue;
            sectionRead[s] = true;
            if (read.place.key != profileNotFound) keyRead[read.place.key] = true;
            if (read.kind == ReadKind::hour) hourSection[s] = true;
            if (read.inRouteSection) routeSection[s] = true;
            if (read.role == ReadRole::stationMap) stationSection[s] = true;
            if (read.role == ReadRole::stationCount)
                counts[{s, keyStationCount}] = read.number & 0xFF;
            if (read.role == ReadRole::timetableCount)
                counts[{s, keyTimetableCount}] = read.number & 0xFF;
            if (read.role == ReadRole::guideCount) counts[{s, keyGuideCount}] = read.number & 0xFF;
        }
        for (ProfileEntry s = 0; s < sections; ++s) {
            const ProfileSection& sec = index.sections[s];
            if (!sec.findable && s != 0) {
                duplicateSection(s);
                continue;
            }
            for (ProfileEntry k = sec.firstKey; k < sec.firstKey + sec.keyCount; ++k) {
                const ProfileKey& key = index.keys[k];
                if (!key.hasValue) {
                    if (key.nameLength > 0 && index.text[key.nameStart] != ';')
                        add(FindingCode::lineWithoutEquals, keyPlace(k), {});
                    continue;
                }
                if (s == 0 && !sectionRead[s]) {
                    add(FindingCode::keyUnread, keyPlace(k),
                        {utf8(keyName(k)) + " (it stands before the first section)"});
                    continue;
                }
                if (!sectionRead[s] || keyRead[k]) continue;
                if (!key.findable) {
                    duplicateKey(s, k);
                    continue;
                }
                const std::string name = keyName(k);
                if (hourSection[s] && hourKey(k, name)) continue;
                if (routeSection[s] && numberedKey(k, name, routeNumberedKeys, s, counts)) continue;
                if (stationSection[s] && numberedKey(k, name, stationNumberedKeys, s, counts))
                    continue;
                // A key the reader looked for and did not find is the likeliest meant.
                std::string meant;
                bool meantMissing = false;
                for (const ReadNote& read : recording.reads) {
                    if (read.place.section != s ||
                        (meantMissing && read.place.key != profileNotFound))
                        continue;
                    const std::string asked = keyOf(read);
                    if (!oneEditApart(name, asked)) continue;
                    meant = asked;
                    meantMissing = read.place.key == profileNotFound;
                }
                if (!meant.empty()) {
                    add(FindingCode::keyMisspelt, keyPlace(k), {utf8(name), utf8(meant)});
                } else {
                    add(FindingCode::keyUnread, keyPlace(k), {utf8(name)});
                }
            }
            if (!sectionRead[s] && s != 0) {
                add(FindingCode::sectionUnread, sectionPlace(s), {utf8(sectionName(s))});
            }
        }
    }

    void duplicateSection(ProfileEntry s) {
        const std::string wanted = sectionName(s);
        for (ProfileEntry first = 1; first < s; ++first) {
            if (index.sections[first].findable && foldedEqual(sectionName(first), wanted)) {
                add(FindingCode::duplicateSection, sectionPlace(s),
                    {utf8(wanted), std::to_string(index.sections[first].at.line)});
                return;
            }
        }
    }

    void duplicateKey(ProfileEntry s, ProfileEntry k) {
        const ProfileSection& sec = index.sections[s];
        const std::string wanted = keyName(k);
        for (ProfileEntry first = sec.firstKey; first < k; ++first) {
            if (index.keys[first].findable && foldedEqual(keyName(first), wanted)) {
                add(FindingCode::duplicateKey, keyPlace(k),
                    {utf8(wanted), utf8(sectionName(s)),
                     std::to_string(index.keys[first].at.line)});
                return;
            }
        }
    }

    static bool foldedEqual(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size();) {
            const size_t n = characterLength(a.data(), i, a.size());
            for (size_t j = i; j < i + n; ++j) {
                char x = a[j], y = b[j];
                if (n == 1 && x >= 'A' && x <= 'Z') x += 'a' - 'A';
                if (n == 1 && y >= 'A' && y <= 'Z') y += 'a' - 'A';
                if (x != y) return false;
            }
            i += n;
        }
        return true;
    }

    // An hour key written otherwise than 01 to 24.
    bool hourKey(ProfileEntry k, const std::string& name) {
        // Full-width digits: ０ to ９ are 0x82 0x4F to 0x82 0x58.
        bool fullWidthDigits = !name.empty() && name.size() % 2 == 0;
        for (size_t i = 0; fullWidthDigits && i < name.size(); i += 2) {
            const unsigned char b = static_cast<unsigned char>(name[i + 1]);
            fullWidthDigits = static_cast<unsigned char>(name[i]) == 0x82 && b >= 0x4F && b <= 0x58;
        }
        if (fullWidthDigits) {
            add(FindingCode::fullWidthInHourLine, keyPlace(k),
                {utf8(name.substr(0, 2)),
                 std::string(1, static_cast<char>('0' + (name[1] - 0x4F)))});
            return true;
        }
        if (name.empty() || name.size() > 6 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        const long hour = std::stol(name);
        if (hour >= 1 && hour <= 24) {
            add(FindingCode::keyWithoutZeros, keyPlace(k), {utf8(name), "2", padded(hour, 2)});
        } else {
            add(FindingCode::hourOutOfRange, keyPlace(k), {utf8(name)});
        }
        return true;
    }

    template <size_t N>
    bool numberedKey(ProfileEntry k, const std::string& name, const NumberedKey (&keys)[N],
                     ProfileEntry s,
                     const std::map<std::pair<ProfileEntry, std::string>, uint32_t>& counts) {
        for (const NumberedKey& key : keys) {
            size_t digits = 0;
            const long number = numberIn(name, key, digits);
            if (number < 1) continue;
            if (static_cast<int>(digits) != key.width) {
                add(FindingCode::keyWithoutZeros, keyPlace(k),
                    {utf8(name), std::to_string(key.width),
                     utf8(key.prefix + padded(number, key.width) + key.suffix)});
                return true;
            }
            auto count = counts.find({s, key.countKey});
            const uint32_t n = count == counts.end() ? 0 : count->second;
            if (number > static_cast<long>(n)) {
                add(FindingCode::keyPastCount, keyPlace(k),
                    {utf8(name), utf8(key.countKey), std::to_string(n)});
                return true;
            }
        }
        return false;
    }

    // Lines the index leaves out: a "[" without its "]"; and text after a section's "]". Only
    // a line whose first character is a "[" can be one: each "[" is looked at, and a "[" after
    // blanks alone from a line break (bytes below 0x40, never half of a character) starts one.
    void skippedLines() {
        const char* text = index.text.data();
        const size_t size = index.text.size();
        ProfileEntry current = 0;
        for (const char* hit = static_cast<const char*>(std::memchr(text, '[', size)); hit;
             hit = static_cast<const char*>(
                 std::memchr(hit + 1, '[', size - static_cast<size_t>(hit + 1 - text)))) {
            const size_t start = static_cast<size_t>(hit - text);
            size_t before = start;
            while (before > 0 && isBlank(text[before - 1])) --before;
            if (before > 0 && text[before - 1] != '\n' && text[before - 1] != '\r') continue;
            size_t end = start;
            while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
            while (end > start && isBlank(text[end - 1])) --end;
            // The section this line starts, if any: its name lies within the line.
            while (current + 1 < index.sections.size() &&
                   index.sections[current + 1].nameStart <= end) {
                ++current;
            }
            size_t close = end;
            for (size_t p = start + 1; p < end; p += characterLength(text, p, end)) {
                if (text[p] == ']' && characterLength(text, p, end) == 1) close = p;
            }
            if (close == end) {
                add(FindingCode::sectionUnclosed, places().at(text, start),
                    {current == 0 ? std::string("no section (they come before the first one)")
                                  : "[" + utf8(sectionName(current)) + "]"});
                continue;
            }
            size_t after = close + 1;
            while (after < end && isBlank(text[after])) ++after;
            if (after < end) {
                add(FindingCode::textAfterSection, places().at(text, after),
                    {utf8(sectionName(current))});
            }
        }
    }

    static bool isBlank(char c) {
        return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x1A || c == 0x20;
    }
};

// The route's records as the export would write them, each by the look-up of its name.
void recordFindings(Checker& checker, const Route& route) {
    std::vector<size_t> stations, timetables, guides;
    size_t routeName = SIZE_MAX;
    const auto& reads = checker.recording.reads;
    for (size_t r = 0; r < reads.size(); ++r) {
        const ReadRole role = reads[r].role;
        if (role == ReadRole::routeName && routeName == SIZE_MAX) routeName = r;
        if (role == ReadRole::stationName) stations.push_back(r);
        if (role == ReadRole::timetableName) timetables.push_back(r);
        if (role == ReadRole::guideName) guides.push_back(r);
    }
    auto tell = [&](const char* kind, uint32_t size, const CountedString* name, size_t read) {
        if (size <= pdbLargestHandheldRecord) return;
        checker.addRow(FindingCode::recordTooLarge,
                       read == SIZE_MAX ? LinePlace{1, 1} : checker.readPlace(read),
                       {kind, quoted(std::string(countedText(name), countedLength(name))),
                        std::to_string(size)},
                       textRecordTooLargeRow);
    };
    tell("route", recordSize(route), route.name, routeName);
    size_t t = 0, g = 0;
    for (uint8_t s = 0; s < route.stationCount; ++s) {
        const Station& station = route.stations[s];
        tell("station", recordSize(station), station.name,
             s < stations.size() ? stations[s] : SIZE_MAX);
        for (uint8_t i = 0; i < station.timetableCount; ++i, ++t) {
            tell("timetable", recordSize(station.timetables[i]), station.timetables[i].name,
                 t < timetables.size() ? timetables[t] : SIZE_MAX);
        }
        for (uint8_t i = 0; i < station.guideCount; ++i, ++g) {
            tell("guide", recordSize(station.guides[i]), station.guides[i].name,
                 g < guides.size() ? guides[g] : SIZE_MAX);
        }
    }
}

// A file whose bytes are no code page 932 text but are read as such.
void encodingFindings(Checker& checker, std::string_view bytes) {
    const bool bom = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" ||
                     bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) return;
    const bool anyZero = std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
    const size_t zeros =
        anyZero ? static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0')) : 0;
    size_t oddZeros = 0;
    for (size_t i = 1; zeros > 0 && i < bytes.size(); i += 2) oddZeros += bytes[i] == '\0';
    if (bytes.size() >= 4 && zeros * 4 >= bytes.size()) {
        checker.add(FindingCode::notCp932, {1, 1},
                    {oddZeros * 2 >= zeros ? "UTF-16 (little-endian) without a byte-order mark"
                                           : "UTF-16 (big-endian) without a byte-order mark",
                     ""});
        return;
    }
    // UTF-8: every byte of 0x80 and more in a whole sequence, and some of them.
    size_t sequences = 0;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t n = c < 0x80                   ? 1
                         : (c >= 0xC2 && c <= 0xDF) ? 2
                         : (c >= 0xE0 && c <= 0xEF) ? 3
                         : (c >= 0xF0 && c <= 0xF4) ? 4
                                                    : 0;
        if (n == 0 || i + n > bytes.size()) return;
        for (size_t j = 1; j < n; ++j) {
            if ((static_cast<unsigned char>(bytes[i + j]) & 0xC0) != 0x80) return;
        }
        sequences += n > 1;
        i += n;
    }
    if (sequences == 0) return;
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
        example = ", so " + open + written + close + " reads as " + open +
                  utf8(index.text.data() + start, length) + close;
        exampleLine = line.line;
    };
    for (const ProfileSection& sec : index.sections) {
        if (sec.at.line != 0) consider(sec.nameStart, sec.nameLength, sec.at, true);
    }
    for (const ProfileKey& key : index.keys) consider(key.nameStart, key.nameLength, key.at, false);
    // The whole file is read otherwise than written: told at its start.
    checker.add(FindingCode::notCp932, {1, 1}, {"UTF-8 without a byte-order mark", example});
}

// Characters of a Unicode file that code page 932 lacks, each where it stands.
void lackingFindings(Checker& checker, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ProfileCodeUnits units;
    profileCodeUnits(data, bytes.size(), units);
    if (units.empty()) return;
    CoreString text;
    ProfileOffsets lacking;
    decodeProfileText(data, bytes.size(), text, lacking);
    std::string converted(units.size() * 2 + 1, '\0');
    std::vector<unsigned char> flags(units.size(), 0);
    utf16ToCp932(units.data(), units.size(), &converted[0], flags.data());
    // Each "?" in the text with the character it stands for; a character beyond U+FFFF is two
    // of them, of which the second is told with the first.
    struct Lacking {
        uint32_t code;
        bool second;
    };
    std::vector<Lacking> codes;
    for (size_t i = 0; i < units.size(); ++i) {
        if (!flags[i]) continue;
        uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && flags[i + 1] &&
            units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            codes.push_back({code, false});
            codes.push_back({code, true});
            ++i;
            continue;
        }
        codes.push_back({code, false});
    }
    const bool named = codes.size() == lacking.size();
    const ProfileIndex& index = checker.index;
    for (size_t k = 0; k < lacking.size(); ++k) {
        if (named && codes[k].second) continue;
        std::string character = "a character";
        if (named) {
            character.clear();
            const uint32_t code = codes[k].code;
            appendUtf8(character, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
        }
        std::string consequence;
        const uint32_t at = lacking[k];
        for (ProfileEntry s = 1; s < index.sections.size(); ++s) {
            const ProfileSection& sec = index.sections[s];
            if (at >= sec.nameStart && at < sec.nameStart + sec.nameLength)
                consequence = ", and the section it names is never found";
        }
        for (const ProfileKey& key : index.keys) {
            if (at >= key.nameStart && at < key.nameStart + key.nameLength)
                consequence = ", and the key it names is never found";
        }
        checker.add(FindingCode::noCp932Form, checker.places().at(index.text.data(), at),
                    {character, consequence});
    }
}

// A file's bytes, read into a block that nothing fills with zeros first.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// The whole file's bytes; false when it cannot be opened or read, as the import finds it.
bool readWhole(const char* path, FileBytes& bytes) {
    PlatformFile* file = fileOpenRead(path);
    if (!file) return false;
    uint64_t size = 0;
    bool ok = fileSize(file, &size) && size <= 0xFFFFFFFEu;
    uint32_t got = 0;
    if (ok) {
        // One byte at least, so that even an empty file's bytes lie somewhere.
        bytes.data.reset(new char[static_cast<size_t>(size) + 1]);
        bytes.size = static_cast<size_t>(size);
        ok = size == 0 ||
             (fileRead(file, bytes.data.get(), static_cast<uint32_t>(size), &got) && got == size);
    }
    fileClose(file);
    return ok;
}

void checkIndex(const char* path, const ProfileIndex& index, std::string_view bytes, CheckRun& run,
                std::vector<Finding>& out) {
    Recording recording{&index, {}, {}, {}};
    // About one look-up a line of a typical route file.
    recording.reads.reserve(index.keys.size() + 16);
    Checker checker(index, recording);

    const ProfileReads reads{recordString, recordInt, &recording};
    const ReportSink sink{recordRow, ignoreNotice, &recording};
    const ReportSink* previous = setReportSink(&sink);
    RouteFile file{path, nullptr, {}, &reads};
    Route* route = readRoute(file);
    setReportSink(previous);
    const bool imported = route != nullptr;
    // Released also when the findings run out of memory.
    struct Release {
        void operator()(Route* r) const { releaseRoute(r); }
    };
    const std::unique_ptr<Route, Release> owned(route);

    checker.findNamers();
    checker.rowFindings();
    if (!route) {
        const bool stopped = !recording.rows.empty() &&
                             startsWith(recording.rows.back().result, "\x92\x86\x8E~");  // 中止
        checker.addRow(FindingCode::notImported,
                       recording.reads.empty() ? LinePlace{1, 1}
                                               : checker.readPlace(recording.reads.size() - 1),
                       {stopped ? "this picture stops it" : "memory ran out"}, textFailure);
    } else {
        if (++run.routes > storeRoutes) {
            checker.addRow(FindingCode::tooManyRoutes,
                           recording.reads.empty() ? LinePlace{1, 1} : checker.readPlace(0),
                           {std::to_string(run.routes)}, textFailure);
        }
        recordFindings(checker, *route);
    }
    checker.sectionsNotFound();
    checker.valueFindings();
    // A reading that stopped leaves the rest of the file unread: that says nothing of it.
    if (imported) checker.unreadFindings();
    checker.skippedLines();
    encodingFindings(checker, bytes);
    lackingFindings(checker, bytes);
    out = std::move(checker.findings);
}

}  // namespace

FileFindings checkRouteFile(const char* path, const std::string& shown, CheckRun& run) {
    FileFindings result{shown, {}};
    FileBytes bytes;
    try {
        if (!readWhole(path, bytes)) {
            result.findings.push_back(
                makeFinding(FindingCode::cannotRead, 1, 1, {"it cannot be opened or read"}));
            result.findings.back().hasRow = true;
            result.findings.back().row = utf8(textFailure, std::strlen(textFailure));
            return result;
        }
        ProfileIndex index;
        buildProfileIndex(reinterpret_cast<const unsigned char*>(bytes.data.get()), bytes.size,
                          index);
        checkIndex(path, index, bytes.view(), run, result.findings);
    } catch (const std::bad_alloc&) {
        result.findings.clear();
        result.findings.push_back(makeFinding(FindingCode::cannotRead, 1, 1, {"memory ran out"}));
    }
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return result;
}
