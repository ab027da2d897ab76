// `stavora check`: the reading, recorded. Every look-up the route reader makes, where it landed
// in the profile index, and every row the reader gives after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/check.h"
#include "log/report.h"
#include "profile/profile.h"
#include "profile/profile_index.h"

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
    const std::atomic<bool>* stop = nullptr;  // CheckRun::stop
    // When not null, every value read is also noted here.
    std::vector<ReadValue>* values = nullptr;
};

// Thrown where a check asked to stop notices it; the driver ends the check there.
struct CheckStopped {};
// Throws CheckStopped once `stop` (when given) is set.
inline void stopWhenAsked(const std::atomic<bool>* stop) {
    if (stop && stop->load(std::memory_order_relaxed)) throw CheckStopped{};
}

// The route reader's look-ups (import/route_reader.h: ProfileReads), answered from
// `context`'s index (a Recording) and noted in it.
void recordString(void* context, ProfileCursor& cursor, const char* section, const char* key,
                  char (&out)[profileBufferSize]);
uint32_t recordInt(void* context, ProfileCursor& cursor, const char* section, const char* key);
// The reader's rows (log/report.h: ReportSink), noted after the look-up they came in; its
// notices are left out.
void recordRow(void* context, const char* name, const char* operation, const char* result);
void ignoreNotice(void* context, const char* text, NoticeKind kind);
