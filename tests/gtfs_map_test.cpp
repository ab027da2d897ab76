// The route map of a feed's line: a picture the import takes as a route map without a word, with
// the line and the stations where the coordinates put them, the marked station set apart, and the
// same bytes on every platform.
#include <zlib.h>

#include <cmath>
#include <limits>

#include "gtfs/route_map.h"
#include "import/bmp.h"
#include "import/route_reader.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/route_map_fixture.h"
#include "tests/support.h"

namespace {

// The picture as the import reads it: one string of '#' and '.' per row, top first.
std::vector<std::string> pixelsOf(const std::vector<uint8_t>& bmp) {
    MonoImage* image = nullptr;
    EXPECT_EQ(decodeMonoBmp(bmp.data(), bmp.size(), &image), PictureResult::ok);
    std::vector<std::string> rows;
    if (!image) return rows;
    EXPECT_EQ(image->width, routeMapSide);
    EXPECT_EQ(image->height, routeMapSide);
    const size_t rowBytes = monoRowBytes(image->width);
    for (int y = 0; y < image->height; ++y) {
        std::string row;
        for (int x = 0; x < image->width; ++x) {
            const uint8_t byte = monoPixels(image)[y * rowBytes + x / 8];
            row += (byte >> (7 - x % 8)) & 1 ? '#' : '.';
        }
        rows.push_back(row);
    }
    zeroFree(image);
    return rows;
}

bool black(const std::vector<std::string>& rows, int x, int y) {
    return rows.at(static_cast<size_t>(y)).at(static_cast<size_t>(x)) == '#';
}

// Whether any pixel within `reach` of (x, y) is black.
bool blackNear(const std::vector<std::string>& rows, int x, int y, int reach) {
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < routeMapSide && py < routeMapSide &&
                black(rows, px, py)) {
                return true;
            }
        }
    }
    return false;
}

int blackCount(const std::vector<std::string>& rows) {
    int count = 0;
    for (const std::string& row : rows) {
        for (char c : row) count += c == '#';
    }
    return count;
}

class RouteMap : public ReportTest {};

}  // namespace

// The map becomes a route's map and a station's through the import, with no row but success.
TEST_F(RouteMap, IsAPictureTheImportTakesWithoutANotice) {
    TempFolder folder;
    const std::vector<uint8_t> bmp = drawRouteMap(fixtureLines(), fixtureStations(), fixtureMarked);
    folder.write("map.bmp", std::string(bmp.begin(), bmp.end()));
    const std::string path =
        folder.write("line.tdf", cp932("[路線]\r\n路線名=臨海線\r\n路線図=map.bmp\r\n駅数=1\r\n"
                                       "駅0001=港\r\n[港]\r\n駅図=map.bmp\r\n時刻表数=0\r\n"
                                       "周辺案内数=0\r\n"));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    EXPECT_EQ(reported(), (std::vector<std::string>{"notice: ｲﾝﾎﾟｰﾄが終了しました。",
                                                    "row: " + path + " | ｲﾝﾎﾟｰﾄ | 成功"}));
    ASSERT_EQ(registryCount(), 1);
    const MonoImage* map = routeAt(0)->map;
    ASSERT_EQ(map->width, routeMapSide);
    ASSERT_EQ(map->height, routeMapSide);
    EXPECT_EQ(map->size, monoRowBytes(routeMapSide) * routeMapSide);
}

// A straight east-west line with three stations: the line along the middle row from margin to
// margin, a dot at each station; the marked one ringed, which changes only the pixels around it.
TEST_F(RouteMap, DrawsTheLineAndTheStationsWhereTheyAre) {
    // 143 pixels between the margins: the middle station 71 pixels in.
    const std::vector<std::vector<MapPoint>> line = {{{35.0, 139.0}, {35.0, 139.143}}};
    const std::vector<MapPoint> stations = {{35.0, 139.0}, {35.0, 139.071}, {35.0, 139.143}};
    const std::vector<std::string> plain = pixelsOf(drawRouteMap(line, stations, -1));
    const std::vector<std::string> marked = pixelsOf(drawRouteMap(line, stations, 1));
    ASSERT_EQ(plain.size(), size_t(routeMapSide));
    ASSERT_EQ(marked.size(), size_t(routeMapSide));
    // The picture's middle row, margins of 8 pixels; the dots reach two pixels further.
    const int y = 79;
    for (int x = 0; x < routeMapSide; ++x) {
        EXPECT_EQ(black(plain, x, y), x >= 6 && x <= 153) << x;
    }
    EXPECT_EQ(plain[y - 4], std::string(routeMapSide, '.'));
    for (int x : {8, 79, 151}) {
        EXPECT_TRUE(black(plain, x, y - 2) && black(plain, x, y + 2)) << "a dot at " << x;
        EXPECT_FALSE(black(plain, x, y - 3) || black(plain, x, y + 3)) << "a small dot at " << x;
    }
    // The ring: five pixels out from the marked station, in every direction, and white between.
    for (const auto& d : std::vector<std::pair<int, int>>{{5, 0}, {-5, 0}, {0, 5}, {0, -5}}) {
        EXPECT_TRUE(black(marked, 79 + d.first, y + d.second));
        EXPECT_FALSE(black(plain, 79 + d.first, y + d.second) && d.second != 0);
    }
    EXPECT_FALSE(black(marked, 79 + 3, y)) << "the line stops short of the ring";
    EXPECT_TRUE(black(marked, 79, y)) << "the station's own dot";
    int changed = 0;
    for (int py = 0; py < routeMapSide; ++py) {
        for (int px = 0; px < routeMapSide; ++px) {
            if (black(plain, px, py) == black(marked, px, py)) continue;
            ++changed;
            EXPECT_LE(std::abs(px - 79) + std::abs(py - y), 12) << px << "," << py;
        }
    }
    EXPECT_GT(changed, 20);
}

// Longitude is scaled by the cosine of the latitude: at 60 degrees north a line one degree east
// and half a degree north is a diagonal from corner to corner, not a flat one.
TEST_F(RouteMap, KeepsTheAspectOfTheGround) {
    const std::vector<std::string> rows =
        pixelsOf(drawRouteMap({{{60.0, 10.0}, {60.5, 11.0}}}, {}, -1));
    ASSERT_EQ(rows.size(), size_t(routeMapSide));
    EXPECT_TRUE(blackNear(rows, 8, 151, 2)) << "south-west in the lower left";
    EXPECT_TRUE(blackNear(rows, 151, 8, 2)) << "north-east in the upper right";
    EXPECT_TRUE(blackNear(rows, 79, 79, 1)) << "through the middle";
    EXPECT_FALSE(blackNear(rows, 8, 79, 4));
    // Far south the same degree spans twice the width: a flat line, centred.
    const std::vector<std::string> flat =
        pixelsOf(drawRouteMap({{{0.5, 10.0}, {1.0, 11.0}}}, {}, -1));
    ASSERT_EQ(flat.size(), size_t(routeMapSide));
    EXPECT_TRUE(blackNear(flat, 8, 115, 2));
    EXPECT_TRUE(blackNear(flat, 151, 44, 2));
}

// Inputs with nothing to fit still give a picture the import reads: white, or a dot at the centre.
TEST_F(RouteMap, DegenerateInputsStillGiveAPicture) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<std::vector<MapPoint>> lines;
        std::vector<MapPoint> stations;
        int marked;
        int blackPixels;  // -1: some
        bool centreBlack;
    } cases[] = {
        {"nothing", {}, {}, -1, 0, false},
        {"stations without coordinates", {{{0, 0}, {0, 0}}}, {{0, 0}, {0, 0}}, 0, 0, false},
        {"out of range and NaN", {{{91, 10}, {nan, 10}}}, {{10, 181}, {10, nan}}, 1, 0, false},
        {"one station", {}, {{35.68, 139.76}}, -1, 21, true},
        {"one station, marked", {}, {{35.68, 139.76}}, 0, -1, true},
        {"all at one point",
         {{{35.68, 139.76}, {35.68, 139.76}}},
         {{35.68, 139.76}, {35.68, 139.76}},
         -1,
         21,
         true},
        {"marked past the stations", {}, {{35.68, 139.76}}, 5, 21, true},
        {"a line of one point", {{{35.68, 139.76}}}, {}, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> rows = pixelsOf(drawRouteMap(c.lines, c.stations, c.marked));
        ASSERT_EQ(rows.size(), size_t(routeMapSide));
        if (c.blackPixels >= 0) {
            EXPECT_EQ(blackCount(rows), c.blackPixels);
        } else {
            EXPECT_GT(blackCount(rows), 21);
        }
        EXPECT_EQ(black(rows, 79, 79), c.centreBlack);
    }
}

// The bytes the Windows suites check for the same input (tests/win/gtfs_win32_test.cpp).
TEST_F(RouteMap, GivesTheBytesEveryPlatformGives) {
    const std::vector<uint8_t> bmp = drawRouteMap(fixtureLines(), fixtureStations(), fixtureMarked);
    EXPECT_EQ(bmp.size(), 14u + 40 + 8 + 20 * 160);
    EXPECT_EQ(crc32(0, bmp.data(), static_cast<uInt>(bmp.size())), fixtureMapCrc);
}
