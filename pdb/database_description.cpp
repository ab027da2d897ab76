#include "pdb/database_description.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "log/language.h"
#include "log/terminal_text.h"
#include "pdb/database_tree.h"
#include "pdb/pdb_format.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

// The lines of a description, and the pictures it lists.
struct Description {
    std::string* out;
    PictureListing* listing;  // null: pictures are only described
};

void line(Description& d, int depth, const std::string& text) {
    d.out->append(static_cast<size_t>(depth) * 2, ' ');
    d.out->append(text);
    d.out->push_back('\n');
}

// Text from the database as a line shows it: in UTF-8, its control characters shown, never
// obeyed by the terminal.
std::string shown(const char* text, size_t length) {
    return terminalText(utf8Text<std::string>(text, length));
}

std::string quoted(const TextRef& text) {
    return "\"" + shown(text.data, text.length) + "\"";
}

// "160x160, 3200 bytes", and with a listing the file of a picture with pixels.
std::string pictureText(Description& d, const StoredPicture& picture) {
    const std::string text = fillMessage(
        tr("{1}x{2}, {3} bytes"), {std::to_string(picture.width), std::to_string(picture.height),
                                   std::to_string(picture.size)});
    if (!d.listing || !picture.bits || picture.width == 0 || picture.height == 0) return text;
    // The tree refuses a picture whose size is not the one its width and height take.
    assert(picture.size == monoRowBytes(picture.width) * picture.height);
    d.listing->pictures.push_back(picture);
    return fillMessage(tr("{1}, file {2}"),
                       {text, d.listing->shownFolder + pictureFileName(picture)});
}

// The hours as the tree holds them (checked against the record when it was read): one line an
// hour, "07: 05 25(快速)".
void describeHours(Description& d, const TimetableNode& timetable, int depth) {
    const uint8_t* at = timetable.hours;
    for (uint8_t h = 0; h < timetable.hourCount; ++h) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:", unsigned{at[0]});
        std::string hour = text;
        const uint8_t entries = at[1];
        at += 2;
        for (uint8_t e = 0; e < entries; ++e) {
            std::snprintf(text, sizeof text, " %02u", unsigned{at[0]});
            hour += text;
            const bool noted = at[1] != 0;
            at += 2;
            if (!noted) continue;
            hour += "(" + shown(reinterpret_cast<const char*>(at + 1), at[0]) + ")";
            at += 1 + size_t{at[0]};
        }
        line(d, depth, hour);
    }
    assert(at == timetable.hours + timetable.hoursBytes);
}

void describeStation(Description& d, const StationNode& station) {
    line(d, 1,
         fillMessage(
             tr("station {1} {2}, map {3}"),
             {std::to_string(station.record), quoted(station.name), pictureText(d, station.map)}));
    for (const TimetableNode& timetable : station.timetables) {
        line(d, 2,
             fillMessage(tr("timetable {1} {2}"),
                         {std::to_string(timetable.record), quoted(timetable.name)}));
        describeHours(d, timetable, 3);
    }
    for (const GuideNode& guide : station.guides) {
        line(d, 2,
             fillMessage(tr("guide {1} {2}, picture {3}"),
                         {std::to_string(guide.record), quoted(guide.name),
                          pictureText(d, guide.picture)}));
        line(d, 3, fillMessage(tr("text {1}"), {quoted(guide.text)}));
    }
}

}  // namespace

std::string pictureFileName(const StoredPicture& picture) {
    char name[32];
    std::snprintf(name, sizeof name, "%04u-%s.png", unsigned{picture.record}, picture.kind);
    return name;
}

bool describeDatabase(const uint8_t* data, size_t size, std::string& out, std::string& error,
                      PictureListing* listing) {
    out.clear();
    error.clear();
    if (listing) listing->pictures.clear();
    DatabaseTree tree;
    if (!readDatabaseTree(data, size, tree, error)) return false;
    Description d{&out, listing};
    char name[pdbNameBytes + 1] = {};
    std::memcpy(name, data, pdbNameBytes);
    const unsigned records = unsigned{data[76]} << 8 | data[77];
    line(d, 0,
         fillMessage(tr("database \"{1}\", type Data, creator STVR, {2} records"),
                     {shown(name, std::strlen(name)), std::to_string(records)}));
    for (const RouteNode& route : tree.routes) {
        line(d, 0,
             fillMessage(
                 tr("route {1} {2}, map {3}"),
                 {std::to_string(route.record), quoted(route.name), pictureText(d, route.map)}));
        for (const StationNode& station : route.stations) describeStation(d, station);
    }
    return true;
}
