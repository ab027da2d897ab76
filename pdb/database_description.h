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
    // Receives every picture with pixels, in the order of the description (a database whose
    // picture's size is not the one its width and height take is refused).
    std::vector<StoredPicture> pictures;
};

// Describes the database in `data` as indented lines of UTF-8 text in `out`, every name and text
// from it escaped for a terminal (log/terminal_text.h). False when it is not
// a database of this program or any record is malformed; `error` then holds one line naming the
// record. Never reads outside `data`. With `listing`, also lists the pictures (pointing into
// `data`) and names their files on the picture lines.
bool describeDatabase(const uint8_t* data, size_t size, std::string& out, std::string& error,
                      PictureListing* listing = nullptr);
