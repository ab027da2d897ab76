// Profile (INI) look-ups in a route file. Two readers answer them, chosen by the build
// (stavora_profile): kernel32's own on Windows (platform/win32/profile_win32.cpp), and elsewhere
// a portable one that reads like it (profile/profile_portable.cpp over profile/profile_index.h).
#pragma once

#include <cstddef>
#include <cstdint>

// A route file opened for profile look-ups, for the length of one import.
struct ProfileSource;

// An index into the sections or keys of a profile index, or profileNotFound.
using ProfileEntry = uint32_t;
constexpr ProfileEntry profileNotFound = UINT32_MAX;

// Where the last look-up of one reader ended: the section and the key it found. A route is read
// in the order of its file, so the next look-up is most often for that section and the key after
// that one; the portable reader tries them first. The reader of a file owns its cursor and passes
// it to every look-up; a fresh cursor gives the same answers, only slower. kernel32's reader
// ignores it.
struct ProfileCursor {
    ProfileEntry section = profileNotFound;
    ProfileEntry key = profileNotFound;
};

// Size of the buffer every profile look-up of the program uses; values are cut to one byte less.
constexpr size_t profileBufferSize = 259;

// Opens `path` for look-ups; null when the file cannot be opened for reading or memory runs out.
ProfileSource* profileOpen(const char* path);
void profileClose(ProfileSource* source);
// GetPrivateProfileStringA(section, key, "", out, profileBufferSize, file): the value, or the
// empty text when the section or key is absent; `out` is always zero-terminated.
void profileString(const ProfileSource* source, ProfileCursor& cursor, const char* section,
                   const char* key, char (&out)[profileBufferSize]);
// GetPrivateProfileIntA(section, key, 0, file): the value as an integer, 0 when absent.
uint32_t profileInt(const ProfileSource* source, ProfileCursor& cursor, const char* section,
                    const char* key);
