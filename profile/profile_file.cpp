/*
 * Reads a route file whole, then builds the profile index over its bytes. The bytes must be
 * complete before the builder runs, so a failed read returns early with the index untouched.
 * Running out of memory in either step comes back as a result code.
 */
#include "profile/profile_file.h"

#include <new>

#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Reads the whole file through the one reader of whole files into `bytes`, empty before; a
// route file is a regular file of at most routeFileCap bytes.
ProfileFileRead readWhole(const char* path, ProfileFileBytes& bytes, ReadProblem& problem) {
    WholeFile whole{};
    if (!fileReadWhole(path, routeFileCap, WholeFileSource::fileOnly, whole, problem)) {
        return problem.failure == ReadFailure::outOfMemory ? ProfileFileRead::outOfMemory
                                                           : ProfileFileRead::unreadable;
    }
    static_assert(routeFileCap <= UINT32_MAX, "a route file's size fits the index's offsets");
    bytes.data = whole.bytes;
    // Narrowing loses nothing, since the read was capped at routeFileCap.
    bytes.size = static_cast<uint32_t>(whole.size);
    return ProfileFileRead::read;
}

}  // namespace

ProfileFileBytes::~ProfileFileBytes() {
    zeroFree(data);
}

ProfileFileRead readProfileFile(const char* path, ProfileIndex& index, ProfileFileBytes* bytes,
                                ReadProblem* problem) {
    ProfileFileBytes read;
    // Without a caller's holder the bytes go with `read` on return; the index keeps its own
    // decoded text.
    ProfileFileBytes& into = bytes ? *bytes : read;
    ReadProblem unused{};
    const ProfileFileRead result = readWhole(path, into, problem ? *problem : unused);
    if (result != ProfileFileRead::read) return result;
    try {
        buildProfileIndex(into.data, into.size, index);
    } catch (const std::bad_alloc&) {
        // The builder may have stopped partway, so its partial entries are dropped.
        index = ProfileIndex();
        releaseBlock(into.data);
        into.size = 0;
        return ProfileFileRead::outOfMemory;
    }
    return result;
}
