// The reading recorded: the look-ups of the route reader answered from the index and noted.
#include "check/recording.h"

#include <cstring>

#include "import/route_keys.h"

namespace {

// The length test has to come first: with a suffix longer than the text, `text + n - m` would
// point before its start.
bool endsWith(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

// A text shorter than the prefix needs no length test: its terminator already differs from the
// prefix's byte there, and strncmp stops.
bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Spelled as code page 932 bytes because keys are compared byte by byte. The second byte of 表 is
// 0x5C, the ASCII backslash, hence its escape.
constexpr char timetablePrefix[] = "\x8E\x9E\x8D\x8F\x95\x5C";      // 時刻表
constexpr char guidePrefix[] = "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0";  // 周辺案内
constexpr char guideNameSuffix[] = "\x88\xC4\x93\xE0\x96\xBC";      // 案内名
// The second byte of 図 is 0x7D, which is `}` itself; being no hex digit, it also ends the escape
// before it.
constexpr char guidePictureSuffix[] = "\x88\xC4\x93\xE0\x90}";      // 案内図

// What a string look-up is for, by the key the reader asks: the hours are two digits, pictures
// are the maps and the guides' pictures.
ReadKind stringKind(const char* key) {
    // Tested left to right, so a shorter key fails at its terminator and nothing past it is read.
    // "07" is an hour; "7" and "007" are not.
    if (key[0] >= '0' && key[0] <= '9' && key[1] >= '0' && key[1] <= '9' && key[2] == '\0')
        return ReadKind::hour;
    if (std::strcmp(key, keyRouteMap) == 0 || std::strcmp(key, keyStationMap) == 0 ||
        endsWith(key, guidePictureSuffix)) {
        return ReadKind::picture;
    }
    return ReadKind::text;
}

// The role comes from the key as asked, found or not. The order matters: hours and counts are
// settled first, so the tests below see only texts and pictures.
ReadRole roleOf(ReadKind kind, bool inRoute, const char* key) {
    if (kind == ReadKind::hour) return ReadRole::other;
    if (kind == ReadKind::count) {
        if (std::strcmp(key, keyStationCount) == 0) return ReadRole::stationCount;
        if (std::strcmp(key, keyTimetableCount) == 0) return ReadRole::timetableCount;
        if (std::strcmp(key, keyGuideCount) == 0) return ReadRole::guideCount;
        return ReadRole::other;
    }
    if (inRoute && std::strcmp(key, keyRouteName) == 0) return ReadRole::routeName;
    // The station map's key starts with 駅 too, but stringKind makes it a picture, so the test for
    // text keeps it from passing as a station's name.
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
    // The index has no name to give for a key it lacks, so the asked names are copied now. Their
    // position is taken before the push, while the size is still the new element's.
    if (place.key == profileNotFound) {
        recording.reads.back().names = static_cast<uint32_t>(recording.names.size());
        recording.names.push_back({section, key});
    }
    // Only the pointers are kept, for recordRow to copy should a row follow.
    recording.section = section;
    recording.key = key;
}

// The value read noted whole, when the values are asked for.
void noteValue(Recording& recording, char kind, const char* section, const char* key,
               ProfileEntry found, std::string value) {
    if (!recording.values) return;
    uint32_t start = 0, end = 0;
    // The range runs from the key's name to the end of its value, end excluded: a name at 40 with
    // a value of 3 bytes at 45 gives 40 to 48. Without a value it ends with the name; for a key
    // not found it stays 0 to 0.
    if (found != profileNotFound) {
        const ProfileKey& k = recording.index->keys[found];
        start = k.nameStart;
        end = k.hasValue ? k.valueStart + k.valueLength : k.nameStart + k.nameLength;
    }
    recording.values->push_back(
        {kind, section, key, std::move(value), found != profileNotFound, start, end});
}

}  // namespace

void recordString(void* context, ProfileCursor& cursor, const char* section, const char* key,
                  char (&out)[profileBufferSize]) {
    Recording& recording = *static_cast<Recording*>(context);
    // The route reader ends on what it throws (import/route_reader.h: readRoute), the driver then.
    stopWhenAsked(recording.stop);
    const ProfilePlace place = findProfilePlace(*recording.index, cursor, section, key);
    const size_t length = profileStringAt(*recording.index, place.key, out, sizeof out);
    note(recording, stringKind(key), section, key, place, 0);
    noteValue(recording, 's', section, key, place.key, std::string(out, length));
}

uint32_t recordInt(void* context, ProfileCursor& cursor, const char* section, const char* key) {
    Recording& recording = *static_cast<Recording*>(context);
    stopWhenAsked(recording.stop);
    const ProfilePlace place = findProfilePlace(*recording.index, cursor, section, key);
    // The number noted is the one the reader gets, kept whole; rowFindings shows only its low
    // byte, so 258 is told as 2.
    const uint32_t number = profileIntAt(*recording.index, place.key, 0);
    note(recording, ReadKind::count, section, key, place, number);
    noteValue(recording, 'i', section, key, place.key, std::to_string(number));
    return number;
}

void recordRow(void* context, const char* name, const char*, const char* result) {
    Recording& recording = *static_cast<Recording*>(context);
    // A look-up that found its key has no names yet; they are copied while the pointers still
    // hold. A second row after the same look-up finds them set and adds none.
    if (!recording.reads.empty() && recording.reads.back().names == noNames) {
        recording.reads.back().names = static_cast<uint32_t>(recording.names.size());
        recording.names.push_back({recording.section, recording.key});
    }
    recording.rows.push_back(
        {recording.reads.empty() ? 0 : recording.reads.size() - 1, name, result});
}

void ignoreNotice(void*, const char*, NoticeKind) {}
