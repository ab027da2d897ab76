// The picture reader: any bytes give a picture of exactly its rows, or a refusal, and nothing is
// read outside the file's bytes.
#include <cstdint>
#include <cstdlib>

#include "import/bmp.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MonoImage* image = reinterpret_cast<MonoImage*>(1);
    PictureResult result = decodeMonoBmp(data, size, &image);
    if (result != PictureResult::ok) {
        if (image != nullptr) std::abort();
        return 0;
    }
    if (!image) std::abort();
    const size_t rowBytes = 2 * ((size_t{image->width} + 15) / 16);
    if (image->size != rowBytes * image->height) std::abort();
    // Every pixel byte is there to be read.
    unsigned sum = 0;
    for (size_t i = 0; i < image->size; ++i) sum += monoPixels(image)[i];
    zeroFree(image);
    return static_cast<int>(sum & 0);
}
