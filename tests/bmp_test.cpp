// Pictures from BMP bytes built here; files written by real tools are in bmp_tools_test.cpp.
#include "import/bmp.h"

#include "platform/memory.h"
#include "tests/support.h"

namespace {

struct Decoded {
    PictureResult result;
    MonoImage* image;
    ~Decoded() { zeroFree(image); }
};

Decoded* decode(const std::string& bmp) {
    Decoded* d = new Decoded{PictureResult::ok, nullptr};
    d->result = decodeMonoBmp(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &d->image);
    return d;
}

// The picture's rows as '#' (bit set: black) and '.' strings, `width` pixels each.
std::vector<std::string> rows(const MonoImage* image) {
    std::vector<std::string> out;
    const size_t rowBytes = monoRowBytes(image->width);
    for (size_t r = 0; r < image->height; ++r) {
        std::string row;
        for (size_t x = 0; x < image->width; ++x) {
            uint8_t byte = monoPixels(image)[r * rowBytes + x / 8];
            row += (byte & (0x80 >> (x % 8))) ? '#' : '.';
        }
        out.push_back(row);
    }
    return out;
}

void setLE32(std::string& bmp, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bmp[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

const std::vector<std::string> arrow = {
    "#...............#",
    "##..............#",
    "###.............#",
    "##...............",
};

TEST(Bmp, ConvertsRowsTopFirstWithBlackAsSetBits) {
    std::unique_ptr<Decoded> d(decode(monoBmp(arrow)));
    ASSERT_EQ(d->result, PictureResult::ok);
    EXPECT_EQ(d->image->width, 17);
    EXPECT_EQ(d->image->height, 4);
    EXPECT_EQ(d->image->size, 16);  // 17 pixels take rows of 4 bytes
    EXPECT_EQ(rows(d->image), arrow);
}

TEST(Bmp, SizesRowsInSixteenPixelUnits) {
    const struct {
        int width, height, size;
    } cases[] = {{160, 160, 3200}, {16, 3, 6}, {17, 2, 8}, {1, 1, 2},
                 {33, 1, 6},       {7, 0, 0},  {0, 5, 0}};
    for (const auto& c : cases) {
        std::vector<std::string> picture(c.height, std::string(c.width, '.'));
        if (c.height > 0 && c.width > 0) {
            picture[0][0] = '#';
        }
        std::string bmp = monoBmp(picture);
        setLE32(bmp, 18, c.width);  // a zero width still has its rows of nothing
        std::unique_ptr<Decoded> d(decode(bmp));
        ASSERT_EQ(d->result, PictureResult::ok) << c.width << "x" << c.height;
        EXPECT_EQ(d->image->size, c.size) << c.width << "x" << c.height;
        EXPECT_EQ(d->image->width, c.width);
        EXPECT_EQ(d->image->height, c.height);
        if (c.size > 0) {
            EXPECT_EQ(rows(d->image), picture);
        }
    }
}

// Rows are converted a word at a time, the last word of a row overlapping the one before it:
// every pixel of every width must come through, at a row's end too.
TEST(Bmp, KeepsEveryPixelOfRowsOfAnyWidth) {
    for (int width : {1, 15, 16, 47, 48, 63, 64, 65, 80, 100, 130, 160, 250}) {
        std::vector<std::string> picture(5, std::string(width, '.'));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((x * 7 + y * 3) % 5 < 2 || x == width - 1) picture[y][x] = '#';
            }
        }
        std::unique_ptr<Decoded> d(decode(monoBmp(picture)));
        ASSERT_EQ(d->result, PictureResult::ok) << width;
        EXPECT_EQ(rows(d->image), picture) << width;
    }
}

TEST(Bmp, ThePaletteDecidesWhichBitIsBlack) {
    const std::vector<std::string> picture = {"#.", ".#"};
    const std::string plain = monoBmp(picture);
    const size_t palette = 14 + 40;
    auto withPalette = [&](const std::string& entries) {
        std::string bmp = plain;
        bmp.replace(palette, 8, entries);
        return bmp;
    };
    const std::string black("\0\0\0\0", 4), white("\xFF\xFF\xFF\0", 4), darkRed("\0\0\x90\0", 4);
    const struct {
        std::string palette;
        std::vector<std::string> expected;
    } cases[] = {
        {black + white, {"#.", ".#"}},
        {white + black, {".#", "#."}},  // reversed palette: bits are taken as they are
        {black + darkRed, {"##", "##"}},
        {white + white, {"..", ".."}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Decoded> d(decode(withPalette(c.palette)));
        ASSERT_EQ(d->result, PictureResult::ok);
        EXPECT_EQ(rows(d->image), c.expected);
    }
    // No room for a palette before the pixel data: bit 0 is black.
    std::string bare = plain;
    bare.erase(palette, 8);
    setLE32(bare, 10, 54);
    std::unique_ptr<Decoded> d(decode(bare));
    ASSERT_EQ(d->result, PictureResult::ok);
    EXPECT_EQ(rows(d->image), picture);
}

TEST(Bmp, TopDownPicturesComeOutTheRightWayUp) {
    std::string bmp = monoBmp(arrow);
    // Reverse the stored rows and make the height negative.
    const size_t offset = 62, stride = 4;
    std::string top;
    for (size_t r = arrow.size(); r-- > 0;) top += bmp.substr(offset + r * stride, stride);
    bmp.replace(offset, top.size(), top);
    setLE32(bmp, 22, -4);
    std::unique_ptr<Decoded> d(decode(bmp));
    ASSERT_EQ(d->result, PictureResult::ok);
    EXPECT_EQ(rows(d->image), arrow);
}

TEST(Bmp, ReadsTheOs2CoreHeader) {
    // 12-byte header: 16-bit width and height, 3-byte palette entries.
    std::string bmp("BM\0\0\0\0\0\0\0\0\x20\0\0\0\x0C\0\0\0\x02\0\x02\0\x01\0\x01\0", 26);
    bmp += std::string("\xFF\xFF\xFF\0\0\0", 6);    // [white, black]
    bmp += std::string("\x40\0\0\0\x80\0\0\0", 8);  // bottom row .#, top row #.
    std::unique_ptr<Decoded> d(decode(bmp));
    ASSERT_EQ(d->result, PictureResult::ok);
    EXPECT_EQ(rows(d->image), (std::vector<std::string>{"#.", ".#"}));
}

TEST(Bmp, RefusesWhatIsNotAUsableOneBitPicture) {
    const std::string good = monoBmp(arrow);
    auto with = [&](size_t at, const std::string& bytes) {
        std::string bmp = good;
        bmp.replace(at, bytes.size(), bytes);
        return bmp;
    };
    std::string negativeWidth = good;
    setLE32(negativeWidth, 18, -17);
    std::string huge = good;
    setLE32(huge, 18, 65536);
    std::string tooManyBytes = good;
    setLE32(tooManyBytes, 18, 4096);  // 512 bytes a row
    setLE32(tooManyBytes, 22, 200);
    const struct {
        const char* what;
        std::string bytes;
        PictureResult expected;
    } cases[] = {
        {"empty file", "", PictureResult::badFormat},
        {"one byte", "B", PictureResult::badFormat},
        {"not BM", with(0, "PN"), PictureResult::badFormat},
        {"headers cut", good.substr(0, 29), PictureResult::badFormat},
        {"eight bits", with(28, std::string("\x08\0", 2)), PictureResult::notMonochrome},
        {"negative width", negativeWidth, PictureResult::badFormat},
        {"wider than 65535", huge, PictureResult::tooLarge},
        {"more than 65535 bytes", tooManyBytes, PictureResult::tooLarge},
        {"last row cut", good.substr(0, good.size() - 3), PictureResult::badFormat},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Decoded> d(decode(c.bytes));
        EXPECT_EQ(d->result, c.expected) << c.what;
        EXPECT_EQ(d->image, nullptr) << c.what;
    }
}

// A BMP of the picture {"#.", ".#"} with an information header of `headerBytes` bytes (40 and
// larger: the Windows layout; 16 to 64: OS/2 2.x, the same fields as far as they go), the given
// compression and colour count where the header has room for them, and `palette` (4-byte
// entries) between the headers and the rows.
std::string diagonal(uint32_t headerBytes, uint32_t compression, uint32_t coloursUsed,
                     const std::string& palette) {
    std::string info(headerBytes, '\0');
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes && at + i < info.size(); ++i)
            info[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, headerBytes, 4);
    put(4, 2, 4);  // width
    put(8, 2, 4);  // height
    put(12, 1, 2);
    put(14, 1, 2);  // bit count
    put(16, compression, 4);
    put(32, coloursUsed, 4);
    const std::string rows("\x80\0\0\0\x40\0\0\0", 8);  // bottom row .#, top row #. (bit 0 black)
    const uint32_t offset = static_cast<uint32_t>(14 + headerBytes + palette.size());
    std::string bmp = "BM" + std::string(12, '\0');
    setLE32(bmp, 2, static_cast<int32_t>(offset + rows.size()));
    setLE32(bmp, 10, static_cast<int32_t>(offset));
    return bmp + info + palette + rows;
}

const std::string blackEntry("\0\0\0\0", 4), whiteEntry("\xFF\xFF\xFF\0", 4);

// Only the header sizes Windows and OS/2 define are read; any other is no BMP this program knows.
TEST(Bmp, ReadsOnlyTheHeaderSizesWindowsAndOs2Define) {
    const std::vector<std::string> picture = {"#.", ".#"};
    for (uint32_t size : {16u, 20u, 24u, 36u, 40u, 52u, 56u, 60u, 64u, 108u, 124u}) {
        std::unique_ptr<Decoded> d(decode(diagonal(size, 0, 0, blackEntry + whiteEntry)));
        ASSERT_EQ(d->result, PictureResult::ok) << size;
        EXPECT_EQ(rows(d->image), picture) << size;
    }
    for (uint32_t size : {0u, 4u, 11u, 13u, 15u, 65u, 100u, 107u, 109u, 123u, 125u, 4096u}) {
        std::unique_ptr<Decoded> d(decode(diagonal(size, 0, 0, blackEntry + whiteEntry)));
        EXPECT_EQ(d->result, PictureResult::badFormat) << size;
        EXPECT_EQ(d->image, nullptr) << size;
    }
}

// Coded rows are not pixels: a Huffman-coded OS/2 picture (compression 3), run lengths, JPEG or
// PNG are refused wherever the header has a compression field. 16 to 19 bytes of OS/2 header end
// before it, so those rows are always plain.
TEST(Bmp, RefusesCompressedRows) {
    const struct {
        uint32_t header, compression;
        PictureResult expected;
    } cases[] = {
        {40, 0, PictureResult::ok},         {40, 1, PictureResult::badFormat},
        {40, 2, PictureResult::badFormat},  {40, 3, PictureResult::badFormat},
        {40, 4, PictureResult::badFormat},  {40, 5, PictureResult::badFormat},
        {64, 3, PictureResult::badFormat},  {64, 4, PictureResult::badFormat},
        {20, 3, PictureResult::badFormat},  {108, 3, PictureResult::badFormat},
        {124, 1, PictureResult::badFormat}, {16, 3, PictureResult::ok},
    };
    for (const auto& c : cases) {
        std::string bmp = diagonal(c.header, c.compression, 0, blackEntry + whiteEntry);
        if (c.header == 16) bmp.replace(30, 4, std::string("\x03\0\0\0", 4));  // palette bytes
        std::unique_ptr<Decoded> d(decode(bmp));
        EXPECT_EQ(d->result, c.expected) << c.header << " bytes, compression " << c.compression;
    }
    // The 12-byte core header has no compression field.
    std::unique_ptr<Decoded> core(decode(std::string(
        "BM\0\0\0\0\0\0\0\0\x22\0\0\0\x0C\0\0\0\x02\0\x02\0\x01\0\x01\0\0\0\0\xFF\xFF\xFF"
        "\x40\0\0\0\x80\0\0\0",
        40)));
    EXPECT_EQ(core->result, PictureResult::ok);
}

// With fewer than two palette entries, those there decide: one entry colours every pixel, as an
// index past the palette takes the first colour in ImageMagick (compared in bmp_tools_test.cpp).
TEST(Bmp, APaletteOfOneEntryColoursEveryPixel) {
    const struct {
        uint32_t coloursUsed;
        std::string palette;
        std::vector<std::string> expected;
    } cases[] = {
        {1, whiteEntry, {"..", ".."}},
        {1, blackEntry, {"##", "##"}},
        {1, whiteEntry + blackEntry, {"..", ".."}},  // counted 1: the second entry is not used
        {0, whiteEntry, {"..", ".."}},               // room for one entry only
        {2, blackEntry + whiteEntry, {"#.", ".#"}},
        {0, "", {"#.", ".#"}},  // no palette: bit 0 black
        {1, "", {"#.", ".#"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Decoded> d(decode(diagonal(40, 0, c.coloursUsed, c.palette)));
        ASSERT_EQ(d->result, PictureResult::ok);
        EXPECT_EQ(rows(d->image), c.expected)
            << c.coloursUsed << " colours, " << c.palette.size() / 4 << " entries";
    }
}

// The reader takes the headers and the rows in two steps, so a file need only be read as far as
// its rows reach; both steps over the whole file give what decodeMonoBmp gives.
TEST(Bmp, TheLayoutSaysHowFarTheRowsReach) {
    const std::string bmp = monoBmp(arrow);  // 17 wide: rows 4 bytes apart, 4 bytes of pixels
    BmpLayout layout;
    ASSERT_EQ(readBmpLayout(reinterpret_cast<const uint8_t*>(bmp.data()), 62, &layout),
              PictureResult::ok);
    EXPECT_EQ(layout.pixelOffset, 62u);
    EXPECT_EQ(layout.pixelBytes, 3u * 4 + 4);
    EXPECT_EQ(bmp.size(), 62u + 16);
    MonoImage* image = nullptr;
    const uint8_t* rowsStart = reinterpret_cast<const uint8_t*>(bmp.data()) + 62;
    EXPECT_EQ(decodeMonoPixels(layout, rowsStart, 15, &image), PictureResult::badFormat);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(decodeMonoPixels(layout, rowsStart, 16, &image), PictureResult::ok);
    EXPECT_EQ(rows(image), arrow);
    zeroFree(image);
}

}  // namespace
