/*
 * Builds a synthetic route bundle from a shape and a seed: CP932 route text grows in one string
 * while the pictures it names are drawn and written one by one through `Output`. The text lists
 * the stations first, then gives a section for each station, then one for each timetable, and
 * these are linked only by name, so a name has to be spelled the same where it is listed and where
 * it heads a section. Totals are gathered in the caller's `RouteBundle` along the way, whether or
 * not files are written. Content varies only through the arguments, so a second call with the same
 * ones describes files written earlier.
 */
#include "bench/route_bundle.h"

#include <cstdio>
#include <vector>

#include "tests/bmp_writer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

// Words of the generated files, in code page 932 (UTF-8 in the comments). Each literal ends
// where a following digit or letter could otherwise extend its last escape.
const std::string wordRouteSection = "\x98\x48\x90\xFC";                        // 路線
const std::string wordRouteName = "\x98\x48\x90\xFC\x96\xBC";                   // 路線名
const std::string wordRouteMap = "\x98\x48\x90\xFC\x90\x7D";                    // 路線図
const std::string wordStationCount = "\x89\x77\x90\x94";                        // 駅数
const std::string wordStation = "\x89\x77";                                     // 駅
const std::string wordStationMap = "\x89\x77\x90\x7D";                          // 駅図
const std::string wordTimetableCount = "\x8E\x9E\x8D\x8F\x95\x5C\x90\x94";      // 時刻表数
const std::string wordTimetable = "\x8E\x9E\x8D\x8F\x95\x5C";                   // 時刻表
const std::string wordGuideCount = "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0\x90\x94";  // 周辺案内数
const std::string wordGuide = "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0";               // 周辺案内
const std::string wordGuideName = "\x88\xC4\x93\xE0\x96\xBC";                   // 案内名
const std::string wordGuidePicture = "\x88\xC4\x93\xE0\x90\x7D";                // 案内図
const std::string wordGuideText = "\x88\xC4\x93\xE0\x95\xB6";                   // 案内文
const std::string wordBench = "\x83\x78\x83\x93\x83\x60";                       // ベンチ
const std::string wordLine = "\x90\xFC";                                        // 線
const std::string wordDirections[] = {
    "\x95\xBD\x93\xFA\x8F\xE3\x82\xE8",  // 平日上り
    "\x95\xBD\x93\xFA\x89\xBA\x82\xE8",  // 平日下り
    "\x8B\x78\x93\xFA\x8F\xE3\x82\xE8",  // 休日上り
    "\x8B\x78\x93\xFA\x89\xBA\x82\xE8",  // 休日下り
};
const std::string wordRapid = "\x89\xF5\x91\xAC";                       // 快速
const std::string wordStartsHere = "\x93\x96\x89\x77\x8E\x6E\x94\xAD";  // 当駅始発
const std::string wordPlaces[] = {
    "\x8C\xF6\x89\x80",          // 公園
    "\x8E\x73\x8F\xEA",          // 市場
    "\x8F\xA4\x93\x58\x8A\x58",  // 商店街
};
// 改札を出て右手。駅前の広場から続く通り。徒歩
const std::string wordGuideTextStart =
    "\x89\xFC\x8E\x44\x82\xF0\x8F\x6F\x82\xC4\x89\x45\x8E\xE8\x81\x42"
    "\x89\x77\x91\x4F\x82\xCC\x8D\x4C\x8F\xEA\x82\xA9\x82\xE7\x91\xB1\x82\xAD\x92\xCA\x82\xE8"
    "\x81\x42\x93\x6B\x95\xE0";
const std::string wordMinutes = "\x95\xAA\x81\x42";                                  // 分。
const std::string wordMorning = "\x92\xA9";                                          // 朝
const std::string wordOpensAt = "\x8E\x9E\x82\xA9\x82\xE7\x89\x63\x8B\xC6\x81\x42";  // 時から営業。

const char crlf[] = "\r\n";

// A small deterministic generator, the same on every platform.
struct Random {
    // Must not be zero: the shifts and xors in next() turn 0 into 0 for ever, while a non-zero
    // state never reaches it.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // `n` must be at least 1, as it is the divisor.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Mixes three numbers into one start state, with unsigned wrap-around intended. The first four
// outputs are thrown away so that neighbouring inputs have drifted apart before any is used.
Random seeded(uint32_t a, uint32_t b, uint32_t c) {
    Random r{(a * 2654435761u) ^ (b * 40503u + 0x9E3779B9u) ^ (c * 97u + 12345u)};
    if (r.state == 0) r.state = 1;
    for (int i = 0; i < 4; ++i) r.next();
    return r;
}

// Zero-padded to at least `width` digits and never cut: 7 with width 3 gives "007", 255 with width
// 1 gives "255". The buffer holds widths up to 15.
std::string number(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*u", width, value);
    return text;
}

// A bottom-up one-bit BMP with the 40-byte header and the palette [black, white]: a street grid
// with blocks, a frame and a diagonal, varied by `seed`.
std::string monoBmp(int side, uint32_t seed) {
    const uint32_t stride = bmpRowBytes(static_cast<uint32_t>(side));
    std::string pixels;
    pixels.reserve(stride * static_cast<uint32_t>(side));
    // The seed acts only through this remainder, so one side length has at most seven different
    // pictures; seeds 1 and 8 draw the same one.
    const int shift = static_cast<int>(seed % 7);
    // The last row goes first, as BmpRows::bottomUp announces to oneBitBmp.
    for (int y = side - 1; y >= 0; --y) {
        // Colour 0 is black in this palette, so a row starts all black and only white pixels need
        // a bit set; the padding stays zero.
        std::string row(stride, '\0');
        for (int x = 0; x < side; ++x) {
            bool black = x == 0 || y == 0 || x == side - 1 || y == side - 1 ||
                         (x + shift) % 24 < 2 || (y + shift) % 24 < 2 || x == y ||
                         (((x + shift) / 12 + (y / 12)) % 3 == 0 && x % 12 > 3 && y % 12 > 3);
            // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            if (!black) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        pixels += row;
    }
    return oneBitBmp(static_cast<uint32_t>(side), static_cast<uint32_t>(side), BmpRows::bottomUp,
                     BmpPalette::blackFirst, pixels);
}

// One hour line: about `departures` minutes in increasing order, some of them with a note.
std::string hourLine(Random& random, int departures, uint32_t* entries) {
    // below(3) - 1 is -1, 0 or 1, so 10 departures become 9, 10 or 11.
    int count = departures + static_cast<int>(random.below(3)) - 1;
    if (count < 1) count = 1;
    // More than 60 would make two departures share a minute.
    if (count > 60) count = 60;
    std::string line;
    for (int k = 0; k < count; ++k) {
        int spacing = 60 / count;
        // The hour is cut into `count` slots and one minute drawn in each. A slot starts at least
        // `spacing` after the one before, so minutes strictly increase. With count 9, spacing is
        // 6: k = 1 draws from 6 to 11, k = 2 from 13 to 18.
        int minute = k * 60 / count + static_cast<int>(random.below(spacing > 1 ? spacing : 1));
        if (minute > 59) minute = 59;
        if (k) line += ' ';
        line += number(static_cast<unsigned>(minute), 2);
        // Drawn for every departure, noted or not. Any added, dropped or reordered draw changes
        // the rest of the timetable. On average 3 in 12 get the first note and 1 in 12 the second.
        uint32_t note = random.below(12);
        if (note < 3) line += "(" + wordRapid + ")";
        if (note == 3) line += "(" + wordStartsHere + ")";
    }
    *entries += static_cast<uint32_t>(count);
    return line;
}

struct Output {
    std::string folder;
    char separator;
    bool writeFiles;
    // Borrowed from the caller; picture() adds to its totals.
    RouteBundle* bundle;
    // Once false it stays false, and write() then skips every later file.
    bool ok;

    std::string path(const std::string& name) const { return folder + separator + name; }

    void write(const std::string& name, const std::string& bytes) {
        if (!writeFiles || !ok) return;
        std::FILE* file = std::fopen(path(name).c_str(), "wb");
        ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first.
        // The file is closed after a short write too.
        if (file && std::fclose(file) != 0) ok = false;
    }

    void picture(const std::string& name, int side, uint32_t seed) {
        // Drawn even when nothing is written, because the totals need its size.
        std::string bytes = monoBmp(side, seed);
        bundle->pictureBytes += bytes.size();
        ++bundle->pictureCount;
        write(name, bytes);
    }
};

void line(std::string& out, const std::string& key, const std::string& value) {
    out += key;
    out += '=';
    out += value;
    out += crlf;
}

}  // namespace

BundleShape typicalShape() {
    // Gives 30 * 4 = 120 timetables with 120 * 24 = 2880 hour lines, and 1 + 30 + 30 * 3 = 121
    // pictures.
    return BundleShape{30, 4, 10, 3, 160};
}

BundleShape shapeWithStations(int stations) {
    BundleShape shape = typicalShape();
    shape.stations = stations;
    return shape;
}

bool writeRouteBundle(const std::string& folder, char separator, const std::string& stem,
                      const BundleShape& shape, uint32_t seed, bool writeFiles,
                      RouteBundle* bundle) {
    *bundle = RouteBundle{};
    // The totals in `bundle` have to be zero by now, since they are built up with ++ and +=.
    Output output{folder, separator, writeFiles, bundle, true};
    bundle->routeFile = output.path(stem + ".tdf");

    const std::string lineName = wordBench + number(seed, 1) + wordLine;
    std::string text;
    // Only an estimate to spare reallocations; the text may outgrow it.
    text.reserve(static_cast<size_t>(shape.stations) * 8192 + 4096);
    text += "[" + wordRouteSection + "]" + crlf;
    line(text, wordRouteName, lineName);
    const std::string routeMap = stem + "-route.bmp";
    output.picture(routeMap, shape.pictureSide, seed);
    line(text, wordRouteMap, routeMap);
    line(text, wordStationCount, number(static_cast<unsigned>(shape.stations), 1));
    // Kept because both later passes use these names again, as section headings and as the start
    // of timetable names.
    std::vector<std::string> stationNames;
    for (int s = 1; s <= shape.stations; ++s) {
        stationNames.push_back(lineName + number(static_cast<unsigned>(s), 3) + wordStation);
        line(text, wordStation + number(static_cast<unsigned>(s), 4), stationNames.back());
    }
    text += crlf;

    for (int s = 1; s <= shape.stations; ++s) {
        const std::string& station = stationNames[static_cast<size_t>(s - 1)];
        const std::string pictureStem = stem + "-s" + number(static_cast<unsigned>(s), 3);
        text += "[" + station + "]" + crlf;
        output.picture(pictureStem + ".bmp", shape.pictureSide, seed + static_cast<uint32_t>(s));
        line(text, wordStationMap, pictureStem + ".bmp");
        line(text, wordTimetableCount,
             number(static_cast<unsigned>(shape.timetablesPerStation), 1));
        for (int t = 1; t <= shape.timetablesPerStation; ++t) {
            // Directions repeat after four, so from the fifth on the number keeps names apart: t =
            // 5 takes the first direction plus "5". The timetable pass below builds its headings
            // by the same rule, and the two must change together.
            std::string name = station + wordDirections[(t - 1) % 4];
            if (t > 4) name += number(static_cast<unsigned>(t), 1);
            line(text, wordTimetable + number(static_cast<unsigned>(t), 4), name);
        }
        line(text, wordGuideCount, number(static_cast<unsigned>(shape.guidesPerStation), 1));
        for (int g = 1; g <= shape.guidesPerStation; ++g) {
            const std::string key = wordGuide + number(static_cast<unsigned>(g), 4);
            const std::string picture =
                pictureStem + "-g" + number(static_cast<unsigned>(g), 1) + ".bmp";
            output.picture(picture, shape.pictureSide,
                           seed * 31u + static_cast<uint32_t>(s * 7 + g));
            line(text, key + wordGuideName, station + wordPlaces[(g - 1) % 3]);
            line(text, key + wordGuidePicture, picture);
            // Varies the text a little by guide: g = 1 gives 5 minutes and opening at 8, g = 3
            // gives 11 minutes and 10.
            line(text, key + wordGuideText,
                 wordGuideTextStart + number(static_cast<unsigned>(g * 3 % 10 + 2), 1) +
                     wordMinutes + wordMorning + number(static_cast<unsigned>(7 + g), 1) +
                     wordOpensAt);
        }
        text += crlf;
        bundle->guides += static_cast<uint32_t>(shape.guidesPerStation);
    }

    for (int s = 1; s <= shape.stations; ++s) {
        const std::string& station = stationNames[static_cast<size_t>(s - 1)];
        for (int t = 1; t <= shape.timetablesPerStation; ++t) {
            std::string name = station + wordDirections[(t - 1) % 4];
            if (t > 4) name += number(static_cast<unsigned>(t), 1);
            text += "[" + name + "]" + crlf;
            // A fresh generator for each timetable makes its lines independent of how many
            // stations or timetables the shape has. The 24 hours share it, so they must be
            // produced in order.
            Random random = seeded(seed, static_cast<uint32_t>(s), static_cast<uint32_t>(t));
            for (unsigned h = 1; h <= 24; ++h) {
                line(text, number(h, 2),
                     hourLine(random, shape.departuresPerHour, &bundle->entries));
            }
            text += crlf;
            bundle->hourSlots += 24;
        }
        bundle->timetables += static_cast<uint32_t>(shape.timetablesPerStation);
    }
    bundle->stations = static_cast<uint32_t>(shape.stations);
    bundle->routeFileBytes = text.size();
    // Comes last, so the route file is written only if every picture was. Without `writeFiles`
    // nothing can fail and the result is true.
    output.write(stem + ".tdf", text);
    return output.ok;
}

bool makeFolder(const std::string& path) {
#ifdef _WIN32
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    // Creation also fails when the folder is already there, which counts as success; a plain file
    // of that name does not.
    DWORD attributes = GetFileAttributesA(path.c_str());
    // The invalid value has all bits set, the directory bit among them, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    // Makes only the last folder of the path; its parent must exist.
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}
