#include "import/value_readers.h"

#include <cstdio>
#include <cstring>

#include "cp932/characters.h"
#include "import/bmp.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

void addMissingTextRow(const char* section, const char* key, const RouteFile& file) {
    // Section names are at most 258 bytes, keys far less: the notice always fits.
    char notice[2 * profileBufferSize + 128];
    std::snprintf(notice, sizeof notice, "%s%s%s%s%s", textMissingTextPrefix, section,
                  textMissingTextInfix, key, textMissingTextSuffix);
    addLogRow(file.path, textImport, notice);
}

// The largest file a plain picture makes: headers, then the most rows a picture record holds as
// they lie in the file (rows of 2 bytes, 4 apart, at most 32,767 of them).
constexpr size_t plainPictureFileBytes = bmpHeadBytes + 4 * (0xFFFF / 2 - 1) + 2;

// Reads the picture only as far as its headers and rows reach, whatever the file's size. A file
// no larger than a plain picture is read whole, in one read; a larger one, its headers and then
// the rows alone. Bytes that could not be read count as missing, and a picture missing rows is
// refused.
PictureResult readPicture(PlatformFile* file, MonoImage** out) {
    *out = nullptr;
    uint64_t size = 0;
    if (!fileSize(file, &size)) size = 0;
    const uint32_t first =
        static_cast<uint32_t>(size <= plainPictureFileBytes ? size : bmpHeadBytes);
    uint8_t* head = static_cast<uint8_t*>(zeroAlloc(first));
    if (!head) return PictureResult::outOfMemory;
    uint32_t got = 0;
    fileReadAt(file, 0, head, first, &got);
    BmpLayout layout;
    PictureResult result = readBmpLayout(head, got, &layout);
    if (result == PictureResult::ok) {
        const uint64_t end = uint64_t{layout.pixelOffset} + layout.pixelBytes;
        if (layout.pixelBytes == 0) {
            result = decodeMonoPixels(layout, nullptr, 0, out);
        } else if (end <= got) {
            result = decodeMonoPixels(layout, head + layout.pixelOffset, layout.pixelBytes, out);
        } else if (end > size) {
            result = PictureResult::badFormat;  // the file ends inside the rows
        } else if (uint8_t* rows = static_cast<uint8_t*>(zeroAlloc(layout.pixelBytes))) {
            uint32_t rowsGot = 0;
            fileReadAt(file, layout.pixelOffset, rows, layout.pixelBytes, &rowsGot);
            result = decodeMonoPixels(layout, rows, rowsGot, out);
            zeroFree(rows);
        } else {
            result = PictureResult::outOfMemory;
        }
    }
    zeroFree(head);
    return result;
}

// The row each picture result draws, in the order of PictureResult; exhausted memory draws none.
const char* const pictureRows[] = {nullptr, textPictureBadFormat, textPictureNotMono,
                                   textPictureTooLarge, nullptr};

}  // namespace

void routeString(RouteFile& file, const char* section, const char* key,
                 char (&out)[profileBufferSize]) {
    if (file.reads) {
        file.reads->string(file.reads->context, file.cursor, section, key, out);
    } else {
        profileString(file.profile, file.cursor, section, key, out);
    }
}

uint32_t routeInt(RouteFile& file, const char* section, const char* key) {
    if (file.reads) return file.reads->integer(file.reads->context, file.cursor, section, key);
    return profileInt(file.profile, file.cursor, section, key);
}

bool readCountedString(const char* section, const char* key, CountedString*& out, RouteFile& file) {
    char value[profileBufferSize];
    routeString(file, section, key, value);
    // 256 to 258 bytes would not fit the length byte: keep the first 255 bytes' characters.
    size_t length = characterPrefix(value, std::strlen(value), textMaxBytes);
    CountedString* text = static_cast<CountedString*>(zeroAlloc(length + 2));
    if (!text) return false;
    text->length = static_cast<uint8_t>(length);
    std::memcpy(countedText(text), value, length);
    // The text belongs to the route before the row is added: a sink that runs out of memory
    // throws, and the route's release must then find it.
    out = text;
    if (length == 0) addMissingTextRow(section, key, file);
    return true;
}

bool readMonoImage(const char* section, const char* key, MonoImage*& out, RouteFile& file) {
    out = nullptr;
    char written[profileBufferSize];
    routeString(file, section, key, written);
    bool outOfMemory = false;
    PlatformFile* picture = fileOpenPicture(file.path, written, &outOfMemory);
    // A picture that is there but could not be opened for want of memory is no missing picture.
    if (!picture && outOfMemory) return false;

    if (!picture) {
        MonoImage* empty = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage)));
        if (!empty) return false;
        out = empty;
        addLogRow(written, textImport, textPictureNotFound);
        return true;
    }
    MonoImage* image = nullptr;
    PictureResult result = readPicture(picture, &image);
    fileClose(picture);
    if (const char* row = pictureRows[static_cast<int>(result)])
        addLogRow(written, textImport, row);
    if (result != PictureResult::ok) return false;
    out = image;
    return true;
}
