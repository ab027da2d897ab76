#include "cli/picture_png.h"

#include <new>
#include <vector>

#include "platform/files.h"
#include "store/route.h"

// The encoder comes from the system's stb headers, compiled into this file alone. It writes eight
// bits per pixel; the pictures use only its black (0) and white (255).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

constexpr unsigned char black = 0, white = 255;

// One grey byte per pixel, rows top first.
bool greyPixels(const StoredPicture& picture, std::vector<unsigned char>& grey) {
    try {
        grey.resize(size_t{picture.width} * picture.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(monoRowBytes(picture.width));
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.bits + y * rowBytes;
        for (size_t x = 0; x < picture.width; ++x) {
            const bool set = row[x / 8] & (0x80 >> (x % 8));
            grey[y * picture.width + x] = set ? black : white;
        }
    }
    return true;
}

// The encoder hands over the whole PNG in one piece.
void keep(void* context, void* data, int size) {
    std::vector<unsigned char>* png = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size > 0) png->insert(png->end(), bytes, bytes + size);
}

}  // namespace

bool writePicturePng(const StoredPicture& picture, const char* path, unsigned long* error) {
    *error = 0;
    std::vector<unsigned char> grey, png;
    try {
        if (!greyPixels(picture, grey) ||
            !stbi_write_png_to_func(keep, &png, picture.width, picture.height, 1, grey.data(),
                                    picture.width)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (fileWriteWhole(path, png.data(), png.size())) return true;
    *error = fileLastError();
    return false;
}
