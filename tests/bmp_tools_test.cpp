// One-bit BMPs as ImageMagick and netpbm write them, each decoded and compared pixel for pixel
// with the writing tool's own reading of the same file (turned back into a plain PBM). The tools
// run at test time in a temporary folder; scripts/install-deps.sh native installs them.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "import/bmp.h"
#include "platform/memory.h"
#include "tests/support.h"

// For failure messages; internal, so it clashes with no other suite's printer.
static void PrintTo(PictureResult result, std::ostream* out) {
    const char* const names[] = {"ok", "badFormat", "notMonochrome", "tooLarge", "outOfMemory"};
    *out << names[static_cast<int>(result)];
}

namespace {

// The distribution's own ImageMagick 6; the `convert` earlier on the PATH is not ImageMagick.
#define MAGICK "/usr/bin/convert-im6.q16"

struct Picture {
    int width = 0, height = 0;
    std::vector<std::string> rows;  // top first, '#' black and '.' white
};

// No flip, mirror, inversion or change of bit order within a byte leaves this pattern as it was
// at any of the sizes used below.
Picture pattern(int width, int height, char fill) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            bool black = fill ? fill == '#' : (x * 7 + y * 13 + x * y * 5 + x * x / 3) % 11 < 5;
            row += black ? '#' : '.';
        }
        p.rows.push_back(row);
    }
    return p;
}

std::string plainPbm(const Picture& p) {
    std::string text = "P1\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    for (const std::string& row : p.rows) {
        for (char c : row) text += c == '#' ? "1 " : "0 ";
        text += "\n";
    }
    return text;
}

// A plain PBM as either tool writes it: digits with or without spaces between them, 1 black.
Picture parsePlainPbm(const std::string& text) {
    Picture p;
    size_t at = 0;
    auto number = [&]() {
        while (at < text.size() && !isdigit(static_cast<unsigned char>(text[at]))) {
            if (text[at] == '#') at = text.find('\n', at);
            if (at == std::string::npos) return -1;
            ++at;
        }
        size_t used = 0;
        int value = at < text.size() ? std::stoi(text.substr(at), &used) : -1;
        at += used;
        return value;
    };
    if (text.compare(0, 2, "P1") != 0) return p;
    at = 2;
    p.width = number();
    p.height = number();
    std::string row;
    for (; at < text.size(); ++at) {
        if (text[at] != '0' && text[at] != '1') continue;
        row += text[at] == '1' ? '#' : '.';
        if (static_cast<int>(row.size()) == p.width) p.rows.push_back(std::move(row)), row.clear();
    }
    return p;
}

Picture pictureOf(const MonoImage* image) {
    Picture p{image->width, image->height, {}};
    const size_t rowBytes = monoRowBytes(image->width);
    for (size_t y = 0; y < image->height; ++y) {
        std::string row;
        for (size_t x = 0; x < image->width; ++x) {
            uint8_t byte = monoPixels(image)[y * rowBytes + x / 8];
            row += (byte & (0x80 >> (x % 8))) ? '#' : '.';
        }
        p.rows.push_back(row);
    }
    return p;
}

// Empty when the pictures are the same, else what differs (a whole 160x160 dump helps nobody).
std::string mismatch(const Picture& a, const Picture& b) {
    auto size = [](const Picture& p) {
        return std::to_string(p.width) + "x" + std::to_string(p.height) + " in " +
               std::to_string(p.rows.size()) + " rows";
    };
    if (a.width != b.width || a.height != b.height || a.rows.size() != b.rows.size()) {
        return size(a) + " against " + size(b);
    }
    int count = 0;
    std::string first;
    for (size_t y = 0; y < a.rows.size(); ++y) {
        for (size_t x = 0; x < a.rows[y].size(); ++x) {
            if (a.rows[y][x] == b.rows[y][x]) continue;
            if (count++ == 0) first = "x " + std::to_string(x) + ", y " + std::to_string(y);
        }
    }
    return count ? std::to_string(count) + " pixels differ, the first at " + first : "";
}

// Empty when every tool is there, else which one is missing.
std::string missingTool() {
    if (access(MAGICK, X_OK) != 0) {
        return MAGICK " is missing: run scripts/install-deps.sh native (imagemagick)";
    }
    for (const char* tool : {"ppmtobmp", "bmptopnm", "pnmtoplainpnm"}) {
        std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) {
            return std::string(tool) + " is missing: run scripts/install-deps.sh native (netpbm)";
        }
    }
    return "";
}

// Runs `command` in the folder; true when it succeeds. Its output goes to *output, its errors
// to the folder's tools.log.
bool run(const TempFolder& folder, const std::string& command, std::string* output = nullptr) {
    std::string line = "cd '" + folder.path + "' && (" + command + ") 2>>tools.log";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (output) *output = text;
    return pclose(pipe) == 0;
}

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

void setLE32(std::string& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
}

// The tools write rows bottom first only: this turns a bottom-up file with the 40-byte header into
// the top-down file of the same picture (height negated, rows in the opposite order).
std::string topDown(std::string bmp) {
    const uint32_t offset = le32(bmp, 10), width = le32(bmp, 18), height = le32(bmp, 22);
    const size_t stride = (width + 31) / 32 * 4;
    std::string rows;
    for (uint32_t r = height; r-- > 0;) rows += bmp.substr(offset + r * stride, stride);
    setLE32(bmp, 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
    return bmp.substr(0, offset) + rows;
}

// ppmtobmp writes a PBM with the palette [black, white]: this swaps the two palette entries and
// inverts every pixel byte, the same picture with the palette the other way round.
std::string swappedPalette(std::string bmp) {
    const uint32_t offset = le32(bmp, 10), palette = 14 + le32(bmp, 14);
    const size_t entry = le32(bmp, 14) == 12 ? 3 : 4;
    for (size_t i = 0; i < entry; ++i) std::swap(bmp[palette + i], bmp[palette + entry + i]);
    for (size_t i = offset; i < bmp.size(); ++i) bmp[i] = static_cast<char>(~bmp[i]);
    return bmp;
}

// Keeps only the first palette entry of a file with the 40-byte header: the colour count says 1,
// the second entry is gone and the rows move up into its place.
std::string firstPaletteEntryOnly(std::string bmp) {
    const uint32_t palette = 14 + le32(bmp, 14), offset = le32(bmp, 10);
    setLE32(bmp, 46, 1);
    setLE32(bmp, 10, offset - 4);
    setLE32(bmp, 2, le32(bmp, 2) - 4);
    return bmp.erase(palette + 4, 4);
}

struct Decoded {
    PictureResult result = PictureResult::ok;
    bool outWasSet = false;  // *out no longer holds what the caller left there
    std::unique_ptr<MonoImage, void (*)(void*)> image{nullptr, zeroFree};
};

Decoded decode(const std::string& bmp) {
    Decoded d;
    MonoImage stale{};
    MonoImage* image = &stale;
    d.result = decodeMonoBmp(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &image);
    d.outWasSet = image != &stale;
    if (d.outWasSet) d.image.reset(image);
    return d;
}

const char* const magickReads = MAGICK " picture.bmp -compress none pbm:-";
const char* const netpbmReads = "bmptopnm picture.bmp | pnmtoplainpnm";

TEST(BmpTools, DecodesWhatTheToolsWriteAsTheToolsReadIt) {
    ASSERT_EQ(missingTool(), "");
    const struct {
        const char* name;
        int width, height;
        char fill;           // 0 for the pattern, '#' all black, '.' all white
        const char* writes;  // source.pbm into picture.bmp
        std::string (*craft)(std::string);
        const char* reads;  // picture.bmp as a plain PBM; null where the tool refuses the file
        bool recoloured = false;  // the crafted file no longer shows the source picture
    } cases[] = {
        {"40-byte header, width 1", 1, 9, 0, MAGICK " source.pbm -type bilevel BMP3:picture.bmp",
         nullptr, magickReads},
        {"40-byte header, width 31", 31, 6, 0, MAGICK " source.pbm -type bilevel BMP3:picture.bmp",
         nullptr, magickReads},
        {"40-byte header, 160x160", 160, 160, 0,
         MAGICK " source.pbm -type bilevel BMP3:picture.bmp", nullptr, magickReads},
        {"108-byte header, width 16", 16, 5, 0, MAGICK " source.pbm -type bilevel BMP:picture.bmp",
         nullptr, magickReads},
        {"108-byte header, width 33", 33, 4, 0, MAGICK " source.pbm -type bilevel BMP:picture.bmp",
         nullptr, magickReads},
        {"12-byte core header, width 17", 17, 7, 0,
         MAGICK " source.pbm -type bilevel BMP2:picture.bmp", nullptr, magickReads},
        {"netpbm, width 15", 15, 8, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp", nullptr,
         netpbmReads},
        {"netpbm, width 32", 32, 3, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp", nullptr,
         netpbmReads},
        {"netpbm core header, width 33", 33, 5, 0, "ppmtobmp -bpp=1 -os2 source.pbm > picture.bmp",
         nullptr, netpbmReads},
        {"top-down, width 33", 33, 6, 0, MAGICK " source.pbm -type bilevel BMP3:picture.bmp",
         topDown, magickReads},
        {"palette [white, black], width 17", 17, 4, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp",
         swappedPalette, netpbmReads},
        {"core header, palette [white, black]", 31, 3, 0,
         "ppmtobmp -bpp=1 -os2 source.pbm > picture.bmp", swappedPalette, netpbmReads},
        // ImageMagick gives an all-white picture the palette [white, black] and an all-black one
        // [black, black].
        {"all white", 31, 3, '.', MAGICK " source.pbm -type bilevel BMP3:picture.bmp", nullptr,
         magickReads},
        {"all black", 15, 2, '#', MAGICK " source.pbm -type bilevel BMP:picture.bmp", nullptr,
         magickReads},
        // A palette of one entry: every pixel takes its colour, black or white.
        {"one palette entry, black", 17, 4, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp",
         firstPaletteEntryOnly, magickReads, true},
        {"one palette entry, white", 33, 3, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp",
         [](std::string bmp) { return firstPaletteEntryOnly(swappedPalette(bmp)); }, magickReads,
         true},
        // ppmtobmp writes empty pictures from a PBM header alone, but reads them back only as
        // an error: they are checked against the source.
        {"width 0", 0, 3, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp", nullptr, nullptr},
        {"height 0", 4, 0, 0, "ppmtobmp -bpp=1 source.pbm > picture.bmp", nullptr, nullptr},
    };
    // One case at a time, so a failed assertion ends that case only.
    auto check = [](const auto& c) {
        TempFolder folder;
        const Picture source = pattern(c.width, c.height, c.fill);
        folder.write("source.pbm", plainPbm(source));
        ASSERT_TRUE(run(folder, c.writes)) << c.writes << "\n"
                                           << readFile(folder.file("tools.log"));
        std::string bmp = readFile(folder.file("picture.bmp"));
        if (c.craft) folder.write("picture.bmp", bmp = c.craft(bmp));
        Picture expected = source;
        if (c.reads) {
            std::string pbm;
            ASSERT_TRUE(run(folder, c.reads, &pbm)) << readFile(folder.file("tools.log"));
            expected = parsePlainPbm(pbm);
            if (c.recoloured) {
                const Picture plain = pattern(c.width, c.height, expected.rows[0][0]);
                ASSERT_EQ(mismatch(expected, plain), "") << "one colour in the tool's reading";
            } else {
                ASSERT_EQ(mismatch(expected, source), "")
                    << "the tool's reading against its source";
            }
        }

        Decoded d = decode(bmp);
        ASSERT_EQ(d.result, PictureResult::ok);
        ASSERT_NE(d.image.get(), nullptr);
        EXPECT_EQ(d.image->size, monoRowBytes(c.width) * c.height);
        EXPECT_EQ(mismatch(pictureOf(d.image.get()), expected), "");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST(BmpTools, RefusesWhatIsNotAOneBitPicture) {
    ASSERT_EQ(missingTool(), "");
    const struct {
        const char* name;
        int width, height;
        const char* writes;
        long cut;  // > 0: keep that many bytes; < 0: drop that many from the end; 0: keep all
        PictureResult expected;
    } cases[] = {
        {"8 bits per pixel", 5, 3, "ppmtobmp -bpp=8 source.pbm > picture.bmp", 0,
         PictureResult::notMonochrome},
        {"24 bits per pixel", 5, 3, MAGICK " source.pbm -type truecolor BMP3:picture.bmp", 0,
         PictureResult::notMonochrome},
        {"PNG named .bmp", 5, 3, MAGICK " source.pbm PNG:picture.bmp", 0, PictureResult::badFormat},
        {"more bytes than a picture record holds", 16, 32768,
         "ppmtobmp -bpp=1 source.pbm > picture.bmp", 0, PictureResult::tooLarge},
        {"file header cut", 33, 6, MAGICK " source.pbm -type bilevel BMP3:picture.bmp", 12,
         PictureResult::badFormat},
        {"40-byte header cut before the bit count", 33, 6,
         MAGICK " source.pbm -type bilevel BMP3:picture.bmp", 29, PictureResult::badFormat},
        {"12-byte header cut before the bit count", 17, 7,
         MAGICK " source.pbm -type bilevel BMP2:picture.bmp", 25, PictureResult::badFormat},
        {"108-byte header cut", 16, 5, MAGICK " source.pbm -type bilevel BMP:picture.bmp", 100,
         PictureResult::badFormat},
        // 33 pixels: rows of 8 bytes in the file, the last (top) one 5 bytes of pixels and 3 of
        // padding.
        {"last row missing", 33, 6, MAGICK " source.pbm -type bilevel BMP3:picture.bmp", -8,
         PictureResult::badFormat},
        {"last row cut inside its pixels", 33, 6, "ppmtobmp -bpp=1 source.pbm > picture.bmp", -4,
         PictureResult::badFormat},
    };
    auto check = [](const auto& c) {
        TempFolder folder;
        folder.write("source.pbm", plainPbm(pattern(c.width, c.height, 0)));
        ASSERT_TRUE(run(folder, c.writes)) << c.writes << "\n"
                                           << readFile(folder.file("tools.log"));
        std::string bmp = readFile(folder.file("picture.bmp"));
        if (c.cut > 0) bmp.resize(c.cut);
        if (c.cut < 0) bmp.resize(bmp.size() + c.cut);

        Decoded d = decode(bmp);
        EXPECT_EQ(d.result, c.expected);
        EXPECT_TRUE(d.outWasSet && !d.image) << "the picture is not left null";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

}  // namespace
