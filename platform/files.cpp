// The portable part of the file layer: reading a whole file and writing one whole, over the
// primitives of each operating system's side. Failures are told in codes (ReadProblem,
// fileLastError); log/file_problems.h words them.
#include "platform/files.h"

#include <algorithm>
#include <cassert>
#include <cstring>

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
    bool outOfMemory = false;
    PlatformFile* file = fileCreateTemporary(target, temporary, room, true, &outOfMemory);
    bool ok = file != nullptr;
    unsigned long error = ok ? 0 : fileLastError();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t done = 0; ok && done < size;) {
        const uint32_t step = static_cast<uint32_t>(std::min<size_t>(size - done, readStep));
        ok = fileWrite(file, bytes + done, step);
        if (!ok) error = fileLastError();
        done += step;
    }
    if (file && !fileClose(file) && ok) {
        ok = false;
        error = fileLastError();
    }
    if (ok && !fileReplace(temporary, target)) {
        ok = false;
        error = fileLastError();
    }
    if (!ok) {
        if (file || outOfMemory) fileRemove(temporary);
        setFileLastError(error);
    }
    zeroFree(temporary);
    return ok;
}
