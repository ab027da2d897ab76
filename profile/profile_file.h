// A route file read for profile look-ups: its bytes read whole and its profile index built over
// them. The one way the portable reader (profile/profile_portable.cpp) takes a route file in;
// `stavora check` reads it whole the same way and builds the same index over its bytes.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "profile/profile_index.h"

// The file's bytes, in a block of the core's (platform/memory.h), released with it.
struct ProfileFileBytes {
    unsigned char* data = nullptr;
    uint32_t size = 0;

    ProfileFileBytes() = default;
    ProfileFileBytes(const ProfileFileBytes&) = delete;
    ProfileFileBytes& operator=(const ProfileFileBytes&) = delete;
    ~ProfileFileBytes();
};

enum class ProfileFileRead : uint8_t { read, unreadable, outOfMemory };

// Reads the route file at `path` and builds `index`, empty before, over its bytes. The bytes go
// to `bytes` when it is given, else they are released. Nothing is kept when it fails: unreadable
// when the file cannot be opened or read whole (a folder, a pipe, a device, a file over
// routeFileCap; why in `problem` when given), outOfMemory when memory runs out.
ProfileFileRead readProfileFile(const char* path, ProfileIndex& index, ProfileFileBytes* bytes,
                                ReadProblem* problem = nullptr);
