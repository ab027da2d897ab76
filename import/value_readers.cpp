#include "import/value_readers.h"

#include <cstdio>
#include <cstring>

#include "import/bmp.h"
#include "log/report.h"
#include "log/texts.h"

namespace {

// The longest text a counted string's length byte can hold.
constexpr size_t countedMaxLength = 255;

void addMissingTextRow(const char* section, const char* key, const RouteFile& file) {
    // Section names are at most 258 bytes, keys far less: the notice always fits.
    char notice[2 * profileBufferSize + 128];
    std::snprintf(notice, sizeof notice, "%s%s%s%s%s", textMissingTextPrefix, section,
                  textMissingTextInfix, key, textMissingTextSuffix);
    addLogRow(file.path, textImport, notice);
}

// Reads the whole file into a zero-filled block of its size; bytes that could not be read stay
// zero. False only when memory runs out.
bool readPictureFile(PlatformFile* picture, uint8_t** bytes, uint32_t* size) {
    uint32_t length = 0;
    if (!fileSize(picture, &length)) length = 0;
    uint8_t* block = static_cast<uint8_t*>(zeroAlloc(length));
    if (!block) return false;
    uint32_t got = 0;
    fileRead(picture, block, length, &got);
    *bytes = block;
    *size = length;
    return true;
}

// The row each picture result draws, in the order of PictureResult; exhausted memory draws none.
const char* const pictureRows[] = {nullptr, textPictureBadFormat, textPictureNotMono,
                                   textPictureTooLarge, nullptr};

}  // namespace

bool readCountedString(const char* section, const char* key, CountedString*& out,
                       const RouteFile& file) {
    char value[profileBufferSize];
    profileString(file.profile, section, key, value);
    // 256 to 258 bytes would not fit the length byte: keep the first 255 bytes' characters.
    size_t length = characterPrefix(value, std::strlen(value), countedMaxLength);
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

bool readMonoImage(const char* section, const char* key, MonoImage*& out, const RouteFile& file) {
    out = nullptr;
    char written[profileBufferSize];
    profileString(file.profile, section, key, written);
    char* path = static_cast<char*>(zeroAlloc(maxPathBytes));
    if (!path) return false;
    if (!resolvePicturePath(file.path, written, path, maxPathBytes)) {
        zeroFree(path);
        return false;
    }
    PlatformFile* picture = path[0] ? fileOpenRead(path) : nullptr;
    zeroFree(path);
    // A picture that is there but could not be opened for want of memory is no missing picture.
    if (!picture && written[0] && fileOpenRanOutOfMemory()) return false;

    if (!picture) {
        MonoImage* empty = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage)));
        if (!empty) return false;
        out = empty;
        addLogRow(written, textImport, textPictureNotFound);
        return true;
    }
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    bool haveBytes = readPictureFile(picture, &bytes, &size);
    fileClose(picture);
    if (!haveBytes) return false;

    MonoImage* image = nullptr;
    PictureResult result = decodeMonoBmp(bytes, size, &image);
    zeroFree(bytes);
    if (const char* row = pictureRows[static_cast<int>(result)])
        addLogRow(written, textImport, row);
    if (result != PictureResult::ok) return false;
    out = image;
    return true;
}
