/*
 * Builds a route model from either an editor's UTF-8 text or a file's raw bytes, then answers
 * questions about places in it. The build goes one way: the bytes become a profile index, and
 * findItems walks that index from the route to its stations and on to their timetables and guides,
 * filling items, roles and sectionItem. Later queries only read the model, and their offsets are
 * positions in index.text. The checkpoints tie that text to the editor's, so they hold only while
 * both texts stay as they were at the build.
 */
#include "check/route_model.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "cp932/characters.h"
#include "import/route_keys.h"
#include "platform/text.h"
#include "profile/profile_names.h"
#include "text/cp932_text.h"
#include "text/utf8.h"

namespace {

// One character on in both texts from a place where one starts in both: a character beyond
// U+FFFF is the two "?" of its two units in code page 932, any other one character.
void stepCharacter(std::string_view utf8, std::string_view cp932, size_t& c, size_t& u) {
    const Utf8Character ch = decodeUtf8(utf8, u);
    c += ch.code >= 0x10000 ? 2 : characterLength(cp932.data(), c, cp932.size());
    u += ch.length;
}

// A checkpoint at the first character of each stretch of checkpointBytes of `cp932`, the
// conversion of `utf8`.
std::vector<RouteModel::Checkpoint> checkpointsOf(std::string_view utf8, std::string_view cp932) {
    // The pair at 0, 0 is there even for an empty text, so the searches in utf8Offset and
    // cp932Offset can step back one from upper_bound without leaving the vector.
    std::vector<RouteModel::Checkpoint> checkpoints(1, {0, 0});
    size_t c = 0, u = 0;
    while (u < utf8.size()) {
        // The distance is measured from the last checkpoint, not from multiples of
        // checkpointBytes. If a double-byte character starts at 63, the next checkpoint is at 65,
        // and the one after it at 129 or later.
        if (c >= checkpoints.back().cp932 + checkpointBytes)
            checkpoints.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(u)});
        stepCharacter(utf8, cp932, c, u);
    }
    // Both walks must end together; a difference here would mean that offsets past some character
    // are carried to the wrong place.
    assert(c == cp932.size());
    return checkpoints;
}

// The format must take exactly one unsigned; snprintf cuts a longer result to 63 characters.
std::string formatted(const char* format, unsigned number) {
    char key[64];
    std::snprintf(key, sizeof key, format, number);
    return key;
}

// Looks up `key` in `section` as the reader does: the section and key found.
ProfilePlace place(const ProfileIndex& index, const std::string& section, const std::string& key) {
    ProfileCursor cursor;
    return findProfilePlace(index, cursor, section.c_str(), key.c_str());
}

// A missing key and an empty value both give an empty string; a caller that must tell them apart
// looks at the entry itself.
std::string answerOf(const ProfileIndex& index, ProfileEntry k) {
    if (k == profileNotFound) return std::string();
    char out[profileBufferSize];
    const size_t length = profileStringAt(index, k, out, sizeof out);
    return std::string(out, length);
}

// Only the low byte of the number counts, so 256 reads as 0 and 257 as 1, and a loop up to it runs
// at most 255 times. A missing key counts as 0.
uint32_t countOf(const ProfileIndex& index, const std::string& section, const char* key) {
    const ProfileEntry k = place(index, section, key).key;
    return k == profileNotFound ? 0 : profileIntAt(index, k, 0) & 0xFF;
}

// Returns the item's position in model.items. Items are only appended, so that position stays good
// as the parent of later items and in sectionItem.
size_t addItem(RouteModel& model, ItemKind kind, unsigned number, ProfilePlace named,
               ProfileEntry section, size_t parent, ProfileEntry picture = profileNotFound) {
    model.items.push_back(
        {kind, number, named.key, answerOf(model.index, named.key), section, parent, picture});
    return model.items.size() - 1;
}

// The section a name reads, or profileNotFound.
ProfileEntry sectionNamed(const ProfileIndex& index, const std::string& name) {
    return place(index, name, std::string()).section;
}

// The test for profileNotFound must come first, as `s` indexes both vectors. When two stations
// name one section, both items carry it, but sectionItem keeps the first.
void setRole(RouteModel& model, ProfileEntry s, SectionRole role, size_t item) {
    if (s == profileNotFound || model.roles[s] != SectionRole::none) return;
    model.roles[s] = role;
    model.sectionItem[s] = item;
}

// The route's items, read in the import's order (import/route_reader.cpp).
void findItems(RouteModel& model) {
    const ProfileIndex& index = model.index;
    model.roles.assign(index.sections.size(), SectionRole::none);
    model.sectionItem.assign(index.sections.size(), SIZE_MAX);
    const ProfilePlace route = place(index, keyRouteSection, keyRouteName);
    const ProfileEntry routeSection = sectionNamed(index, keyRouteSection);
    // The route claims its section before any station is looked at, so a station that names the
    // same section can't take the role. The item is added while the arguments are evaluated, hence
    // even when there is no such section.
    setRole(model, routeSection, SectionRole::route,
            addItem(model, ItemKind::route, 0, route, routeSection, SIZE_MAX,
                    place(index, keyRouteSection, keyRouteMap).key));
    const uint32_t stations = countOf(index, keyRouteSection, keyStationCount);
    // A number within the count whose name key is missing still gets an item, with nameKey
    // profileNotFound and an empty name, so items follow the count and not the keys written.
    for (unsigned i = 1; i <= stations; ++i) {
        const ProfilePlace named =
            place(index, keyRouteSection, formatted(keyStationNameFormat, i));
        const std::string name = answerOf(index, named.key);
        const ProfileEntry s = sectionNamed(index, name);
        const size_t station = addItem(model, ItemKind::station, i, named, s, SIZE_MAX,
                                       place(index, name, keyStationMap).key);
        setRole(model, s, SectionRole::station, station);
        const uint32_t timetables = countOf(index, name, keyTimetableCount);
        for (unsigned t = 1; t <= timetables; ++t) {
            const ProfilePlace tn = place(index, name, formatted(keyTimetableNameFormat, t));
            const ProfileEntry ts = sectionNamed(index, answerOf(index, tn.key));
            setRole(model, ts, SectionRole::timetable,
                    addItem(model, ItemKind::timetable, t, tn, ts, station));
        }
        const uint32_t guides = countOf(index, name, keyGuideCount);
        // Guides have no section of their own: they get the station's `s`, and no role is set for
        // them.
        for (unsigned g = 1; g <= guides; ++g) {
            addItem(model, ItemKind::guide, g, place(index, name, formatted(keyGuideNameFormat, g)),
                    s, station, place(index, name, formatted(keyGuidePictureFormat, g)).key);
        }
    }
}

bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

std::string cp932ToUtf8Text(const std::string& cp932) {
    return utf8Text<std::string>(cp932.data(), cp932.size());
}

// `text` must not be null: it is dereferenced at once. The model shares its ownership, so the
// editor's text lives as long as the model needs it for offsets.
void buildRouteModel(std::shared_ptr<const std::string> text, RouteModel& model) {
    model = RouteModel();
    model.utf8 = std::move(text);
    const std::string& utf8 = *model.utf8;
    const Cp932Text converted = utf8ToCp932(utf8);
    const std::string& cp932 = converted.bytes;
    const size_t lacking = converted.lacking.size();
    model.checkpoints = checkpointsOf(utf8, cp932);
    // A text with characters code page 932 lacks is read as a saved file of it is, as UTF-8 with
    // its mark: each such character a "?" that the index knows for one, so that no section or
    // key whose name holds it is found. Its decoded text is the conversion's, byte for byte.
    if (lacking > 0) {
        const std::string marked = "\xEF\xBB\xBF" + utf8;
        buildProfileIndex(reinterpret_cast<const unsigned char*>(marked.data()), marked.size(),
                          model.index);
        // The checkpoints were measured on the conversion, so an index whose text has another
        // length can't be used with them. It is dropped, and the empty text sends the build to the
        // plain conversion below.
        if (model.index.text.size() != cp932.size()) model.index = ProfileIndex();
    }
    if (lacking == 0 || model.index.text.empty())
        buildProfileIndex(reinterpret_cast<const unsigned char*>(cp932.data()), cp932.size(),
                          model.index);
    // Folding keeps every character's length; only a byte-order mark's look-alike at the start
    // could change the text's, and then the offsets are clamped to its end.
    findItems(model);
}

// utf8 stays null and there are no checkpoints, which makes utf8Offset and cp932Offset return
// their argument unchanged.
void buildRouteModelOfBytes(const unsigned char* data, size_t size, RouteModel& model) {
    model = RouteModel();
    buildProfileIndex(data, size, model.index);
    findItems(model);
}

namespace {

std::string_view indexText(const RouteModel& model) {
    return std::string_view(model.index.text.data(), model.index.text.size());
}

}  // namespace

// Rounds down to the start of a character. In "aあb", あ takes bytes 1 to 2 in code page 932 and 1
// to 3 in UTF-8: offset 2 gives 1, and offset 3, the "b", gives 4.
size_t utf8Offset(const RouteModel& model, size_t cp932) {
    if (!model.utf8) return cp932;
    const auto& points = model.checkpoints;
    cp932 = std::min(cp932, model.index.text.size());
    // The last checkpoint at or before the offset; the walk from there crosses about one stretch
    // at most, however long the text is.
    const auto from =
        std::upper_bound(points.begin(), points.end(), cp932,
                         [](size_t at, const RouteModel::Checkpoint& p) { return at < p.cp932; }) -
        1;
    size_t c = from->cp932, u = from->utf8;
    while (c < cp932 && u < model.utf8->size()) {
        size_t nextC = c, nextU = u;
        stepCharacter(*model.utf8, indexText(model), nextC, nextU);
        if (nextC > cp932) break;  // inside a character: its start
        c = nextC;
        u = nextU;
    }
    return u;
}

// Rounds up where utf8Offset rounds down: in "aあb", UTF-8 offset 2 lies inside あ, so the walk
// steps past it and gives 3, the "b". Converting an offset there and back can therefore move it.
size_t cp932Offset(const RouteModel& model, size_t utf8) {
    if (!model.utf8) return utf8;
    const auto& points = model.checkpoints;
    utf8 = std::min(utf8, model.utf8->size());
    const auto from =
        std::upper_bound(points.begin(), points.end(), utf8,
                         [](size_t at, const RouteModel::Checkpoint& p) { return at < p.utf8; }) -
        1;
    size_t c = from->cp932, u = from->utf8;
    // The first character that starts at `utf8` or after it.
    while (u < utf8 && c < model.index.text.size())
        stepCharacter(*model.utf8, indexText(model), c, u);
    return std::min(c, model.index.text.size());
}

// `k` must be a real entry: profileNotFound is not tested here, nor in the other functions that
// index keys or sections directly.
TextRange keyNameRange(const RouteModel& model, ProfileEntry k) {
    const ProfileKey& key = model.index.keys[k];
    return {key.nameStart, key.nameStart + key.nameLength};
}

TextRange valueRange(const RouteModel& model, ProfileEntry k) {
    const ProfileKey& key = model.index.keys[k];
    return {key.valueStart, key.valueStart + key.valueLength};
}

TextRange answerRange(const RouteModel& model, ProfileEntry k) {
    const TextRange value = valueRange(model, k);
    const std::string answer = keyAnswer(model, k);
    const char* text = model.index.text.data();
    size_t start = value.start;
    // Only a matching pair is skipped, and a lone quote has no partner. For "abc" in double quotes
    // at 10 to 15, start becomes 11 and the three-byte answer ends at 14.
    if (value.end - value.start >= 2 && (text[start] == '"' || text[start] == '\'') &&
        text[value.end - 1] == text[start]) {
        ++start;
    }
    return {start, std::min(start + answer.size(), value.end)};
}

TextRange sectionNameRange(const RouteModel& model, ProfileEntry s) {
    const ProfileSection& section = model.index.sections[s];
    return {section.nameStart, section.nameStart + section.nameLength};
}

// An offset on a line break belongs to the line it ends, but one between a CR and its LF gives an
// empty range, as both count as breaks.
TextRange lineAt(const RouteModel& model, size_t offset) {
    const std::string_view text(model.index.text.data(), model.index.text.size());
    offset = std::min(offset, text.size());
    size_t start = offset, end = offset;
    while (start > 0 && !isBreak(text[start - 1])) --start;
    while (end < text.size() && !isBreak(text[end])) ++end;
    return {start, end};
}

TextRange sectionRange(const RouteModel& model, ProfileEntry s) {
    const ProfileIndex& index = model.index;
    const ProfileSection& section = index.sections[s];
    // Moves past anything before the "[" on the header line, and stops at the name if there is
    // none.
    size_t start = lineAt(model, section.nameStart).start;
    while (start < section.nameStart && index.text[start] != '[') ++start;
    size_t end = lineAt(model, section.nameStart).end;
    if (section.keyCount > 0) {
        // Keys lie in the order of the text, so the last one ends the section; lines after it that
        // are no keys are left out.
        end = std::max(
            end, lineAt(model, index.keys[section.firstKey + section.keyCount - 1].nameStart).end);
    }
    return {start, end};
}

ProfileEntry keyAt(const RouteModel& model, size_t offset) {
    const auto& keys = model.index.keys;
    const TextRange line = lineAt(model, offset);
    // Keys lie in the order of the text.
    auto after =
        std::upper_bound(keys.begin(), keys.end(), line.end,
                         [](size_t at, const ProfileKey& key) { return at < key.nameStart; });
    if (after == keys.begin()) return profileNotFound;
    const ProfileEntry k = static_cast<ProfileEntry>(after - keys.begin() - 1);
    const ProfileKey& key = keys[k];
    if (key.nameStart < line.start) return profileNotFound;
    return k;
}

ProfileEntry sectionHeaderAt(const RouteModel& model, size_t offset) {
    // On a header line sectionAt gives that line's section; on a later line the section's name
    // lies before line.start, so the test below fails.
    const ProfileEntry s = sectionAt(model, offset);
    if (s == 0) return profileNotFound;
    const TextRange line = lineAt(model, offset);
    const size_t name = model.index.sections[s].nameStart;
    return name >= line.start && name <= line.end ? s : profileNotFound;
}

ProfileEntry sectionAt(const RouteModel& model, size_t offset) {
    const auto& sections = model.index.sections;
    const TextRange line = lineAt(model, offset);
    // Runs from the last section down to 1 and leaves 0 as the answer when none fits. Comparing
    // with the line's end puts an offset before the "[" in the section that the header opens.
    for (ProfileEntry s = static_cast<ProfileEntry>(sections.size()); s-- > 1;) {
        if (sections[s].nameStart <= line.end) return s;
    }
    return 0;
}

size_t itemNamedBy(const RouteModel& model, ProfileEntry k) {
    // Items without a name key hold profileNotFound too, so without this test the first of them
    // would match.
    if (k == profileNotFound) return SIZE_MAX;
    for (size_t i = 0; i < model.items.size(); ++i) {
        if (model.items[i].nameKey == k) return i;
    }
    return SIZE_MAX;
}

std::string keyName(const RouteModel& model, ProfileEntry k) {
    const ProfileKey& key = model.index.keys[k];
    return std::string(model.index.text.data() + key.nameStart, key.nameLength);
}

std::string sectionName(const RouteModel& model, ProfileEntry s) {
    const ProfileSection& section = model.index.sections[s];
    return std::string(model.index.text.data() + section.nameStart, section.nameLength);
}

// Goes through answerOf, so unlike keyName it takes profileNotFound and answers with an empty
// string.
std::string keyAnswer(const RouteModel& model, ProfileEntry k) {
    return answerOf(model.index, k);
}
