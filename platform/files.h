// Whole files read and written through the operating system, never waiting on a file another
// program holds.
#pragma once

#include <cstdint>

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
// Creates or truncates a file for reading and writing; null when it cannot. `outOfMemory` as for
// fileOpenRead: then the file may have been created.
PlatformFile* fileCreate(const char* path, bool* outOfMemory = nullptr);
// Creates a file that does not exist yet, for writing; null when the name is taken by anything,
// a symbolic link included, so that nothing is ever written through one. For many files at
// once: closing it does not wait for the disk; folderSync of its folder does.
PlatformFile* fileCreateNew(const char* path);
// Brings everything written in files made by fileCreateNew in `folder`, and the folder's own
// names, to the disk; false when that fails. (Windows brings each such file to the disk when
// it is closed.)
bool folderSync(const char* folder);
// Writes all `count` bytes; a short write is a failure.
bool fileWrite(PlatformFile* file, const void* data, uint32_t count);
// Closes the file (null is ignored); false when buffered data could not be written.
bool fileClose(PlatformFile* file);
// False when `target` is a name fileReplace would not replace: a folder or a read-only file
// holds it.
bool fileMayBeReplaced(const char* target);
// Replaces `target` with `source` in one step, `source` ceasing to exist.
bool fileReplace(const char* source, const char* target);
// Removes a file; false when it could not.
bool fileRemove(const char* path);
// Makes the folder `path` and any missing folders above it; true when `path` is a folder
// afterwards (also when it already was one).
bool folderCreate(const char* path);
