// The Win32 side of the platform layer, over real files in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/path_win32.h"
#include "profile/profile.h"
#include "tests/seams/fault_switches.h"
#include "tests/unicode_text.h"
#include "tests/win/win_support.h"

namespace {

// Macros, so that they join the literals beside them, as in "\\" HYO ".bmp". Each literal ends
// after its escape, which keeps a following letter such as b from being read as another hex digit.
// Code that looks for a backslash byte by byte would cut these characters in two.
#define HYO "\x95\x5C"  // "表": its second byte is the byte of "\"
#define SO "\x83\x5C"   // "ソ", likewise

// Runs with the current folder set to `folder`, restoring it afterwards.
struct CurrentFolder {
    // The current folder belongs to the whole process. Declare this after the TempFolder it
    // enters: it is then destroyed first, and the process has left the folder before the
    // TempFolder's destructor runs, as Windows does not remove a folder that is a process's
    // current one.
    explicit CurrentFolder(const std::string& folder) {
        GetCurrentDirectoryA(sizeof previous, previous);
        SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(previous); }
    char previous[MAX_PATH];
};

TEST(Win32Profile, ABareRouteFileNameIsReadFromTheCurrentFolder) {
    // kernel32 would look a bare name up in the Windows folder; the source keeps the full path.
    TempFolder folder;
    writeFile(folder.path() + "\\route.tdf", "[route]\r\nname=beside the user\r\ncount=12\r\n");
    CurrentFolder here(folder.path());
    ProfileSource* source = profileOpen("route.tdf");
    ASSERT_NE(source, nullptr);
    ProfileCursor cursor;
    char value[profileBufferSize];
    profileString(source, cursor, "route", "name", value);
    EXPECT_STREQ(value, "beside the user");
    EXPECT_EQ(profileInt(source, cursor, "route", "count"), 12u);
    profileClose(source);
}

TEST(Win32Profile, LongValuesAreCutToTheBufferAndAbsentOnesAreEmpty) {
    TempFolder folder;
    std::string path = folder.path() + "\\long.tdf";
    writeFile(path, "[s]\r\nlong=" + std::string(300, 'x') + "\r\n");
    ProfileSource* source = profileOpen(path.c_str());
    ASSERT_NE(source, nullptr);
    ProfileCursor cursor;
    char value[profileBufferSize];
    // Filled with a visible byte, so that the terminator and the zeros expected below can only
    // have been written by the call.
    std::memset(value, 'z', sizeof value);
    profileString(source, cursor, "s", "long", value);
    // Of the 300 characters one less than the buffer's size remains, the last byte being the
    // terminator.
    EXPECT_EQ(std::string(value), std::string(profileBufferSize - 1, 'x'));
    std::memset(value, 'z', sizeof value);
    profileString(source, cursor, "s", "absent", value);
    // The whole buffer is compared, not just the string: an absent key must clear each byte.
    EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, '\0'));
    // The key exists in [s] but the section asked for does not, and the number is then 0.
    EXPECT_EQ(profileInt(source, cursor, "absent", "long"), 0u);
    profileClose(source);
}

TEST(Win32Profile, OnlyReadableFilesOpen) {
    TempFolder folder;
    EXPECT_EQ(profileOpen((folder.path() + "\\absent.tdf").c_str()), nullptr);
    EXPECT_EQ(profileOpen(folder.path().c_str()), nullptr);
    // A route file one byte past the cap (a sparse file: nothing is written into it).
    const std::string huge = folder.path() + "\\huge.tdf";
    // Both sides of the limit: a file of exactly routeFileCap bytes opens, one byte more does not.
    for (const uint64_t size : {routeFileCap, routeFileCap + 1}) {
        HANDLE file =
            CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        // Moving the pointer past the end and setting the end there gives the file its size
        // without writing data. CREATE_ALWAYS has emptied the file of the round before.
        EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        CloseHandle(file);
        ProfileSource* source = profileOpen(huge.c_str());
        EXPECT_EQ(source != nullptr, size == routeFileCap) << size;
        // In the round past the cap the source is null here.
        profileClose(source);
    }
}

// A temporary file beside `target`, its path in `temporary`.
PlatformFile* createBeside(const std::string& target, std::string& temporary) {
    // The C interface writes into a buffer of the caller's, sized as the target's length plus
    // temporaryPathExtra. The string is then cut at the first zero, so that it compares and
    // concatenates as a plain path. The caller closes the returned file, which is null when it
    // could not be made.
    temporary.assign(target.size() + temporaryPathExtra, '\0');
    PlatformFile* file = fileCreateTemporary(target.c_str(), &temporary[0], temporary.size(), true);
    temporary.resize(std::strlen(temporary.c_str()));
    return file;
}

TEST(Win32Files, WhatIsWrittenIsReadBack) {
    TempFolder folder;
    std::string path = folder.path() + "\\data.bin", temporary;
    PlatformFile* out = createBeside(path, temporary);
    ASSERT_NE(out, nullptr);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with the folder and the prefix.
    EXPECT_EQ(temporary.rfind(folder.path() + "\\.stavora-", 0), 0u) << temporary;
    EXPECT_TRUE(fileWrite(out, "abc", 3));
    // Four bytes, the first a zero: data is written by its length and does not end at a zero byte.
    // With the three before it the file holds 7.
    EXPECT_TRUE(fileWrite(out, "\0def", 4));
    EXPECT_TRUE(fileClose(out));
    EXPECT_TRUE(fileReplace(temporary.c_str(), path.c_str()));

    PlatformFile* in = fileOpenRead(path.c_str());
    ASSERT_NE(in, nullptr);
    uint64_t size = 0;
    ASSERT_TRUE(fileSize(in, &size));
    EXPECT_EQ(size, 7u);
    char bytes[16] = {};
    uint32_t got = 0;
    // Asking for 16 bytes of a 7-byte file succeeds; got, not the return value, tells how much
    // arrived.
    EXPECT_TRUE(fileRead(in, bytes, sizeof bytes, &got));
    EXPECT_EQ(std::string(bytes, got), std::string("abc\0def", 7));
    EXPECT_TRUE(fileClose(in));

    WholeFile whole;
    ReadProblem problem;
    // The limit is inclusive: 7 bytes pass a limit of 7, and below a limit of 6 refuses them with
    // the limit named in the message. The bytes read belong to the caller, who frees them with
    // zeroFree.
    ASSERT_TRUE(fileReadWhole(path.c_str(), 7, WholeFileSource::fileOnly, whole, problem));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.bytes), whole.size),
              std::string("abc\0def", 7));
    zeroFree(whole.bytes);
    EXPECT_FALSE(fileReadWhole(path.c_str(), 6, WholeFileSource::fileOnly, whole, problem));
    // In the language the suite runs in (Japanese under scripts/wine-env.sh).
    EXPECT_EQ(readProblemText(problem),
              fillMessage(tr("cannot be read: it is larger than {1}, the most that is read"),
                          {fillMessage(tr("{1} bytes"), {"6"})}));
    // Even where streams are accepted a folder is refused, with a reason of its own.
    EXPECT_FALSE(
        fileReadWhole(folder.path().c_str(), 6, WholeFileSource::streamsToo, whole, problem));
    EXPECT_STREQ(readProblemText(problem).c_str(), tr("cannot be read: it is a folder"));
    EXPECT_FALSE(fileReadWhole("NUL", 6, WholeFileSource::fileOnly, whole, problem));
    EXPECT_STREQ(readProblemText(problem).c_str(),
                 tr("cannot be read: it is a device, not a file"));
}

TEST(Win32Files, AWholeFileIsWrittenBesideAndSharesForReading) {
    TempFolder folder;
    std::string path = folder.path() + "\\data.bin", temporary;
    writeFile(path, "an older and longer file");
    PlatformFile* out = createBeside(path, temporary);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(fileWrite(out, "new", 3));
    // Windows refuses an open whose share mode does not allow the access another handle already
    // has. The writer holds write access, so a reader that shares only reading fails.
    PlatformFile* reader = fileOpenRead(temporary.c_str());  // while it is still being written
    EXPECT_EQ(reader, nullptr) << "a reader sharing only reading cannot join a writer";
    fileClose(reader);
    EXPECT_EQ(readFile(path), "an older and longer file") << "untouched until replaced";
    EXPECT_TRUE(fileClose(out));
    EXPECT_TRUE(fileReplace(temporary.c_str(), path.c_str()));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_TRUE(fileWriteWhole(path.c_str(), "whole", 5));
    EXPECT_EQ(readFile(path), "whole");
}

TEST(Win32Files, TheRequestedWriteFailsAndOnlyThatOne) {
    TempFolder folder;
    std::string temporary;
    PlatformFile* out = createBeside(folder.path() + "\\data.bin", temporary);
    ASSERT_NE(out, nullptr);
    // The count starts here, so the write of "2" is the one refused. It leaves no bytes behind and
    // the file stays usable, which gives "13".
    failWriteAt(2);
    EXPECT_TRUE(fileWrite(out, "1", 1));
    EXPECT_FALSE(fileWrite(out, "2", 1));
    EXPECT_TRUE(fileWrite(out, "3", 1));
    EXPECT_TRUE(fileClose(out));
    EXPECT_EQ(readFile(temporary), "13");
}

TEST(Win32Files, ReplaceMovesOverAnExistingFile) {
    TempFolder folder;
    std::string source = folder.path() + "\\new.tmp", target = folder.path() + "\\StavoraDB.PDB";
    writeFile(source, "new");
    writeFile(target, "old");
    // The fault covers one call: the next replace succeeds without it being reset. After the
    // refused one the target must still hold its old content.
    failNextReplace(true);
    EXPECT_FALSE(fileReplace(source.c_str(), target.c_str()));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(fileReplace(source.c_str(), target.c_str()));
    EXPECT_EQ(readFile(target), "new");
    // Starts as true, so the expectation holds only if readFile reports the source as gone.
    bool exists = true;
    readFile(source, &exists);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(fileRemove(target.c_str()));
    // The second removal is made to fail, so that fileLastError has a known code,
    // ERROR_FILE_NOT_FOUND, for the texts below.
    EXPECT_FALSE(fileRemove(target.c_str()));
    EXPECT_EQ(fileLastError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    // The system's words, as one line that the message goes on from: no stop, no line break.
    const std::string reason = systemReason(fileLastError());
    ASSERT_GE(reason.size(), 3u);
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
    // The ideographic full stop takes three bytes in UTF-8, hence the comparison of the last three
    // and the check of the length before it.
    EXPECT_NE(reason.substr(reason.size() - 3), "\xE3\x80\x82") << reason;
    EXPECT_EQ(withReason("cannot be removed", ERROR_FILE_NOT_FOUND),
              "cannot be removed: " + reason);
    // A code the system has no words for (an application's own, bit 29 set): the system's side
    // says nothing, and the message gives the number in the user's language.
    const unsigned long unknown = 0x20001234;
    EXPECT_EQ(systemReason(unknown), "");
    EXPECT_EQ(withReason("cannot be removed", unknown),
              "cannot be removed: " + fillMessage(tr("error {1}"), {"536875572"}));
    // Code 0 stands for no error, so no reason and no colon are added.
    EXPECT_EQ(withReason("cannot be removed", 0), "cannot be removed");
}

TEST(Win32Files, ATemporaryFileIsMadeOnlyWhereTheNameIsFree) {
    TempFolder folder;
    const std::string path = folder.path() + "\\" HYO ".bmp", held = folder.path() + "\\held";
    // The names the next two temporary files will take: the first is taken already.
    foreseeTemporaryNames(0x5EED);
    std::vector<char> first(path.size() + temporaryPathExtra);
    // Built from the same number as the one foreseen, this is the path the next creation will try
    // first. The file planted there must keep its content while the creation moves on to another
    // name.
    ASSERT_TRUE(temporaryPath(path.c_str(), 0x5EED, first.data(), first.size()));
    writeFile(first.data(), "planted");
    std::string temporary;
    PlatformFile* made = createBeside(path, temporary);
    // Set back before the ASSERT, which may leave the test, so that the foreseen names do not
    // carry over into later tests.
    foreseeTemporaryNames(0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(temporary, std::string(first.data()));
    EXPECT_EQ(readFile(first.data()), "planted");
    EXPECT_TRUE(fileWrite(made, "new", 3));
    EXPECT_TRUE(fileClose(made));
    EXPECT_TRUE(folderSync(folder.path().c_str()));
    EXPECT_EQ(readFile(temporary), "new");
    // Nothing exists at this path yet, since the data went to the temporary name; a free name
    // counts as replaceable. A folder and a read-only file do not.
    EXPECT_TRUE(fileMayBeReplaced(path.c_str()));
    EXPECT_TRUE(fileMayBeReplaced((folder.path() + "\\absent").c_str()));
    EXPECT_FALSE(fileMayBeReplaced(folder.path().c_str()));
    writeFile(held, "kept");
    ASSERT_TRUE(SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(fileMayBeReplaced(held.c_str()));
    EXPECT_FALSE(fileWriteWhole(held.c_str(), "new", 3));
    EXPECT_EQ(readFile(held), "kept");
    // Windows does not delete a read-only file, so the attribute is taken away before the folder's
    // clean-up.
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Files, MissingFilesAndFoldersDoNotOpen) {
    TempFolder folder;
    EXPECT_EQ(fileOpenRead((folder.path() + "\\absent.bmp").c_str()), nullptr);
    std::string temporary;
    EXPECT_EQ(createBeside(folder.path() + "\\absent\\StavoraDB.PDB", temporary), nullptr);
    // A missing folder on the way gives the path error, distinct from ERROR_FILE_NOT_FOUND for a
    // missing name in an existing folder.
    EXPECT_EQ(fileLastError(), static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so without the first test a
    // missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The names directly inside `folder`.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A folder that cannot be searched gives the same empty list as one with nothing in it.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST(Win32Files, FoldersAreMadeWithTheFoldersAboveThem) {
    TempFolder folder;
    // Both separators, and names whose second byte is the byte of a backslash.
    const std::string deep = folder.path() + "\\" HYO "\\" SO "/pics";
    EXPECT_TRUE(folderCreate(deep.c_str()));
    EXPECT_TRUE(isFolder(folder.path() + "\\" HYO "\\" SO "\\pics"));
    // Exactly one name, whole: splitting at the second byte of the character would have made a
    // folder named by its first byte with another inside.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{HYO});
    EXPECT_EQ(namesIn(folder.path() + "\\" HYO), std::vector<std::string>{SO});
    EXPECT_TRUE(folderCreate(deep.c_str())) << "a folder that is there already";
    EXPECT_TRUE(folderCreate((folder.path() + "\\" HYO).c_str()));

    writeFile(folder.path() + "\\file", "x");
    // A file already holding the name is a failure, unlike a folder already there, and so is a
    // file in the middle of the path.
    EXPECT_FALSE(folderCreate((folder.path() + "\\file").c_str()));
    EXPECT_FALSE(folderCreate((folder.path() + "\\file\\pics").c_str()));
    // A path too long makes nothing on the way.
    std::string tooLong = folder.path() + "\\new";
    while (tooLong.size() < MAX_PATH) tooLong += "\\deeper";
    EXPECT_FALSE(folderCreate(tooLong.c_str()));
    EXPECT_FALSE(isFolder(folder.path() + "\\new"));
}

TEST(Win32Memory, BlocksAreZeroFilledAndTheGateCanRefuseOne) {
    unsigned char* block = static_cast<unsigned char*>(zeroAlloc(4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4096), std::string(4096, '\0'));
    zeroFree(block);
    void* empty = zeroAlloc(0);
    // A request for no bytes still gives a block, so a null result can be read as a failure.
    EXPECT_NE(empty, nullptr);
    zeroFree(empty);

    // Counted from here: the second of the next three requests is refused, and the third succeeds
    // again.
    failAllocationAt(2);
    void* first = zeroAlloc(8);
    void* second = zeroAlloc(8);
    void* third = zeroAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    zeroFree(first);
    zeroFree(third);
}

// A route file's path, a picture's path as written in it, and the path the two should give.
struct PictureCase {
    const char* routeFile;
    const char* written;
    const char* expected;
};

TEST(Win32Paths, PicturesAreFoundBesideTheRouteFile) {
    const PictureCase cases[] = {
        {"C:\\routes\\minato.tdf", "map.bmp", "C:\\routes\\map.bmp"},
        {"C:\\routes\\minato.tdf", "maps\\a.bmp", "C:\\routes\\maps\\a.bmp"},
        {"C:\\routes\\minato.tdf", "..\\a.bmp", "C:\\routes\\..\\a.bmp"},
        {"C:\\routes\\minato.tdf", "\\pictures\\a.bmp", "\\pictures\\a.bmp"},
        {"C:\\routes\\minato.tdf", "/pictures/a.bmp", "/pictures/a.bmp"},
        {"C:\\routes\\minato.tdf", "D:\\a.bmp", "D:\\a.bmp"},
        {"C:\\routes\\minato.tdf", "d:a.bmp", "d:a.bmp"},
        {"C:\\routes\\minato.tdf", "\\\\server\\share\\a.bmp", "\\\\server\\share\\a.bmp"},
        {"C:/routes/minato.tdf", "map.bmp", "C:/routes/map.bmp"},
        // The route file's own name ends in a character whose second byte is "\".
        {"C:\\routes\\" HYO ".tdf", "map.bmp", "C:\\routes\\map.bmp"},
        {"C:\\" SO "\\" HYO ".tdf", HYO ".bmp", "C:\\" SO "\\" HYO ".bmp"},
        {"minato.tdf", "map.bmp", "map.bmp"},
        {"C:\\routes\\minato.tdf", "", ""},
    };
    // Paths that start at a root or name a drive stay as written, even the drive-relative d:a.bmp;
    // others replace the route file's name, with ".." and the separators left alone. For the route
    // file named HYO, a bytewise search for the last backslash would stop inside the name and
    // leave its first byte in the result.
    for (const PictureCase& c : cases) {
        char out[MAX_PATH];
        std::memset(out, 'z', sizeof out);
        ASSERT_TRUE(resolvePicturePath(c.routeFile, c.written, out, sizeof out));
        EXPECT_STREQ(out, c.expected) << c.routeFile << " + " << c.written;
    }
}

TEST(Win32Paths, APictureThatDoesNotFitIsNotFound) {
    std::string folder = "C:\\" + std::string(240, 'f') + "\\route.tdf";
    char out[MAX_PATH];
    // The folder takes 244 characters with its separator and the picture's name 23, together 267,
    // more than MAX_PATH. The call still returns true and gives an empty path, the same result as
    // for a picture with no name.
    ASSERT_TRUE(resolvePicturePath(folder.c_str(), "a-long-picture-name.bmp", out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(Win32Paths, RelativePathsBecomeFullPaths) {
    TempFolder folder;
    CurrentFolder here(folder.path());
    char out[MAX_PATH];
    ASSERT_TRUE(absolutePath("minato.tdf", out, sizeof out));
    char current[MAX_PATH];
    // The expected folder is read back from the system, because its spelling may differ from the
    // one that was set.
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(std::string(out), std::string(current) + "\\minato.tdf");
    // A buffer of 4 cannot hold the path, and here that is reported as a failure, not as an empty
    // result.
    EXPECT_FALSE(absolutePath("minato.tdf", out, 4));
}

// outSize is the room given to the conversion, terminator included. The two characters of the last
// case need 3 + 3 + 1 = 7 bytes, so with 6 only the first is written, and no part of the second.
struct TextCase {
    std::string input, expected;
    size_t outSize;
};

TEST(Win32Text, CodePage932BecomesUtf8) {
    const TextCase cases[] = {
        {"\x8D\x60\x92\xAC", "\xE6\xB8\xAF\xE7\x94\xBA", 64},  // 港町
        {"\xB2\xDD", "\xEF\xBD\xB2\xEF\xBE\x9D", 64},          // half-width ｲﾝ
        {"a\x81 b", "a\xEF\xBF\xBD b", 64},                    // a lead byte, then no trail byte
        {"a\x95", "a\xEF\xBF\xBD", 64},                        // a lead byte without its pair
        {"\x8D\x60\x92\xAC", "\xE6\xB8\xAF", 6},               // only what fits, whole
    };
    for (const TextCase& c : cases) {
        char out[64];
        // The returned length leaves out the terminator, which must stand right after it. In the
        // broken pair "a\x81 b" the lead byte alone becomes the replacement character, and the
        // space after it is kept.
        size_t n = cp932ToUtf8(c.input.data(), c.input.size(), out, c.outSize);
        EXPECT_EQ(std::string(out, n), c.expected);
        EXPECT_EQ(out[n], '\0');
    }
}

TEST(Win32Text, Utf16BecomesCodePage932ACharacterAUnit) {
    expectUtf16Conversions();
}

}  // namespace
