#include "profile/profile_file.h"

#include <new>

#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Reads the whole file into a zero-filled block of `bytes`, empty before.
ProfileFileRead readWhole(const char* path, ProfileFileBytes& bytes) {
    PlatformFile* file = fileOpenRead(path);
    if (!file) return ProfileFileRead::unreadable;
    uint64_t wholeSize = 0;
    ProfileFileRead result = fileSize(file, &wholeSize) && wholeSize <= 0xFFFFFFFEu
                                 ? ProfileFileRead::read
                                 : ProfileFileRead::unreadable;
    const uint32_t length = static_cast<uint32_t>(wholeSize);
    if (result == ProfileFileRead::read) {
        bytes.data = static_cast<unsigned char*>(zeroAlloc(length));
        if (!bytes.data) result = ProfileFileRead::outOfMemory;
    }
    uint32_t got = 0;
    if (result == ProfileFileRead::read &&
        !(fileRead(file, bytes.data, length, &got) && got == length))
        result = ProfileFileRead::unreadable;
    fileClose(file);
    if (result != ProfileFileRead::read) {
        releaseBlock(bytes.data);
        return result;
    }
    bytes.size = length;
    return result;
}

}  // namespace

ProfileFileBytes::~ProfileFileBytes() {
    zeroFree(data);
}

ProfileFileRead readProfileFile(const char* path, ProfileIndex& index, ProfileFileBytes* bytes) {
    ProfileFileBytes read;
    ProfileFileBytes& into = bytes ? *bytes : read;
    const ProfileFileRead result = readWhole(path, into);
    if (result != ProfileFileRead::read) return result;
    try {
        buildProfileIndex(into.data, into.size, index);
    } catch (const std::bad_alloc&) {
        index = ProfileIndex();
        releaseBlock(into.data);
        into.size = 0;
        return ProfileFileRead::outOfMemory;
    }
    return result;
}
