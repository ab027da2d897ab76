// Route files for timing `stavora check` against the size of its input (see check_inputs.h).
#include "bench/check_inputs.h"

#include <algorithm>
#include <cstdio>

#include "import/route_keys.h"

namespace {

constexpr char keyTimetablePrefix[] = "\x8E\x9E\x8D\x8F\x95\x5C";  // 時刻表

std::string format(const char* pattern, long a, long b = 0) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// The route's section naming `stations` stations, St0001 on.
std::string routeSection(int stations) {
    std::string out = std::string("[") + keyRouteSection + "]\r\n" + keyRouteName + "=Line\r\n" +
                      keyStationCount + "=" + std::to_string(stations) + "\r\n";
    for (int s = 1; s <= stations; ++s)
        out += format(keyStationNameFormat, s) + format("=St%04ld\r\n", s);
    return out;
}

// Stations and timetables for `timetables` timetables in all, at most 255 by 255.
void spread(size_t timetables, int& stations, int& perStation) {
    timetables = std::min<size_t>(std::max<size_t>(timetables, 1), 255 * 255);
    stations = static_cast<int>(std::min<size_t>(255, std::max<size_t>(1, timetables / 8)));
    perStation =
        static_cast<int>(std::min<size_t>(255, std::max<size_t>(1, timetables / stations)));
}

// Typical lines: every timetable with its own section of hour lines 05 to 23.
std::string typical(size_t bytes) {
    int stations = 0, perStation = 0;
    spread(bytes / 450, stations, perStation);
    std::string out = routeSection(stations);
    for (int s = 1; s <= stations; ++s) {
        out += format("[St%04ld]\r\n", s) + keyTimetableCount + "=" + std::to_string(perStation) +
               "\r\n";
        for (int t = 1; t <= perStation; ++t)
            out += format(keyTimetableNameFormat, t) + format("=St%04ldT%04ld\r\n", s, t);
        for (int t = 1; t <= perStation; ++t) {
            out += format("[St%04ldT%04ld]\r\n", s, t);
            for (int h = 5; h <= 23; ++h) out += format("%02ld=%02ld 15 25 35 45 55\r\n", h, h);
        }
    }
    return out;
}

// One edit from a timetable's key, of four kinds by `m`: a letter put after it, 表 changed to a
// letter, a digit changed to a letter (one edit from several timetables' keys), 刻 left out.
std::string misspeltKey(int t, int m) {
    const std::string digits = format("%04ld", t);
    const char letter = static_cast<char>('a' + m / 4);
    switch (m % 4) {
        case 0:
            return format(keyTimetableNameFormat, t) + letter;
        case 1:
            return std::string("\x8E\x9E\x8D\x8F") + letter + digits;  // 時刻
        case 2: {
            std::string changed = digits;
            changed[static_cast<size_t>(m / 4 % 4)] = letter;
            return std::string(keyTimetablePrefix) + changed;
        }
        default:
            return std::string("\x8E\x9E\x95\x5C") + digits;  // 時表
    }
}

// Every timetable names a section one letter short of the one written, beside each timetable's
// key stand keys one edit from it, and beside the station's keys some one edit from keys the
// import looks for and does not find.
std::string misspelt(size_t bytes) {
    const size_t timetables = std::min<size_t>(255 * 255, std::max<size_t>(1, bytes / 116));
    int stations = 0, perStation = 0;
    spread(timetables, stations, perStation);
    const size_t perTimetable = bytes / (static_cast<size_t>(stations) * perStation);
    const int misspellings = static_cast<int>(std::min<size_t>(
        26, std::max<size_t>(4, perTimetable > 60 ? (perTimetable - 60) / 14 : 0)));
    std::string out = routeSection(stations);
    for (int s = 1; s <= stations; ++s) {
        out += format("[St%04ld]\r\n", s) + keyTimetableCount + "=" + std::to_string(perStation) +
               "\r\n" + keyGuideCount + "x=0\r\n" + keyStationMap + "y=a.bmp\r\n";
        for (int t = 1; t <= perStation; ++t) {
            out += format(keyTimetableNameFormat, t) + format("=St%04ldT%04ld\r\n", s, t);
            for (int m = 0; m < misspellings; ++m) out += misspeltKey(t, m) + "=1\r\n";
        }
        for (int t = 1; t <= perStation; ++t)
            out += format("[St%04ldT%04ldx]\r\n", s, t) + "05=05 35\r\n06=06 36\r\n";
    }
    return out;
}

// Keys of the route's section each written twice (the second in capitals), then sections each
// written twice.
std::string duplicates(size_t bytes) {
    const long pairs = static_cast<long>(std::max<size_t>(1, bytes / 52));
    std::string out = routeSection(0);
    for (long k = 0; k < pairs; ++k) out += format("k%07ld=1\r\n", k);
    for (long k = 0; k < pairs; ++k) out += format("K%07ld=2\r\n", k);
    for (long s = 0; s < pairs; ++s) out += format("[d%07ld]\r\na=1\r\n", s);
    for (long s = 0; s < pairs; ++s) out += format("[D%07ld]\r\na=2\r\n", s);
    return out;
}

// UTF-8 with a byte-order mark: the station's name, and the keys' names and values, full of
// characters code page 932 lacks.
std::string emoji(size_t bytes) {
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600
    std::string line = "=";
    for (int i = 0; i < 32; ++i) line += face;
    line += "\r\n";
    const long keys = static_cast<long>(std::max<size_t>(1, bytes / (line.size() + 12)));
    std::string out = "\xEF\xBB\xBF[\xE8\xB7\xAF\xE7\xB7\x9A]\r\n";      // [路線]
    out += "\xE8\xB7\xAF\xE7\xB7\x9A\xE5\x90\x8D=Line" + face + "\r\n";  // 路線名
    out += "\xE9\xA7\x85\xE6\x95\xB0=1\r\n";                             // 駅数
    out +=
        "\xE9\xA7\x85"
        "0001=St" +
        face + "\r\n[St" + face + "]\r\n";  // 駅0001
    for (long k = 0; k < keys; ++k) out += format("k%06ld", k) + face + line;
    return out;
}

// UTF-16 (little-endian) with a byte-order mark: one key whose value is lone surrogates, all on
// one line.
std::string loneSurrogates(size_t bytes) {
    const std::u16string head = u"[路線]\r\n路線名=Line\r\n駅数=0\r\nnote=";
    std::u16string text = head;
    text.append(std::max<size_t>(1, bytes / 2), u'\xD800');
    text += u"\r\n";
    std::string out = "\xFF\xFE";
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// A misspelt station count leaves its station unread; the station's section names the next
// section, and that one the next, all unread: each follows from the one before, and all from
// the count.
std::string chained(size_t bytes) {
    const long sections = static_cast<long>(std::max<size_t>(1, bytes / 36));
    std::string out = std::string("[") + keyRouteSection + "]\r\n" + keyRouteName + "=Line\r\n" +
                      keyStationCount + "x=1\r\n" + format(keyStationNameFormat, 1) +
                      "=C0000000\r\n";
    for (long s = 0; s < sections; ++s)
        out += format("[C%07ld]\r\n", s) + format(keyTimetableNameFormat, 1) +
               format("=C%07ld\r\n", s + 1);
    return out;
}

}  // namespace

const CheckInputInfo checkInputKinds[6] = {
    {CheckInputKind::typical, "typical", typical},
    {CheckInputKind::misspelt, "misspelt", misspelt},
    {CheckInputKind::duplicates, "duplicates", duplicates},
    {CheckInputKind::emoji, "emoji", emoji},
    {CheckInputKind::loneSurrogates, "lone_surrogates", loneSurrogates},
    {CheckInputKind::chained, "chained", chained},
};

std::string checkInput(CheckInputKind kind, size_t bytes) {
    for (const CheckInputInfo& info : checkInputKinds) {
        if (info.kind == kind) return info.make(bytes);
    }
    return {};
}
