// Profile (INI) look-ups in a route file. Two readers answer them, chosen by the build
// (stavora_profile): kernel32's own on Windows, and elsewhere a portable one that reads like it
// (platform/profile_portable.cpp over platform/profile_index.h).
#pragma once

#include <cstddef>
#include <cstdint>

// A route file opened for profile look-ups, for the length of one import.
struct ProfileSource;

// Size of the buffer every profile look-up of the program uses; values are cut to one byte less.
constexpr size_t profileBufferSize = 259;

// Opens `path` for look-ups; null when the file cannot be opened for reading or memory runs out.
ProfileSource* profileOpen(const char* path);
void profileClose(ProfileSource* source);
// GetPrivateProfileStringA(section, key, "", out, profileBufferSize, file): the value, or the
// empty text when the section or key is absent; `out` is always zero-terminated.
void profileString(const ProfileSource* source, const char* section, const char* key,
                   char (&out)[profileBufferSize]);
// GetPrivateProfileIntA(section, key, 0, file): the value as an integer, 0 when absent.
uint32_t profileInt(const ProfileSource* source, const char* section, const char* key);
