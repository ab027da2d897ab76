// The database reader behind "stavora dump": any bytes give a description or one line of error,
// never a read outside the file; every picture it lists for drawing lies inside the file and
// holds exactly its rows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdb/database_description.h"
#include "store/route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text, error;
    PictureListing listing;
    if (describeDatabase(data, size, text, error, &listing)) {
        for (const StoredPicture& p : listing.pictures) {
            const size_t rows = monoRowBytes(p.width) * p.height;
            if (p.bits < data || p.bits + p.size > data + size || p.size != rows || rows == 0) {
                std::abort();
            }
        }
        return 0;
    }
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
}
