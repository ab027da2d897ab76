// The portable part of the file layer: reading a whole file and writing one whole, over the
// primitives of each operating system's side. Failures are told in codes (ReadProblem,
// fileLastError); log/file_problems.h words them.
#include "platform/files.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fault_gates.h"
#include "platform/file_sides.h"
#include "platform/memory.h"

namespace {

thread_local unsigned long lastError = 0;

// A stream's first piece; each further one doubles it, up to the largest piece.
constexpr size_t firstStreamBlock = size_t{64} << 10;
constexpr size_t largestStreamPiece = size_t{64} << 20;
// The most one fileRead call takes.
constexpr uint32_t readStep = uint32_t{1} << 30;

bool refuse(ReadProblem& problem, ReadFailure failure, unsigned long error) {
    problem.failure = failure;
    problem.error = error;
    return false;
}

// Reads `count` bytes into `block` in steps fileRead takes; false on a read error, `*got` the
// bytes that arrived (fewer only at the end).
bool readInto(PlatformFile* file, unsigned char* block, size_t count, size_t* got) {
    *got = 0;
    while (*got < count) {
        const uint32_t step = static_cast<uint32_t>(std::min<size_t>(count - *got, readStep));
        uint32_t arrived = 0;
        if (!fileRead(file, block + *got, step, &arrived)) return false;
        *got += arrived;
        if (arrived < step) break;
    }
    return true;
}

// A regular file: its size is bounded before anything is allocated for it.
bool readRegular(PlatformFile* file, uint64_t cap, WholeFile& out, ReadProblem& problem) {
    uint64_t size = 0;
    if (!fileSize(file, &size)) return refuse(problem, ReadFailure::cannotRead, fileLastError());
    if (size > cap || size >= SIZE_MAX) return refuse(problem, ReadFailure::overCap, 0);
    unsigned char* block = static_cast<unsigned char*>(zeroAlloc(static_cast<size_t>(size) + 1));
    if (!block) return refuse(problem, ReadFailure::outOfMemory, 0);
    size_t got = 0;
    const bool read = readInto(file, block, static_cast<size_t>(size), &got);
    if (!read || got != size) {
        zeroFree(block);
        // A file that shrank while read ends early without an error of the system's.
        return refuse(problem, ReadFailure::cannotRead, read ? 0 : fileLastError());
    }
    out = {block, static_cast<size_t>(size)};
    return true;
}

// Pieces of a stream as they arrived, each from zeroAlloc, released on every way out; 64 of
// them hold more than 4 GiB.
struct Pieces {
    unsigned char* block[64] = {};
    size_t bytes[64] = {};
    size_t count = 0;
    ~Pieces() {
        for (size_t i = 0; i < count; ++i) zeroFree(block[i]);
    }
};

// A stream: read in pieces that grow up to a cap of their own, until its end, refused once it
// passes the cap; then the pieces are joined into one block. A stream over the cap thus holds
// no more than the cap and one piece, and one that fits twice its size for a moment.
bool readStream(PlatformFile* file, uint64_t cap, WholeFile& out, ReadProblem& problem) {
    // Half the address space at most, so that every size below (and its byte past the cap) fits.
    const size_t limit = cap >= SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<size_t>(cap);
    Pieces pieces;
    size_t size = 0;
    for (size_t room = firstStreamBlock;; room = std::min(room * 2, largestStreamPiece)) {
        // One byte past the cap tells a stream over it from one that ends there.
        room = std::min(room, limit + 1 - size);
        if (pieces.count == sizeof pieces.block / sizeof pieces.block[0]) {
            return refuse(problem, ReadFailure::overCap, 0);
        }
        unsigned char* block = static_cast<unsigned char*>(zeroAlloc(room));
        if (!block) return refuse(problem, ReadFailure::outOfMemory, 0);
        pieces.block[pieces.count++] = block;
        size_t got = 0;
        const bool read = readInto(file, block, room, &got);
        pieces.bytes[pieces.count - 1] = got;
        size += got;
        if (!read) return refuse(problem, ReadFailure::cannotRead, fileLastError());
        if (size > limit) return refuse(problem, ReadFailure::overCap, 0);
        if (got < room) break;  // the stream ended
    }
    unsigned char* whole = static_cast<unsigned char*>(zeroAlloc(size + 1));
    if (!whole) return refuse(problem, ReadFailure::outOfMemory, 0);
    for (size_t i = 0, at = 0; i < pieces.count; at += pieces.bytes[i++]) {
        std::memcpy(whole + at, pieces.block[i], pieces.bytes[i]);
    }
    out = {whole, size};
    return true;
}

// Writes all `size` bytes in steps fileWrite takes; false at the first that fails.
bool writeAll(PlatformFile* file, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t done = 0; done < size;) {
        const uint32_t step = static_cast<uint32_t>(std::min<size_t>(size - done, readStep));
        if (!fileWrite(file, bytes + done, step)) return false;
        done += step;
    }
    return true;
}

bool saveRefused(SaveProblem& problem, SaveFailure failure, unsigned long error) {
    problem = {failure, error};
    return false;
}

// True when the file at `path` holds exactly the `size` bytes at `expected`.
bool fileHolds(const char* path, const void* expected, size_t size) {
    WholeFile now;
    ReadProblem problem;
    if (!fileReadWhole(path, size, WholeFileSource::fileOnly, now, problem)) return false;
    const bool same = now.size == size && std::memcmp(now.bytes, expected, size) == 0;
    zeroFree(now.bytes);
    return same;
}

// Writes the `size` bytes at `data` into a new temporary beside `target`, its name put in
// `temporary` (`room` bytes), `prepare` (when given) run on the open temporary before any content:
// true with the temporary complete and closed; false with nothing left, and fileLastError set or,
// when `prepare` refused, `*prepareRefused` set and whatever `prepare` told kept.
bool writeTemporaryBeside(const char* target, char* temporary, size_t room, const void* data,
                          size_t size, bool (*prepare)(void* context, PlatformFile* file),
                          void* context, bool* prepareRefused) {
    bool outOfMemory = false;
    PlatformFile* file = fileCreateTemporary(target, temporary, room, true, &outOfMemory);
    if (!file) {
        const unsigned long error = fileLastError();
        if (outOfMemory) fileRemove(temporary);
        setFileLastError(error);
        return false;
    }
    bool ok = true;
    unsigned long error = 0;
    if (prepare && !prepare(context, file)) {
        ok = false;
        if (prepareRefused) *prepareRefused = true;
    } else if (!writeAll(file, data, size)) {
        ok = false;
        error = fileLastError();
    }
    if (!fileClose(file) && ok) {
        ok = false;
        error = fileLastError();
    }
    if (!ok) {
        fileRemove(temporary);
        setFileLastError(error);
    }
    return ok;
}

// The new content under a temporary name beside the user file, with its mode, owner and group,
// on the disk: true with its name in `temporary`, or false with `problem` set and nothing left.
bool writeBeside(UserFile* user, const void* data, size_t size, std::string& temporary,
                 SaveProblem& problem) {
    const char* target = userFilePath(user);
    temporary.assign(std::strlen(target) + temporaryPathExtra, '\0');
    struct Lending {
        UserFile* user;
        SaveProblem* problem;
    } lending{user, &problem};
    // The mode before the content, so that the text of a file only its owner may read is never
    // in one that others may.
    const auto lend = [](void* context, PlatformFile* file) {
        const Lending* l = static_cast<const Lending*>(context);
        return userFileLend(l->user, file, *l->problem);
    };
    bool lendRefused = false;
    if (!writeTemporaryBeside(target, &temporary[0], temporary.size(), data, size, lend, &lending,
                              &lendRefused)) {
        if (!lendRefused) problem = {SaveFailure::cannotWrite, fileLastError()};
        return false;
    }
    temporary.resize(std::strlen(temporary.c_str()));
    return true;
}

}  // namespace

void setFileLastError(unsigned long code) {
    lastError = code;
}

unsigned long fileLastError() {
    return lastError;
}

uint64_t temporaryRandom() {
    const uint64_t seeded = faultGates.nameSeed.load();
    if (seeded != 0) return faultGates.nameSeed++;
    return systemRandom();
}

bool fileReadWhole(const char* path, uint64_t cap, WholeFileSource source, WholeFile& out,
                   ReadProblem& problem) {
    out = {nullptr, 0};
    problem = {ReadFailure::none, 0, cap};
    bool stream = false;
    PlatformFile* file = openWhole(path, source, &stream, problem);
    if (!file) return false;
    const bool ok =
        stream ? readStream(file, cap, out, problem) : readRegular(file, cap, out, problem);
    fileClose(file);
    assert(ok == (out.bytes != nullptr));
    return ok;
}

bool fileWriteWhole(const char* target, const void* data, size_t size) {
    const size_t room = std::strlen(target) + temporaryPathExtra;
    char* temporary = static_cast<char*>(zeroAlloc(room));
    if (!temporary) {
        setFileLastError(0);
        return false;
    }
    bool ok = writeTemporaryBeside(target, temporary, room, data, size, nullptr, nullptr, nullptr);
    if (ok && !fileReplace(temporary, target)) {
        ok = false;
        const unsigned long error = fileLastError();
        fileRemove(temporary);
        setFileLastError(error);
    }
    zeroFree(temporary);
    return ok;
}

bool fileSaveUserFile(const char* path, const void* read, size_t readSize, const void* data,
                      size_t size, SaveProblem& problem) {
    problem = {SaveFailure::none, 0};
    UserFileFacts facts = {};
    UserFile* user = userFileOpen(path, facts);
    if (!user) return saveRefused(problem, SaveFailure::cannotOpen, fileLastError());
    // Released on every way out, memory running out in the folder's clean-up included.
    const std::unique_ptr<UserFile, void (*)(UserFile*)> held(user, userFileClose);
    // A read-only file: the user who made it so meant it to stay.
    const SaveFailure refused = !facts.regular    ? SaveFailure::notRegular
                                : facts.links > 1 ? SaveFailure::hardLinked
                                : facts.readOnly  ? SaveFailure::cannotReplace
                                                  : SaveFailure::none;
    if (refused != SaveFailure::none) {
        return saveRefused(problem, refused, facts.readOnly ? readOnlyError : 0);
    }
    const char* target = userFilePath(user);
    folderRemoveLeftovers(splitLastName(target).folder.c_str());
    std::string temporary;
    bool ok = writeBeside(user, data, size, temporary, problem);
    if (ok) {
        if (faultGates.beforeUserFileReplaced) faultGates.beforeUserFileReplaced.load()(target);
        // Still the same file holding what was read: an edit made meanwhile is never lost. (One
        // made between this look and the replace, a moment, still would be.)
        if (!userFileStillThere(user) || !fileHolds(target, read, readSize)) {
            ok = saveRefused(problem, SaveFailure::changed, 0);
        } else if (!userFileReplace(user, temporary.c_str())) {
            ok = saveRefused(problem, SaveFailure::cannotReplace, fileLastError());
        }
        if (!ok) fileRemove(temporary.c_str());
    }
    return ok;
}
