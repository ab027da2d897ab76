// Whole files read and written through the operating system, never waiting on a file another
// program holds. Every output file is written one way: under a temporary name beside it that
// nobody can have planted, brought to the disk, then put in place in one step, so that a run cut
// short leaves the old file or the new one and nothing is ever written through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatformFile;

// Opens an existing regular file for reading, shared for reading, without ever waiting on it;
// null when it cannot, and for a folder, a pipe or a device. When `outOfMemory` is given it is
// set to whether a null came only because memory for the open file could not be had: the file
// itself may well be there.
PlatformFile* fileOpenRead(const char* path, bool* outOfMemory = nullptr);
// Opens the picture a route file names, as fileOpenRead does: `written` is the path as the route
// file gives it, `routeFile` the route file's own path. A relative path is taken relative to the
// route file's folder. On POSIX, a path that is not there as written is looked for with "\" as a
// separator, then converted from code page 932 to UTF-8, then each folder and file name matched
// ignoring ASCII case (the smallest matching name in byte order when several match). Null when
// the picture cannot be opened, `written` is empty, the path does not fit, or it has more folder
// levels than are followed (a picture never found rather than another file found by a path cut
// short); `outOfMemory` as for fileOpenRead.
PlatformFile* fileOpenPicture(const char* routeFile, const char* written,
                              bool* outOfMemory = nullptr);
// The file's size in bytes as it was when opened; false when it cannot be told.
bool fileSize(PlatformFile* file, uint64_t* size);
// Reads up to `count` bytes; `*got` receives how many arrived. False on a read error.
bool fileRead(PlatformFile* file, void* buffer, uint32_t count, uint32_t* got);
// Reads up to `count` bytes from `offset` on, whatever was read before. `*got` receives how many
// arrived (fewer at the file's end). False on a read error.
bool fileReadAt(PlatformFile* file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got);

// The largest route file read: far above any route a person writes (255 stations of a large
// line come to about 4 MB).
constexpr uint64_t routeFileCap = uint64_t{64} << 20;
// The largest database read: far above what the handheld holds, and still room in a 32-bit
// process for what is made of it.
constexpr uint64_t databaseCap = uint64_t{1} << 30;

// What fileReadWhole takes besides a regular file.
enum class WholeFileSource {
    fileOnly,    // a route file: a folder, a pipe or a device is refused
    streamsToo,  // a database: also standard input, a pipe, a FIFO or a terminal, read to its end
};

// A whole file's bytes, in a zero-filled block from zeroAlloc (platform/memory.h) of at least
// `size` + 1 bytes, so that even an empty file's bytes lie somewhere and end in a zero byte.
// The caller releases it with zeroFree.
struct WholeFile {
    unsigned char* bytes;
    size_t size;
};

enum class ReadFailure { none, cannotOpen, folder, device, overCap, outOfMemory, cannotRead };

// Why fileReadWhole refused: what, the system's error code (0 when it gave none), and the cap;
// readProblemText (log/file_problems.h) words it.
struct ReadProblem {
    ReadFailure failure;
    unsigned long error;
    uint64_t cap;
};

// Reads the whole file at `path`, at most `cap` bytes, into `out`: true, or false with `problem`
// saying why and `out` empty (nothing left allocated). A stream is read in growing steps up to
// the cap; a FIFO without a writer reads as empty rather than waiting for one.
bool fileReadWhole(const char* path, uint64_t cap, WholeFileSource source, WholeFile& out,
                   ReadProblem& problem);

// The system's error code of the last file function that failed on this thread (errno, or
// GetLastError on Windows); 0 when the system gave none (a refusal of the program's own).
unsigned long fileLastError();
// The system's own words for an error code, as UTF-8, on Windows in the user's language; empty
// for 0 and for a code the system has no words for. (log/file_problems.h words a failure.)
std::string systemReason(unsigned long code);

// Bytes a temporary path takes beyond its target's path, terminating zero included.
constexpr size_t temporaryPathExtra = 48;
// The temporary path for `target` with the random part `random`: the same folder, a name
// ".stavora-PID-RANDOM.tmp" carrying this process's id. False when it does not fit `outSize`.
bool temporaryPath(const char* target, uint64_t random, char* out, size_t outSize);
// Creates a new file beside `target` under a temporary name (temporaryPath with a fresh random
// part), only where nothing holds that name, never through a link; `temporary` receives its
// path (`temporarySize` bytes, at least the target's length + temporaryPathExtra). With
// `syncOnClose`, fileClose brings it to the disk; without, folderSync of its folder does (for
// many files at once). Null when it cannot (fileLastError says why); `outOfMemory` as for
// fileOpenRead: then the file may have been made, under `temporary`.
PlatformFile* fileCreateTemporary(const char* target, char* temporary, size_t temporarySize,
                                  bool syncOnClose, bool* outOfMemory = nullptr);
// Creates a new file for writing under exactly `path`, only where nothing holds the name, never
// through a link. For the files of a new folder of the program's own (folderCreateTemporary):
// folderSync of the folder brings them to the disk. Null when it cannot (fileLastError says why).
PlatformFile* fileCreateNew(const char* path);
// True when nothing at all holds `path`: no file, no folder, no link (a dangling one included).
bool pathFree(const char* path);
// Makes a new, empty folder beside `target` under a temporary name of the same pattern as
// temporaryPath's, only where nothing holds the name; `temporary` as for fileCreateTemporary.
// False when it cannot (fileLastError says why).
bool folderCreateTemporary(const char* target, char* temporary, size_t temporarySize);
// Gives the folder `source` the name `target` in one step, where nothing holds that name:
// nothing is ever replaced. False when it cannot (fileLastError says why). A test can make it
// fail as a replace (the fault gates).
bool folderRename(const char* source, const char* target);
// Removes `folder` with the files and links in it (a link itself, never what it points to), as a
// failed or killed run of the program left it; a folder inside it keeps it. False when the
// folder stays.
bool folderRemoveWritten(const char* folder);
// Removes from `folder` ("" for the current one) what runs that were killed left: regular files
// and folders (folderRemoveWritten) of the temporary-name pattern whose process no longer runs.
// Anything else is left alone.
void folderRemoveLeftovers(const char* folder);
// The names (system bytes) of the regular files in `folder` ("" for the current one), in no
// order; none when it cannot be read.
std::vector<std::string> folderFileNames(const char* folder);
// Brings everything written in files made without syncOnClose in `folder`, and the folder's own
// names, to the disk; false when that fails. (Windows brings each file to the disk when it is
// closed.)
bool folderSync(const char* folder);
// Writes all `count` bytes; a short write is a failure.
bool fileWrite(PlatformFile* file, const void* data, uint32_t count);
// Closes the file (null is ignored); false when buffered data could not be written.
bool fileClose(PlatformFile* file);
// False when `target` is a name fileReplace would not replace: a folder or a read-only file
// holds it. A symbolic link is a name like any other, replaced itself, whatever it points to.
bool fileMayBeReplaced(const char* target);
// Replaces `target` with `source` in one step, `source` ceasing to exist.
bool fileReplace(const char* source, const char* target);
// Writes `target` whole, the one way (a temporary file brought to the disk, then put in place);
// false, with nothing left behind and the old file as it was, when it cannot.
bool fileWriteWhole(const char* target, const void* data, size_t size);
// Why fileSaveUserFile saved nothing: what, and the system's error code (0 when it gave none).
enum class SaveFailure {
    none,
    cannotOpen,     // the file, or what its link points to, cannot be opened
    notRegular,     // a folder, a device or a pipe holds the name
    hardLinked,     // other names hold the same file: a new file in its place would split them
    ownerNotKept,   // a new file could not be given the file's owner and group
    cannotWrite,    // the new file beside it could not be made, written or brought to the disk
    changed,        // another program changed the file since it was read
    cannotReplace,  // the new file could not be put in the old one's place
};
struct SaveProblem {
    SaveFailure failure;
    unsigned long error;
};

// Saves `data` into the file the user named at `path`, as a careful editor saves: a symbolic
// link is followed and what it points to is saved, the link kept; the new content goes under a
// temporary name beside it, takes the file's mode, owner and group (on Windows its attributes
// and access list), reaches the disk, and then takes the file's place in one step. Just before
// that step the file is read again: unless it still holds the `readSize` bytes at `read`, what
// the caller read, nothing is written. A file with several hard links is refused, as are a
// read-only one and one whose owner or group a new file could not be given (POSIX: only the
// superuser gives a file away). Extended attributes and POSIX access lists are not carried over.
// Temporaries that killed runs left in the file's folder are removed first. True, or false with
// `problem` saying why and the file, and the folder but for those leftovers, as they were.
bool fileSaveUserFile(const char* path, const void* read, size_t readSize, const void* data,
                      size_t size, SaveProblem& problem);
// Removes a file; false when it could not.
bool fileRemove(const char* path);
// Makes the folder `path` and any missing folders above it; true when `path` is a folder
// afterwards (also when it already was one). On failure, the folders it made are removed again.
bool folderCreate(const char* path);
