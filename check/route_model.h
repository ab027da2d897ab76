// What the route reader sees in an editor's text of a route file: the text brought to code page
// 932 as a saved file would be, the profile index the import reads it through, and the route's
// stations, timetables and guides found as the import finds them, each with the key that names
// it and the section it reads. Offsets are the index's (code page 932 bytes); utf8Offset and
// cp932Offset carry them to the editor's UTF-8 text and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "profile/profile_index.h"

enum class ItemKind : uint8_t { route, station, timetable, guide };

struct RouteItem {
    ItemKind kind;
    unsigned number;       // its place from 1 among its station's (the route: 0)
    ProfileEntry nameKey;  // the key that names it (the route's 路線名), or profileNotFound
    std::string name;      // code page 932, as the look-up answers it
    // The section it reads: the route's and a station's or timetable's own; a guide's is its
    // station's. profileNotFound when there is none.
    ProfileEntry section;
    size_t parent;  // the station of a timetable or guide; SIZE_MAX for the others
    // The key of its picture (路線図, 駅図, 周辺案内NNNN案内図), or profileNotFound.
    ProfileEntry picture;
};

// Which of the route's sections a section is, as the import reads it (the first role wins).
enum class SectionRole : uint8_t { none, route, station, timetable };

struct RouteModel {
    ProfileIndex index;
    // The editor's text the model is of (null for a model of a file's bytes), and places where
    // a character starts in both texts, one in every stretch of checkpointBytes of index.text:
    // an offset is carried across from the one before it, a character at a time.
    std::shared_ptr<const std::string> utf8;
    struct Checkpoint {
        uint32_t cp932, utf8;
    };
    std::vector<Checkpoint> checkpoints;
    std::vector<RouteItem> items;    // the route first, then each station followed by its own
    std::vector<SectionRole> roles;  // per section of the index
    // Each section's item (the first to read it), or SIZE_MAX.
    std::vector<size_t> sectionItem;
};

// The model of the editor's UTF-8 text: each character converted as a saved file would be (one
// without a code page 932 form becomes "?"). Throws std::bad_alloc when memory runs out.
void buildRouteModel(std::shared_ptr<const std::string> utf8, RouteModel& model);
// The model of a route file's bytes as they stand (for `stavora check --fix`).
void buildRouteModelOfBytes(const unsigned char* data, size_t size, RouteModel& model);

// How far apart the checkpoints between the two texts are, in bytes of index.text.
constexpr size_t checkpointBytes = 64;

std::string cp932ToUtf8Text(const std::string& cp932);

// Offsets between the index's text and the editor's.
size_t utf8Offset(const RouteModel& model, size_t cp932);
size_t cp932Offset(const RouteModel& model, size_t utf8);

// Byte ranges of the index's text.
struct TextRange {
    size_t start, end;
};
TextRange keyNameRange(const RouteModel& model, ProfileEntry k);
TextRange valueRange(const RouteModel& model, ProfileEntry k);
// The part of a value the look-up answers: without its matching quotes, cut as the look-up cuts.
TextRange answerRange(const RouteModel& model, ProfileEntry k);
TextRange sectionNameRange(const RouteModel& model, ProfileEntry s);
// From the section's "[" to the end of its last line (its keys).
TextRange sectionRange(const RouteModel& model, ProfileEntry s);
// The whole line `offset` is on, without its line break.
TextRange lineAt(const RouteModel& model, size_t offset);

// The key whose line holds `offset` (its name, its value or the blanks around them), or
// profileNotFound; the section whose header line holds it.
ProfileEntry keyAt(const RouteModel& model, size_t offset);
ProfileEntry sectionHeaderAt(const RouteModel& model, size_t offset);
// The section `offset` lies in (its header or its keys); 0 before the first header.
ProfileEntry sectionAt(const RouteModel& model, size_t offset);

// The item a key names, or SIZE_MAX.
size_t itemNamedBy(const RouteModel& model, ProfileEntry k);

std::string keyName(const RouteModel& model, ProfileEntry k);
std::string sectionName(const RouteModel& model, ProfileEntry s);
// The look-up's answer for key `k` (code page 932).
std::string keyAnswer(const RouteModel& model, ProfileEntry k);
