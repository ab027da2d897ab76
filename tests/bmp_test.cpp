// Pictures from BMP bytes built here; files written by real tools are in bmp_tools_test.cpp.
#include "import/bmp.h"

#include "platform/platform.h"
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
    const size_t rowBytes = 2 * ((image->width + 15) / 16);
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

}  // namespace
