// The feed's zip reader over real zip files in a temporary folder: written by Python's zipfile
// (an independent writer) and by the tests' own writer, whose zips Python checks too; then
// damaged, cut short, inflating past what they declare.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "gtfs/zip_archive.h"
#include "platform/memory.h"
#include "tests/seams/fault_switches.h"
#include "tests/support.h"
#include "tests/zip_writer.h"

namespace {

// Every entry's bytes, in the order of the directory, with the largest chunk the sink was given.
struct ReadBack {
    std::vector<std::string> names, contents;
    std::vector<uint16_t> flags;
    size_t largestChunk = 0;
};

ReadBack readAll(const std::string& path) {
    ReadBack back;
    std::string error;
    auto zip = zipOpen(path, error);
    EXPECT_TRUE(zip) << error;
    if (!zip) return back;
    for (const ZipEntry& entry : zipEntries(*zip)) {
        std::string content;
        const bool read = zipRead(
            *zip, entry, uint64_t{1} << 30,
            [&](const char* data, size_t size) {
                content.append(data, size);
                back.largestChunk = std::max(back.largestChunk, size);
                return true;
            },
            error);
        EXPECT_TRUE(read) << entry.name << ": " << error;
        back.names.push_back(entry.name);
        back.contents.push_back(content);
        back.flags.push_back(entry.flags);
    }
    return back;
}

// Text of `size` bytes that deflate does not shrink to nothing: numbered CSV lines.
std::string csvText(size_t size) {
    std::string text = "stop_id,stop_name,stop_lat,stop_lon\n";
    for (unsigned i = 0; text.size() < size; ++i) {
        text += std::to_string(i * 7919u % 100003u) + ",駅" + std::to_string(i) + ",35." +
                std::to_string(i * 31u % 1000000u) + ",139." + std::to_string(i * 17u) + "\n";
    }
    text.resize(size);
    return text;
}

// What `python3 -m zipfile -t` says of the zip at `path`: true when it reads every entry's data
// with the right CRC.
bool pythonAccepts(const std::string& path) {
    const std::string command = "/usr/bin/python3 -m zipfile -t '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The deflated form of `megabytes` MiB of zero bytes, and their CRC-32: one MiB deflated with a
// full flush (so that its bytes need nothing before them), repeated, then the final empty block.
std::string deflatedZeros(unsigned megabytes, uint32_t& crc) {
    const std::string zeros(size_t{1} << 20, '\0');
    z_stream z;
    std::memset(&z, 0, sizeof z);
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string block(deflateBound(&z, static_cast<uLong>(zeros.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(&block[0]);
    z.avail_out = static_cast<uInt>(block.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    block.resize(block.size() - z.avail_out);
    char last[16];
    z.next_out = reinterpret_cast<Bytef*>(last);
    z.avail_out = sizeof last;
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const std::string end(last, sizeof last - z.avail_out);
    deflateEnd(&z);
    const uLong one =
        crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong sum = crc32(0, Z_NULL, 0);
    std::string out;
    for (unsigned i = 0; i < megabytes; ++i) {
        out += block;
        sum = crc32_combine(sum, one, static_cast<z_off_t>(zeros.size()));
    }
    crc = static_cast<uint32_t>(sum);
    return out + end;
}

// Bytes the C heap holds now (glibc's count; under ASan its allocator is another, and this stays
// 0, so the bound below holds trivially there).
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

// Zips of another program: stored, deflated over many chunks, empty, in folders; written to a
// pipe, so with data descriptors (bit 3); and with zip64 local headers.
TEST(ZipRead, ReadsTheZipsPythonWrites) {
    TempFolder folder;
    const std::string big = csvText(300000);
    folder.write("big.txt", big);
    const std::string script =
        "import sys, zipfile\n"
        "def fill(z):\n"
        "    z.write(sys.argv[1], 'stops.txt', zipfile.ZIP_DEFLATED)\n"
        "    z.writestr(zipfile.ZipInfo('agency.txt'), 'agency_id,agency_name\\n1,港\\n')\n"
        "    z.writestr(zipfile.ZipInfo('empty.txt'), '')\n"
        "    z.writestr('feed/routes.txt', 'route_id\\nR1\\n', zipfile.ZIP_DEFLATED)\n"
        "    with z.open('trips.txt', 'w', force_zip64=True) as f: f.write(b'trip_id\\nT1\\n')\n"
        "    z.close()\n"
        "fill(zipfile.ZipFile(sys.argv[2], 'w'))\n"
        "fill(zipfile.ZipFile(sys.stdout.buffer, 'w'))\n";
    folder.write("write.py", script);
    const std::string command = "cd '" + folder.path +
                                "' && /usr/bin/python3 write.py big.txt seekable.zip | cat "
                                ">piped.zip";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::vector<std::string> names = {"stops.txt", "agency.txt", "empty.txt",
                                            "feed/routes.txt", "trips.txt"};
    const std::vector<std::string> contents = {big, "agency_id,agency_name\n1,港\n", "",
                                               "route_id\nR1\n", "trip_id\nT1\n"};
    for (const char* zip : {"seekable.zip", "piped.zip"}) {
        SCOPED_TRACE(zip);
        const ReadBack back = readAll(folder.file(zip));
        EXPECT_EQ(back.names, names);
        EXPECT_EQ(back.contents, contents);
        EXPECT_LE(back.largestChunk, zipChunkBytes);
        if (std::string(zip) == "piped.zip" && !back.flags.empty()) {
            EXPECT_TRUE(back.flags[0] & 0x0008) << "written to a pipe: a data descriptor";
        }
    }
}

// The tests' own writer: each kind of entry alone and all in one zip, every zip also one that
// Python reads with the right CRCs (so that the writer is right).
TEST(ZipRead, ReadsStoredDeflatedDescriptorAndZip64Entries) {
    const std::string text = csvText(150000);
    const std::vector<ZippedFile> kinds = {
        {"stored.txt", text, 0},
        {"deflated.txt", text, 8},
        {"descriptor.txt", text, 8, true},
        {"stored-descriptor.txt", "abc", 0, true},
        {"zip64.txt", text, 8, false, true},
        {"zip64-descriptor.txt", text, 8, true, true},
        {"empty.txt", "", 8},
        {"empty-stored.txt", "", 0},
    };
    TempFolder folder;
    std::vector<std::vector<ZippedFile>> zips;
    for (const ZippedFile& kind : kinds) zips.push_back({kind});
    zips.push_back(kinds);
    for (size_t i = 0; i < zips.size(); ++i) {
        const std::string path = folder.write(std::to_string(i) + ".zip", makeZip(zips[i]));
        SCOPED_TRACE(zips[i].size() == 1 ? zips[i][0].name : "all in one");
        ASSERT_TRUE(pythonAccepts(path));
        const ReadBack back = readAll(path);
        ASSERT_EQ(back.contents.size(), zips[i].size());
        for (size_t k = 0; k < zips[i].size(); ++k) {
            EXPECT_EQ(back.names[k], zips[i][k].name);
            EXPECT_TRUE(back.contents[k] == zips[i][k].data) << zips[i][k].name;
        }
    }
    // The zip64 values are the ones read, not the 32-bit fields that point to them.
    std::string error;
    auto zip = zipOpen(folder.file("4.zip"), error);
    ASSERT_TRUE(zip) << error;
    ASSERT_EQ(zipEntries(*zip).size(), 1u);
    EXPECT_EQ(zipEntries(*zip)[0].size, text.size());
    EXPECT_EQ(zipEntries(*zip)[0].headerOffset, 0u);
}

// What is no zip, or whose directory is cut or damaged, is refused when opened, naming why.
TEST(ZipOpen, RefusesWhatIsNoReadableZip) {
    const std::string good = makeZip({{"a.txt", "alpha", 8}, {"b.txt", "beta", 0}});
    const size_t end = good.size() - 22;  // the end record
    const size_t central = good.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    std::string manyEntries = good;
    manyEntries[end + 8] = manyEntries[end + 10] = 3;  // three entries in the room of two
    std::string badCentral = good;
    badCentral[central + 1] = 'X';
    std::string offDisk = good;
    offDisk[end + 4] = 1;
    std::string huge = good;
    huge[end + 8] = huge[end + 10] = '\xFF';
    huge[end + 9] = huge[end + 11] = '\xFF';  // 65535 entries in a few bytes
    std::string zip64Cut = makeZip({{"a.txt", "alpha", 8, false, true}});
    const size_t locator = zip64Cut.size() - 22 - 20;
    zip64Cut[locator + 15] = '\x7F';  // the zip64 end record "after" the locator
    std::string zip64Many = makeZip({{"a.txt", "alpha", 8, false, true}});
    const size_t record = zip64Many.size() - 22 - 20 - 56;
    zip64Many[record + 24 + 4] = zip64Many[record + 32 + 4] = 1;  // 2^32 + 1 entries
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"an empty file", "", "not a zip file"},
        {"text", "stop_id,stop_name\n1,港\n", "not a zip file"},
        {"a zip cut before its end record", good.substr(0, good.size() - 1), "not a zip file"},
        {"a directory with a byte cut out",
         good.substr(0, central + 10) + good.substr(central + 11),
         "central directory is truncated"},
        {"more entries than the directory holds", manyEntries, "central directory is truncated"},
        {"65535 entries in a few bytes", huge, "central directory is truncated"},
        {"a directory entry without its signature", badCentral, "central directory is damaged"},
        {"one disk of several", offDisk, "spans several disks"},
        {"4 billion entries", zip64Many, "has more than 65536 entries"},
        {"a zip64 locator pointing past itself", zip64Cut, "zip64 end record is truncated"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto zip = zipOpen(folder.write("feed.zip", c.bytes), error);
        EXPECT_FALSE(zip);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::string error;
    EXPECT_FALSE(zipOpen(folder.file("missing.zip"), error));
    EXPECT_EQ(error, "cannot be opened");
    ASSERT_EQ(mkdir(folder.file("folder.zip").c_str(), 0700), 0);
    EXPECT_FALSE(zipOpen(folder.file("folder.zip"), error));
    EXPECT_EQ(error, "cannot be opened");
    // A comment after the end record, as long as one can be, is stepped over.
    std::string commented = good;
    commented[end + 20] = commented[end + 21] = '\xFF';
    commented += std::string(0xFFFF, 'P');
    EXPECT_EQ(readAll(folder.write("commented.zip", commented)).contents,
              (std::vector<std::string>{"alpha", "beta"}));
}

// Entries whose data is cut, damaged, or not what the directory declares are refused when read.
TEST(ZipRead, RefusesEntriesThatAreNotWhatTheyDeclare) {
    const std::string text = csvText(200000);
    const std::string deflated = rawDeflate(text);
    ZippedFile cut{"cut.txt", text, 8};
    cut.payload = deflated.substr(0, deflated.size() / 2);
    ZippedFile badCrc{"crc.txt", text, 8};
    badCrc.crc = crcOf(text) ^ 1;
    ZippedFile storedCrc{"stored-crc.txt", text, 0};
    storedCrc.crc = crcOf(text) ^ 0x80000000u;
    ZippedFile shorter{"short.txt", text, 8};
    shorter.size = text.size() + 1;
    ZippedFile longer{"long.txt", text, 8};
    longer.size = text.size() - 1;
    ZippedFile garbage{"garbage.txt", text, 8};
    garbage.payload = std::string(1000, '\xFF');
    ZippedFile bzip2{"bzip2.txt", text, 12};
    ZippedFile encrypted{"secret.txt", text, 0};
    encrypted.flags = 1;
    ZippedFile storedSizes{"stored.txt", text, 0};
    storedSizes.size = text.size() + 5;
    const struct {
        ZippedFile file;
        const char* error;
    } cases[] = {
        {cut, "entry is truncated"},
        {badCrc, "entry's CRC-32 does not match"},
        {storedCrc, "entry's CRC-32 does not match"},
        {shorter, "entry's size does not match"},
        {longer, "entry is larger than its declared size"},
        {garbage, "entry's compressed data is damaged"},
        {bzip2, "entry uses compression method 12, which is not read"},
        {encrypted, "entry is encrypted, which is not read"},
        {storedSizes, "entry's sizes do not match"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.name);
        std::string error;
        auto zip = zipOpen(folder.write("feed.zip", makeZip({c.file})), error);
        ASSERT_TRUE(zip) << error;
        uint64_t given = 0;
        EXPECT_FALSE(zipRead(
            *zip, zipEntries(*zip)[0], uint64_t{1} << 30,
            [&](const char*, size_t size) {
                given += size;
                return true;
            },
            error));
        EXPECT_EQ(error, c.error);
        EXPECT_LE(given, text.size());
    }

    // Data running past the end of the file: the last bytes of the zip cut away from the entry,
    // its directory kept.
    const std::string whole = makeZip({{"a.txt", text, 0}});
    const size_t central = whole.find("PK\x01\x02");
    const std::string directory = whole.substr(central);
    std::string tooShort = whole.substr(0, central - 1000);
    // The directory's offset follows the entry's data to where it now starts.
    std::string moved = directory;
    const size_t offsetAt = moved.size() - 22 + 16;
    const uint32_t newOffset = static_cast<uint32_t>(tooShort.size());
    for (int i = 0; i < 4; ++i) moved[offsetAt + i] = static_cast<char>(newOffset >> (8 * i));
    std::string error;
    auto zip = zipOpen(folder.write("short.zip", tooShort + moved), error);
    ASSERT_TRUE(zip) << error;
    EXPECT_FALSE(zipRead(
        *zip, zipEntries(*zip)[0], uint64_t{1} << 30, [](const char*, size_t) { return true; },
        error));
    EXPECT_EQ(error, "entry is truncated");

    // A zip cut short after it was opened: its entry ends early, and the reader says so.
    const std::string changing = folder.write("changing.zip", whole);
    zip = zipOpen(changing, error);
    ASSERT_TRUE(zip) << error;
    ASSERT_EQ(truncate(changing.c_str(), static_cast<off_t>(whole.size() / 2)), 0);
    EXPECT_FALSE(zipRead(
        *zip, zipEntries(*zip)[0], uint64_t{1} << 30, [](const char*, size_t) { return true; },
        error));
    EXPECT_EQ(error, "ends before its size said (it changed while it was read)");
}

// A few hundred kilobytes inflating to 300 MB: refused at the limit, or at the size it declares,
// never inflated further and never held; an entry of exactly the limit is still read whole.
TEST(ZipRead, StopsABombAtItsLimitWithMemoryFlat) {
    constexpr uint64_t inflated = uint64_t{300} << 20;
    uint32_t crc = 0;
    ZippedFile honest{"stop_times.txt", "", 8};
    honest.payload = deflatedZeros(300, crc);
    honest.crc = crc;
    honest.size = inflated;
    ASSERT_LT(honest.payload->size(), size_t{400} << 10);
    ZippedFile lying = honest;
    lying.name = "lying.txt";
    lying.size = 1 << 20;
    ZippedFile atLimit{"shapes.txt", "", 8};
    atLimit.payload = deflatedZeros(32, crc);
    atLimit.crc = crc;
    atLimit.size = uint64_t{32} << 20;
    TempFolder folder;
    std::string error;
    auto zip = zipOpen(folder.write("bomb.zip", makeZip({honest, lying, atLimit})), error);
    ASSERT_TRUE(zip) << error;
    const struct {
        size_t entry;
        uint64_t limit;
        bool read;
        const char* error;
        uint64_t given;
    } cases[] = {
        {0, 16 << 20, false, "entry is larger than 16777216 bytes, the most that is read", 0},
        {1, inflated, false, "entry is larger than its declared size", 1 << 20},
        {2, (32 << 20) - 1, false, "entry is larger than 33554431 bytes, the most that is read", 0},
        {2, 32 << 20, true, "", 32 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zipEntries(*zip)[c.entry].name + " limit " + std::to_string(c.limit));
        const size_t heapBefore = heapInUse();
        size_t heapMost = heapBefore, largest = 0;
        uint64_t given = 0;
        EXPECT_EQ(zipRead(
                      *zip, zipEntries(*zip)[c.entry], c.limit,
                      [&](const char*, size_t size) {
                          given += size;
                          largest = std::max(largest, size);
                          heapMost = std::max(heapMost, heapInUse());
                          return true;
                      },
                      error),
                  c.read);
        EXPECT_EQ(error, c.error);
        EXPECT_LE(given, c.given);
        if (c.read) {
            EXPECT_EQ(given, c.given);
        }
        EXPECT_LE(largest, zipChunkBytes);
        EXPECT_LT(heapMost - heapBefore, size_t{1} << 20);
    }
}

// The sink ends the stream: nothing more is inflated, and it is no error of the zip's.
TEST(ZipRead, StopsWhenTheSinkSaysSo) {
    TempFolder folder;
    const std::string text = csvText(500000);
    for (uint16_t method : {0, 8}) {
        std::string error;
        auto zip = zipOpen(folder.write("feed.zip", makeZip({{"stops.txt", text, method}})), error);
        ASSERT_TRUE(zip) << error;
        int calls = 0;
        EXPECT_FALSE(zipRead(
            *zip, zipEntries(*zip)[0], uint64_t{1} << 30,
            [&](const char*, size_t) { return ++calls < 2; }, error));
        EXPECT_EQ(calls, 2) << "method " << method;
        EXPECT_EQ(error, "");
    }
}

// An allocation that fails anywhere in opening or reading is reported as such, and leaves
// nothing allocated.
TEST(ZipRead, FailedAllocationsLeaveNothingBehind) {
    TempFolder folder;
    const std::string path = folder.write(
        "feed.zip", makeZip({{"a.txt", csvText(100000), 8}, {"b.txt", "beta", 0, false, true}}));
    const unsigned long blocks = liveBlockCount();
    bool completed = false;
    for (unsigned long nth = 1; !completed && nth < 200; ++nth) {
        SCOPED_TRACE(nth);
        failAllocationAt(nth);
        std::string error;
        bool ok = false;
        {
            auto zip = zipOpen(path, error);
            ok = zip != nullptr;
            for (size_t i = 0; ok && i < zipEntries(*zip).size(); ++i) {
                ok = zipRead(
                    *zip, zipEntries(*zip)[i], uint64_t{1} << 30,
                    [](const char*, size_t) { return true; }, error);
            }
        }
        failAllocationAt(0);
        if (ok) completed = true;
        if (!ok) {
            EXPECT_EQ(error, "memory ran out");
        }
        EXPECT_EQ(liveBlockCount(), blocks);
    }
    EXPECT_TRUE(completed);
}

TEST(ZipNames, SafeNamesStayInsideTheFeedsFolder) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"stops.txt", true},
        {"feed/stops.txt", true},
        {"feed\\stops.txt", true},
        {"..stops.txt", true},
        {"feed/..x/a.txt", true},
        {"\x89\x77.txt", true},  // code page 437 bytes
        {"", false},
        {"../stops.txt", false},
        {"feed/../../stops.txt", false},
        {"feed\\..\\stops.txt", false},
        {"feed/..", false},
        {"..", false},
        {"/etc/passwd", false},
        {"\\Windows\\x.txt", false},
        {"C:stops.txt", false},
        {"c:\\stops.txt", false},
        {"stops\x01.txt", false},
        {"stops\n.txt", false},
        {"stops\x7F.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zipNameIsSafe(c.name), c.safe) << c.name;
    }
}
