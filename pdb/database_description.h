// Reading a database back as a readable tree, for inspecting what an export wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A picture as the database holds it: `height` rows top first, each 2 × ceil(`width` / 16)
// bytes, the leftmost pixel in the high bit, a set bit black.
struct StoredPicture {
    uint32_t record;   // the record that holds it
    const char* kind;  // that record's kind: "route", "station" or "guide"
    uint16_t width, height, size;
    const uint8_t* bits;  // `size` bytes inside the database's own bytes
};

// The name of the file a picture is shown in: record number (four digits) and kind,
// "0001-route.png".
std::string pictureFileName(const StoredPicture& picture);

// Asks describeDatabase to collect the pictures besides describing them.
struct PictureListing {
    // Put before the file name that each drawable picture's line ends in (UTF-8).
    std::string shownFolder;
    // Receives every picture with pixels whose size matches its width and height, in the order
    // of the description.
    std::vector<StoredPicture> pictures;
    // Pictures with pixels whose size does not match their width and height: they cannot be
    // drawn, and their lines say so.
    unsigned mismatched = 0;
};

// Describes the database in `data` as indented lines of UTF-8 text in `out`. False when it is not
// a database of this program or any record is malformed; `error` then holds one line naming the
// record. Never reads outside `data`. With `listing`, also lists the pictures (pointing into
// `data`) and names their files on the picture lines.
bool describeDatabase(const uint8_t* data, size_t size, std::string& out, std::string& error,
                      PictureListing* listing = nullptr);
