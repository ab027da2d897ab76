// What each operating system's side gives the portable part of the file layer (files.cpp).
#pragma once

#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"

// Opens `path` for fileReadWhole: a regular file (`*stream` false; fileSize tells its size) or,
// when `source` takes them, a stream read to its end (`*stream` true). Null with `problem` set.
PlatformFile* openWhole(const char* path, WholeFileSource source, bool* stream,
                        ReadProblem& problem);
// Sets what fileLastError answers on this thread.
void setFileLastError(unsigned long code);
// A random number from the system's random source, which no other program can foretell.
uint64_t systemRandom();
// The next random part of a temporary name: from the system's random source, or counting up
// from the seed a test set (faultGates.nameSeed).
uint64_t temporaryRandom();

// What makeUnderTemporaryName's `make` did with one name.
enum class TemporaryMade { made, taken, failed };
// The system's error codes for a path too long and a name taken.
extern const unsigned long nameTooLongError, nameTakenError;
// The system's error code for a file nobody may write to.
extern const unsigned long readOnlyError;
// Tries fresh temporary names beside `target` (temporaryPath's, into `temporary`) until `make`
// makes one; a name taken is passed over for the next, as random names are taken only when
// planted. False when none was made (fileLastError says why).
template <class Make>
bool makeUnderTemporaryName(const char* target, char* temporary, size_t temporarySize, Make make) {
    constexpr int attempts = 16;
    for (int i = 0; i < attempts; ++i) {
        if (!temporaryPath(target, temporaryRandom(), temporary, temporarySize) ||
            std::strlen(temporary) + 1 > maxPathBytes) {
            setFileLastError(nameTooLongError);
            return false;
        }
        const TemporaryMade made = make(static_cast<const char*>(temporary));
        if (made != TemporaryMade::taken) return made == TemporaryMade::made;
    }
    setFileLastError(nameTakenError);
    return false;
}

// The file a user named, as fileSaveUserFile found it: where it is, its links resolved, and
// what the file is, so that a new file can take its place.
struct UserFile;
// What the file a user named is, as userFileOpen found it.
struct UserFileFacts {
    bool regular;         // a file on a disk, not a folder, a device or a pipe
    unsigned long links;  // the names that hold it
    bool readOnly;
};
// Finds the file at `path` through any links, and what it is: null when it cannot be opened
// (fileLastError says why).
UserFile* userFileOpen(const char* path, UserFileFacts& facts);
// The path of the file itself, no link in it.
const char* userFilePath(const UserFile* user);
// Gives `file`, still empty, the user file's owner, group and mode (on Windows its attributes;
// the replace keeps its access list); false with `problem` set when it cannot.
bool userFileLend(const UserFile* user, PlatformFile* file, SaveProblem& problem);
// True when the user file's path still holds the file found, not a link or another file.
bool userFileStillThere(const UserFile* user);
// Puts `temporary` in the user file's place in one step; false when it cannot (fileLastError
// says why). A test can make it fail (the fault gates).
bool userFileReplace(const UserFile* user, const char* temporary);
// Releases what userFileOpen took (null is ignored).
void userFileClose(UserFile* user);
