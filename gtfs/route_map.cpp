#include "gtfs/route_map.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "extract/bmp_file.h"
#include "pdb/database_description.h"
#include "store/route.h"

// Every coordinate becomes an integer in the first step, by a scaling that is exact in any
// floating-point precision (a power of two), so that the x87 unit of a 32-bit Windows build and
// the SSE unit of a 64-bit one give the same pixels: all that follows is integer arithmetic.

namespace {

constexpr int side = routeMapSide;
constexpr int margin = 8;                          // room for the marked station's ring at the edge
constexpr int64_t reach = side - 1 - 2 * margin;   // pixels from the first drawn one to the last
constexpr double unitsPerDegree = 16777216.0;      // 2^24: a unit is about 7 mm
constexpr int64_t one = 65536;                     // 1.0 in the cosine's fixed point
constexpr int64_t radiansPerDegreeQ32 = 74961321;  // pi / 180 * 2^32, rounded

struct Fixed {
    int64_t lat, lon;  // in units of 2^-24 degree
};

// False for a point without coordinates (0, 0) or outside the globe's ranges (NaN too).
bool toFixed(const MapPoint& p, Fixed& out) {
    if (!(p.lat >= -90.0 && p.lat <= 90.0 && p.lon >= -180.0 && p.lon <= 180.0)) return false;
    if (p.lat == 0.0 && p.lon == 0.0) return false;
    out.lat = static_cast<int64_t>(std::floor(p.lat * unitsPerDegree));
    out.lon = static_cast<int64_t>(std::floor(p.lon * unitsPerDegree));
    return true;
}

// cos(latitude) in the fixed point `one`, for a latitude in units: the Taylor series to x^8 in
// integers (within 3e-5 up to the poles), never below 1.
int64_t cosineOf(int64_t latitude) {
    const int64_t degrees = latitude < 0 ? -latitude : latitude;
    const int64_t x = degrees * radiansPerDegreeQ32 / (int64_t{1} << 40);  // radians, fixed point
    const int64_t x2 = x * x / one;
    int64_t t = one;
    for (int64_t divisor : {56, 30, 12, 2}) t = one - x2 * t / one / divisor;
    return std::max<int64_t>(t, 1);
}

struct Canvas {
    uint8_t bits[side * side / 8] = {};  // rows of 20 bytes, top first; a set bit is black

    void set(int x, int y, bool black) {
        if (x < 0 || y < 0 || x >= side || y >= side) return;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        uint8_t& byte = bits[y * (side / 8) + x / 8];
        byte = black ? byte | bit : byte & static_cast<uint8_t>(~bit);
    }
};

struct Pixel {
    int x, y;
};

// Bresenham's line, both ends included.
void drawLine(Canvas& canvas, Pixel a, Pixel b) {
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        canvas.set(a.x, a.y, true);
        if (a.x == b.x && a.y == b.y) return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            a.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            a.y += sy;
        }
    }
}

// Pixels at a squared distance from `centre` within [from, to] made black or white.
void drawBand(Canvas& canvas, Pixel centre, int from, int to, bool black) {
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const int d2 = dx * dx + dy * dy;
            if (d2 >= from && d2 <= to) canvas.set(centre.x + dx, centre.y + dy, black);
        }
    }
}

// A station's dot: a disc of radius 2.
void drawStation(Canvas& canvas, Pixel at) {
    drawBand(canvas, at, 0, 5, true);
}

// The marked station: its dot inside a ring of radius 5 on a white ground, so that it stands
// out from the line running through it.
void drawMarked(Canvas& canvas, Pixel at) {
    drawBand(canvas, at, 0, 34, false);
    drawBand(canvas, at, 20, 34, true);
    drawStation(canvas, at);
}

// Places points in the picture: the box around them scaled alike in both directions (longitude
// by the cosine of the box's middle latitude) to fit within the margins, and centred.
struct Projection {
    int64_t minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    int64_t cosine = one;
    int64_t span = 0;  // the larger side of the box, in latitude units
    int64_t offsetX = 0, offsetY = 0;
    bool any = false;

    void include(const Fixed& p) {
        if (!any) {
            minLat = maxLat = p.lat;
            minLon = maxLon = p.lon;
            any = true;
            return;
        }
        minLat = std::min(minLat, p.lat);
        maxLat = std::max(maxLat, p.lat);
        minLon = std::min(minLon, p.lon);
        maxLon = std::max(maxLon, p.lon);
    }

    int64_t eastOf(int64_t lon) const { return (lon - minLon) * cosine / one; }

    // Rounded to the nearest pixel, halves up.
    int64_t scaled(int64_t units) const { return (units * reach + span / 2) / span; }

    void fit() {
        cosine = cosineOf(minLat + (maxLat - minLat) / 2);
        const int64_t width = eastOf(maxLon), height = maxLat - minLat;
        span = std::max(width, height);
        if (span == 0) return;
        offsetX = (reach - scaled(width)) / 2;
        offsetY = (reach - scaled(height)) / 2;
    }

    Pixel place(const Fixed& p) const {
        if (span == 0)
            return Pixel{margin + static_cast<int>(reach / 2),
                         margin + static_cast<int>(reach / 2)};
        return Pixel{margin + static_cast<int>(offsetX + scaled(eastOf(p.lon))),
                     margin + static_cast<int>(offsetY + scaled(maxLat - p.lat))};
    }
};

}  // namespace

std::vector<uint8_t> drawRouteMap(const std::vector<std::vector<MapPoint>>& lines,
                                  const std::vector<MapPoint>& stations, int marked) {
    Projection projection;
    Fixed fixed;
    for (const std::vector<MapPoint>& line : lines) {
        for (const MapPoint& point : line) {
            if (toFixed(point, fixed)) projection.include(fixed);
        }
    }
    for (const MapPoint& point : stations) {
        if (toFixed(point, fixed)) projection.include(fixed);
    }
    projection.fit();

    Canvas canvas;
    for (const std::vector<MapPoint>& line : lines) {
        bool started = false;
        Pixel last{0, 0};
        for (const MapPoint& point : line) {
            if (!toFixed(point, fixed)) continue;  // joined over: its neighbours meet
            const Pixel at = projection.place(fixed);
            if (started) drawLine(canvas, last, at);
            last = at;
            started = true;
        }
    }
    for (size_t i = 0; i < stations.size(); ++i) {
        if (static_cast<int64_t>(i) != marked && toFixed(stations[i], fixed)) {
            drawStation(canvas, projection.place(fixed));
        }
    }
    if (marked >= 0 && static_cast<size_t>(marked) < stations.size() &&
        toFixed(stations[static_cast<size_t>(marked)], fixed)) {
        drawMarked(canvas, projection.place(fixed));
    }

    assert(monoRowBytes(side) == side / 8);  // rows of whole 16-bit words, nothing between
    const StoredPicture picture{0, "route", side, side, sizeof canvas.bits, canvas.bits};
    std::string bmp;
    monoBmpFile(picture, bmp);
    return std::vector<uint8_t>(bmp.begin(), bmp.end());
}
