// The portable profile reader: the route file read once into a profile index, every look-up
// answered from it as kernel32 would answer it.
#include <cstring>
#include <new>

#include "platform/memory.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "profile/profile_index.h"

struct ProfileSource {
    ProfileIndex index;
};

ProfileSource* profileOpen(const char* path) {
    void* block = zeroAlloc(sizeof(ProfileSource));
    ProfileSource* source = block ? new (block) ProfileSource() : nullptr;
    if (source && readProfileFile(path, source->index, nullptr) != ProfileFileRead::read) {
        profileClose(source);
        source = nullptr;
    }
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
