#include <windows.h>

#include <cstring>

#include "platform/files.h"
#include "platform/memory.h"
#include "profile/profile.h"

// kernel32 reads the route file itself on every look-up; all the source keeps is the file's full
// path, because a bare file name would be looked for in the Windows folder, not beside the user.
struct ProfileSource {
    char path[MAX_PATH];
};

ProfileSource* profileOpen(const char* path) {
    PlatformFile* file = fileOpenRead(path);
    if (!file) return nullptr;
    // A route file past the cap is refused, as the one reader of whole files refuses it.
    uint64_t size = 0;
    const bool bounded = fileSize(file, &size) && size <= routeFileCap;
    fileClose(file);
    if (!bounded) return nullptr;
    ProfileSource* source = static_cast<ProfileSource*>(zeroAlloc(sizeof(ProfileSource)));
    if (!source) return nullptr;
    DWORD length = GetFullPathNameA(path, sizeof source->path, source->path, nullptr);
    if (length == 0 || length >= sizeof source->path) {
        zeroFree(source);
        return nullptr;
    }
    return source;
}

void profileClose(ProfileSource* source) {
    zeroFree(source);
}

void profileString(const ProfileSource* source, ProfileCursor&, const char* section,
                   const char* key, char (&out)[profileBufferSize]) {
    std::memset(out, 0, sizeof out);
    GetPrivateProfileStringA(section, key, "", out, profileBufferSize, source->path);
}

uint32_t profileInt(const ProfileSource* source, ProfileCursor&, const char* section,
                    const char* key) {
    return GetPrivateProfileIntA(section, key, 0, source->path);
}
