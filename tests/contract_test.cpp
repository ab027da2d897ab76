// The databases the program writes, pinned by their SHA-256: the benchmark bundles (generated,
// the same bytes on every run), the sample bundle, and route files at the edges of what an hour
// line, a note or a count can hold. Any change to how the store keeps a route must leave every
// one of these databases byte for byte as it was. Each one also comes back from extraction as
// route files and pictures that write it again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "export/pdb_writer.h"
#include "extract/extract.h"
#include "import/route_reader.h"
#include "store/route.h"
#include "tests/support.h"

namespace {

// SHA-256 of a byte string, as lowercase hex.
std::string sha256(const std::string& data) {
    // Read as k[i], one for each of the 64 rounds. A wrong digit here would make ContractHash fail
    // before the database hashes are worth looking at.
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string message = data;
    // The padding is one 0x80 byte, zeros until 56 bytes of a block are filled, then the 8-byte
    // length, so the message ends on a whole block. "abc" takes 52 zeros and makes 64 bytes; a
    // text of 56 bytes leaves no room for its length and runs on into a second block.
    message.push_back('\x80');
    while (message.size() % 64 != 56) message.push_back('\0');
    // The length counted is that of data, since message has already grown by its padding.
    const uint64_t bits = uint64_t{data.size()} * 8;
    for (int i = 7; i >= 0; --i) message.push_back(static_cast<char>(bits >> (i * 8)));
    // The rotations below go from 2 to 25 bits. With 0 or 32 one of the two shifts would be as
    // wide as the word, which C++ leaves undefined.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t block = 0; block < message.size(); block += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Read as unsigned, because a plain char of 0x80 or more may be negative and would
            // spread its sign over the word's higher bytes.
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(message.data() + block + i * 4);
            w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        }
        // Each word is made from earlier ones, w[16] from w[0], w[1], w[9] and w[14], so the loop
        // has to run upwards.
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], x = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 =
                x + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The values move down one place, last first, so that each is copied before it is
            // overwritten; t1 and t2 were taken from the old values above.
            x = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += x;
    }
    char hex[65];
    // Each call writes eight digits and a terminator, and the next call overwrites that
    // terminator. The last one lands in hex[64], hence 65 bytes.
    for (int i = 0; i < 8; ++i) std::snprintf(hex + i * 8, 9, "%08x", h[i]);
    return hex;
}

// Tests give route files to databaseHash and compare the digest. The same call also takes the
// database through extraction and back, so a case can fail there although its hash is right.
class Contract : public ReportTest {
protected:
    // Imports the route files into an empty store, exports, and gives the database's SHA-256.
    std::string databaseHash(const std::vector<std::string>& routeFiles) {
        // A test may call this several times; routes left from an earlier call would be exported
        // along with the new ones.
        registryReleaseAll();
        for (const std::string& path : routeFiles) {
            EXPECT_TRUE(importRouteFile(path.c_str())) << path;
        }
        EXPECT_TRUE(exportDatabase(out.path.c_str()));
        registryReleaseAll();
        // Swapping with an empty temporary frees the entries' memory at once, where clear() would
        // keep the capacity.
        decltype(recorder.entries)().swap(recorder.entries);
        const std::string database = readFile(out.file("StavoraDB.PDB"));
        // The store must be empty by now, since this imports the extracted files into the same
        // store and exports it again.
        expectExtractedAlike(database);
        return sha256(database);
    }

    // Every database the program writes comes back as route files and pictures that, converted
    // in the sorted order of their names, write it again byte for byte, with nothing named lost.
    void expectExtractedAlike(const std::string& database) {
        TempFolder extracted;
        ExtractResult result;
        const ExtractOutcome outcome =
            extractDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                            "StavoraDB.PDB", extracted.file("routes"), result);
        EXPECT_EQ(outcome, ExtractOutcome::written) << result.error;
        // A warning tells of something the files cannot say, so here even one is a failure.
        for (const ExtractWarning& w : result.warnings) {
            ADD_FAILURE() << w.file << ":" << w.line << ": " << w.text;
        }
        std::vector<std::string> routeFiles;
        for (const auto& entry : std::filesystem::directory_iterator(extracted.file("routes"))) {
            if (entry.path().extension() == ".tdf") routeFiles.push_back(entry.path().string());
        }
        // The directory is listed in no set order. The file names begin with the route's number,
        // so sorting them brings the routes back in the database's order.
        std::sort(routeFiles.begin(), routeFiles.end());
        EXPECT_EQ(routeFiles, result.routeFiles);
        for (const std::string& path : routeFiles) {
            EXPECT_TRUE(importRouteFile(path.c_str())) << path;
        }
        EXPECT_TRUE(exportDatabase(extracted.path.c_str()));
        registryReleaseAll();
        decltype(recorder.entries)().swap(recorder.entries);
        // Compared inside EXPECT_TRUE so that a failure does not print two whole databases.
        EXPECT_TRUE(readFile(extracted.file("StavoraDB.PDB")) == database)
            << "the extracted route files write another database";
    }

    TempFolder out;
};

TEST(ContractHash, MatchesKnownDigests) {
    // The empty text and "abc" fill one block each; 1000 bytes are padded to 1024, sixteen blocks,
    // which tests the state carried from block to block.
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256(std::string(1000, 'a')),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST_F(Contract, SampleBundle) {
    const std::filesystem::path sample =
        std::filesystem::path(STAVORA_SOURCE_DIR) / "examples/sample/minato.tdf";
    EXPECT_EQ(databaseHash({sample.string()}),
              "8767c5e0b5d7ddc89cf9cb0c68729390f28afd9a791839346a9515f12fc87442");
}

TEST_F(Contract, BenchmarkBundles) {
    TempFolder root;
    BundleSet set;
    ASSERT_TRUE(prepareBundleSet(root.file("bundles"), '/', true, fullStoreLines, &set));
    const std::vector<std::pair<std::string, std::string>> single = {
        {"typical", "728995a626b06181004d1944f7b4dc65cb157eb83d5c4d55f46325f54a2546a4"},
        {"large", "02021d3a735751f3188d81792d30bfbd9ba8d3f81b22e0e78c96b11e25e8e04f"},
        {"scale15", "cb13f758c7586dfed5a5b925c7956a8dfa4789fbeefe39a0c57d73adfe637807"},
        {"scale60", "dc4c0f444ed20fa5d4b2883c4b5e0b9d88915b94bfd5f34897f947747c97fea1"},
        {"scale240", "185928c306e608c36ef2332091f84e04c7fab79e0197f163992a817579dad753"},
    };
    // Each bundle is converted alone. A name added to the list must be one the set has, as the
    // result of find is dereferenced.
    for (const auto& [name, hash] : single) {
        EXPECT_EQ(databaseHash({set.find(name)->routeFile}), hash) << name;
    }
    std::vector<std::string> store;
    // Plans and bundles run in parallel: plan i tells the folder of bundle i.
    for (size_t i = 0; i < set.plans.size(); ++i) {
        if (set.plans[i].folder == "store") store.push_back(set.bundles[i].routeFile);
    }
    ASSERT_EQ(store.size(), size_t{fullStoreLines});
    EXPECT_EQ(databaseHash(store),
              "6cf6e24a3a913867b29e7dd2921304d100878be8727f223b77c996aa8ea6a4f5")
        << "the full store";
}

// Route files at the edges: one station with one guide, the timetables' sections as given.
struct EdgeCase {
    const char* name;
    // Kept apart from the names so that the two can disagree: the last case counts 258 timetables
    // and names two.
    const char* timetableCount;
    std::string timetables;  // the timetables' names, "時刻表0001=..." lines
    std::string sections;    // the timetables' sections
    const char* hash;
};

std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// "n(note)" departures, minutes counting up from `first`.
std::string departures(int count, int first, const std::string& note) {
    // With count 4, first 3 and note "各" this gives "3(各0) 4 5 6(各3)": every third departure has a
    // note, numbered by its place.
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += " ";
        out += std::to_string((first + i) % 100);
        if (!note.empty() && i % 3 == 0) out += "(" + note + std::to_string(i) + ")";
    }
    return out;
}

// The note lengths are meant in code page 932, where "快" and "速" take two bytes and "ｱ" one: 128
// of "快" make 256 bytes, "x" with 127 of "速" makes 255, and 255 of "ｱ" with "ｲ" make 256.
std::vector<EdgeCase> edgeCases() {
    return {
        {"more than 60 departures", "1", "時刻表0001=多\r\n",
         "[多]\r\n05=" + departures(75, 0, "") + "\r\n06=" + departures(61, 1, "快") +
             "\r\n07=" + departures(60, 0, "") + "\r\n08=" + departures(59, 3, "各") + "\r\n",
         "65a41620503c9bafa612e6bf55a6d5c22f186f0e3d999957287c9bc63121e065"},
        {"notes of 255 bytes and more", "1", "時刻表0001=長\r\n",
         "[長]\r\n01=1(" + std::string(255, 'a') + ") 2(" + std::string(256, 'b') + ")\r\n" +
             "02=3(" + std::string(300, 'c') + ")\r\n" +  // cut by the buffer, then to 255
             "03=4(" + repeated("快", 128) + ") 5(x" + repeated("速", 127) + ")\r\n" + "04=6(" +
             repeated("快", 127) + "z) 7(" + repeated("ｱ", 255) + "ｲ)\r\n",
         "4eecbf2a5f32e3e7c31acbb92ea4bf89c94ffd056f977f2dfcd554a48c0a3f86"},
        {"unclosed parentheses", "1", "時刻表0001=括\r\n",
         "[括]\r\n05=05(快速 15 25\r\n06=10(a)20(b 30\r\n07=(頭) 8 9(\r\n08=1((2)) 3)4(\r\n"
         "09=05()15(  )25\r\n",
         "d4efb9ba25be81d9c9a8c26b484adbe08622a60065ce9aba4c46abc80aeb3ea6"},
        {"hours out of range", "1", "時刻表0001=範\r\n",
         "[範]\r\n00=1 2\r\n25=3\r\n99=4\r\n6=5\r\n006=6\r\n01=7\r\n24=8 9\r\n"
         " 12 =10\r\n13=300 256 -5 1a2\r\n",
         "62a520ab0b428d22ff1f69456e47d24f852bbbd1da6258750cc78a826e55af99"},
        {"empty timetables", "5",
         "時刻表0001=無\r\n時刻表0002=空\r\n時刻表0003=\r\n時刻表0004=句\r\n時刻表0005=注\r\n",
         "[空]\r\n[句]\r\n05=\r\n06= \r\n07=()\r\n[注]\r\n08=(快)\r\n09=5\r\n",
         "937fdc4712b881ce1f16f42c0432ab75e3455d36a300197fbbb46d632e29223d"},
        {"counts beyond one byte", "258", "時刻表0001=越\r\n時刻表0002=越\r\n",
         "[越]\r\n10=1 2 3\r\n",
         "45ebc570f75170590777767fa656f6afe55685a3744dde29a473239a7ccb0534"},
    };
}

TEST_F(Contract, EdgeCaseRouteFiles) {
    TempFolder folder;
    folder.write("map.bmp", monoBmp({"#..#", ".##."}));
    for (const EdgeCase& c : edgeCases()) {
        // The case's names stand inside the station's section, and its own sections come last,
        // because a line after them would belong to the last section opened.
        const std::string route =
            "[路線]\r\n路線名=端\r\n路線図=map.bmp\r\n駅数=1\r\n"
            "駅0001=駅\r\n[駅]\r\n駅図=map.bmp\r\n時刻表数=" +
            std::string(c.timetableCount) + "\r\n" + c.timetables +
            "周辺案内数=1\r\n周辺案内0001案内名=案\r\n"
            "周辺案内0001案内図=map.bmp\r\n周辺案内0001案内文=文\r\n" +
            c.sections;
        const std::string path = folder.write("edge.tdf", cp932(route));
        EXPECT_EQ(databaseHash({path}), c.hash) << c.name;
    }
}

}  // namespace
