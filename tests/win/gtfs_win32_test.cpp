// A feed's zip read through the Win32 file functions, and its route map drawn by the Windows
// builds to the very bytes the native build draws (tests/route_map_fixture.h).
#include <gtest/gtest.h>

#include "gtfs/route_map.h"
#include "gtfs/zip_archive.h"
#include "tests/route_map_fixture.h"
#include "tests/win/win_support.h"
#include "tests/zip_writer.h"

namespace {

std::string textOf(size_t size) {
    std::string text = "stop_id,stop_name,stop_lat,stop_lon\r\n";
    for (unsigned i = 0; text.size() < size; ++i) {
        text += std::to_string(i) + ",Station " + std::to_string(i * 7u) + ",35." +
                std::to_string(i * 13u) + ",139." + std::to_string(i * 29u) + "\r\n";
    }
    text.resize(size);
    return text;
}

}  // namespace

// Stored, deflated over several chunks, with a data descriptor and zip64 fields, and one whose
// CRC-32 is wrong: read as the native build reads them.
TEST(GtfsZipWin32, ReadsAFeedsZipThroughTheWin32Files) {
    TempFolder folder;
    const std::string stops = textOf(200000);
    ZippedFile damaged{"shapes.txt", "shape_id\r\n1\r\n", 8};
    damaged.crc = 1;
    const std::vector<ZippedFile> files = {
        {"agency.txt", "agency_id,agency_name\r\n1,Minato\r\n", 0},
        {"stops.txt", stops, 8},
        {"trips.txt", stops.substr(0, 70000), 8, true},
        {"routes.txt", "route_id\r\nR1\r\n", 8, false, true},
    };
    std::vector<ZippedFile> all = files;
    all.push_back(damaged);
    const std::string path = folder.path() + "\\feed.zip";
    writeFile(path, makeZip(all));

    std::string error;
    auto zip = zipOpen(path, error);
    ASSERT_TRUE(zip) << error;
    const std::vector<ZipEntry>& entries = zipEntries(*zip);
    ASSERT_EQ(entries.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        EXPECT_EQ(entries[i].name, all[i].name);
        std::string content;
        size_t largest = 0;
        const bool read = zipRead(
            *zip, entries[i], uint64_t{1} << 30,
            [&](const char* data, size_t size) {
                content.append(data, size);
                largest = std::max(largest, size);
                return true;
            },
            error);
        if (i < files.size()) {
            EXPECT_TRUE(read) << error;
            EXPECT_TRUE(content == all[i].data);
            EXPECT_LE(largest, zipChunkBytes);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, "entry's CRC-32 does not match");
        }
    }
    // The suite runs in the Japanese Wine: the file's failure in the user's language.
    EXPECT_FALSE(zipOpen(folder.path() + "\\missing.zip", error));
    EXPECT_EQ(error, "\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93");  // 開けません
}

// The same coordinates give the same picture on Linux and on both Windows builds.
TEST(GtfsZipWin32, DrawsTheRouteMapTheNativeBuildDraws) {
    const std::vector<uint8_t> bmp = drawRouteMap(fixtureLines(), fixtureStations(), fixtureMarked);
    EXPECT_EQ(bmp.size(), 14u + 40 + 8 + 20 * 160);
    EXPECT_EQ(crc32(0, bmp.data(), static_cast<uInt>(bmp.size())), fixtureMapCrc);
}
