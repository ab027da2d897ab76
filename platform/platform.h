// The thin layer between the core and the operating system: zero-filled memory, whole-file
// reading and writing, and profile (INI) look-ups. The POSIX side reads route files with its own
// Windows-faithful profile reader; the Win32 side calls kernel32 directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// ---- Memory -------------------------------------------------------------------------------------

// A zero-filled block of `bytes` bytes (at least one byte is always reserved, so an array of zero
// elements is still a block), or null when memory cannot be had.
void* zeroAlloc(size_t bytes);
// Releases a block from zeroAlloc; null is ignored.
void zeroFree(void* block);
// Blocks from zeroAlloc not yet released: what the tests compare before and after a long run.
unsigned long liveBlockCount();

// Releases a block and sets the pointer that held it to null.
template <class T>
void releaseBlock(T*& block) {
    zeroFree(block);
    block = nullptr;
}

// Every allocation the core makes, the zero-fill helper's and those of its containers, passes
// this gate first. False means "fail this allocation" (a test has asked for it).
bool allocationPermitted();
// Test switch: the nth allocation from now fails (1 = the next one); 0 turns it off.
void failAllocationAt(unsigned long nth);
// Number of allocations that have passed the gate since the program started.
unsigned long allocationCount();

// A standard allocator over the same gate, for the core's containers. It throws std::bad_alloc
// like any other; the core catches it at its boundaries (import, export), never further out.
template <class T>
struct CoreAllocator {
    using value_type = T;
    CoreAllocator() = default;
    template <class U>
    CoreAllocator(const CoreAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T) || !allocationPermitted()) throw std::bad_alloc();
        void* p = ::operator new(n * sizeof(T), std::nothrow);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const CoreAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const CoreAllocator<U>&) const {
        return false;
    }
};

// ---- Files --------------------------------------------------------------------------------------

struct PlatformFile;

// Separator between a folder and a name in the paths this platform builds.
extern const char pathSeparator;
// Longest path, terminating zero included, that the program forms.
extern const size_t maxPathBytes;

// Opens an existing regular file for reading, shared for reading, without ever waiting on it;
// null when it cannot, and for a folder, a pipe or a device.
PlatformFile* fileOpenRead(const char* path);
// Opens the picture a route file names, as fileOpenRead does: `written` is the path as the route
// file gives it, `routeFile` the route file's own path (see resolvePicturePath). Null when the
// picture cannot be opened, `written` is empty, or the path does not fit; fileOpenRanOutOfMemory
// tells when memory ran out on the way.
PlatformFile* fileOpenPicture(const char* routeFile, const char* written);
// True when the last fileOpenRead or fileCreate gave null only because memory for the open file
// could not be had: the file itself may well be there.
bool fileOpenRanOutOfMemory();
// The file's size in bytes as it was when opened; false when it cannot be told.
bool fileSize(PlatformFile* file, uint64_t* size);
// Reads up to `count` bytes; `*got` receives how many arrived. False on a read error.
bool fileRead(PlatformFile* file, void* buffer, uint32_t count, uint32_t* got);
// Reads up to `count` bytes from `offset` on, whatever was read before. `*got` receives how many
// arrived (fewer at the file's end). False on a read error.
bool fileReadAt(PlatformFile* file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got);
// Creates or truncates a file for reading and writing; null when it cannot.
PlatformFile* fileCreate(const char* path);
// Writes all `count` bytes; a short write is a failure.
bool fileWrite(PlatformFile* file, const void* data, uint32_t count);
// Closes the file (null is ignored); false when buffered data could not be written.
bool fileClose(PlatformFile* file);
// Replaces `target` with `source` in one step, `source` ceasing to exist.
bool fileReplace(const char* source, const char* target);
// Removes a file; false when it could not.
bool fileRemove(const char* path);
// Makes the folder `path` and any missing folders above it; true when `path` is a folder
// afterwards (also when it already was one).
bool folderCreate(const char* path);

// Test switches of the file layer: the nth fileWrite from now fails (0 = off); the next
// fileReplace fails (false = off).
void failWriteAt(unsigned long nth);
void failNextReplace(bool fail);

// Where a picture named in a route file is looked for. `written` is the path as the route file
// gives it, `routeFile` the route file's own path. A relative path is taken relative to the route
// file's folder; on POSIX, Windows separators and code page 932 names are mapped to the file that
// exists. Writes a zero-terminated path into `out`: empty when `written` is empty, the path does
// not fit, or it has more folder levels than the resolver follows (a picture never found rather
// than another file found by a path cut short). False only when memory runs out.
bool resolvePicturePath(const char* routeFile, const char* written, char* out, size_t outSize);

// Makes `path` absolute against the current folder without resolving links; false when the
// result does not fit `outSize` bytes.
bool absolutePath(const char* path, char* out, size_t outSize);

// True where command-line arguments arrive in code page 932 (Windows), false where they are
// already the terminal's own bytes.
extern const bool commandLineIsCp932;

// ---- Profile (INI) reading ---------------------------------------------------------------------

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

// ---- Text ---------------------------------------------------------------------------------------

// True for a byte that starts a two-byte character in code page 932.
inline bool isLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The longest prefix of `text` (of `length` bytes) of at most `limit` bytes that does not split
// a two-byte character.
inline size_t characterPrefix(const char* text, size_t length, size_t limit) {
    size_t pos = 0;
    while (pos < length) {
        size_t next =
            pos + ((isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < length) ? 2 : 1);
        if (next > limit) break;
        pos = next;
    }
    return pos;
}

// Converts code page 932 text to UTF-8, writing at most outSize - 1 bytes and a terminating zero.
// Bytes that do not convert become U+FFFD. Returns the number of bytes written.
size_t cp932ToUtf8(const char* text, size_t length, char* out, size_t outSize);

// The same conversion into a string of the caller's type, sized for it: a code page 932
// character takes at most 3 bytes of UTF-8.
template <class String>
String utf8Text(const char* text, size_t length) {
    String out(length * 3 + 1, '\0');
    out.resize(cp932ToUtf8(text, length, &out[0], out.size()));
    return out;
}

// Converts `count` UTF-16 code units to code page 932 into `out` (room for two bytes a unit), one
// character a unit: the unit's own code page 932 character, the one that converts back to that
// unit; or, for a unit without one (a character the code page lacks, half of a surrogate pair),
// "?", and then lacking[i] is set to 1 for that unit (the other flags are left alone). Returns
// the bytes written. Throws std::bad_alloc when memory runs out.
size_t utf16ToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking);
