// The portable profile reader: the route file read once into a profile index, every look-up
// answered from it as kernel32 would answer it.
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/memory.h"
#include "profile/profile.h"
#include "profile/profile_index.h"

struct ProfileSource {
    ProfileIndex index;
};

namespace {

// Reads the whole file into a zero-filled block; false when it cannot be opened or read.
bool readWhole(const char* path, unsigned char** bytes, uint32_t* size) {
    PlatformFile* file = fileOpenRead(path);
    if (!file) return false;
    uint64_t wholeSize = 0;
    bool ok = fileSize(file, &wholeSize) && wholeSize <= 0xFFFFFFFEu;
    const uint32_t length = static_cast<uint32_t>(wholeSize);
    unsigned char* block = ok ? static_cast<unsigned char*>(zeroAlloc(length)) : nullptr;
    uint32_t got = 0;
    ok = block && fileRead(file, block, length, &got) && got == length;
    fileClose(file);
    if (!ok) {
        zeroFree(block);
        return false;
    }
    *bytes = block;
    *size = length;
    return true;
}

}  // namespace

ProfileSource* profileOpen(const char* path) {
    unsigned char* bytes = nullptr;
    uint32_t size = 0;
    if (!readWhole(path, &bytes, &size)) return nullptr;
    void* block = zeroAlloc(sizeof(ProfileSource));
    ProfileSource* source = block ? new (block) ProfileSource() : nullptr;
    if (source) {
        try {
            buildProfileIndex(bytes, size, source->index);
        } catch (const std::bad_alloc&) {
            profileClose(source);
            source = nullptr;
        }
    }
    zeroFree(bytes);
    return source;
}

void profileClose(ProfileSource* source) {
    if (!source) return;
    source->~ProfileSource();
    zeroFree(source);
}

void profileString(const ProfileSource* source, ProfileCursor& cursor, const char* section,
                   const char* key, char (&out)[profileBufferSize]) {
    // The look-up always ends the value with a zero; the rest of the buffer is never read.
    lookupProfileString(source->index, cursor, section, key, out, sizeof out);
}

uint32_t profileInt(const ProfileSource* source, ProfileCursor& cursor, const char* section,
                    const char* key) {
    return lookupProfileInt(source->index, cursor, section, key, 0);
}
