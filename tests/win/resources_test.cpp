// The program's resources, read from StavoraDesktop.exe itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/win/win_support.h"

namespace {

// Checks the resources built into the program's executable by opening it as data and comparing
// what it holds with literal expected values. The fixture loads the module before each of its
// tests and frees it afterwards. The icon and dialog tests take a copy of a resource's bytes and
// decode the binary layout by hand, while strings and accelerators go through the system's
// loaders. The language test gathers its results through nested enumeration callbacks into a
// shared vector. The version test needs no module and reads the file by its path.
std::string programPath() {
    return executableFolder() + "\\StavoraDesktop.exe";
}

struct ProgramResources : ::testing::Test {
    HMODULE program = nullptr;
    void SetUp() override {
        // Loaded as a data file, the module is mapped without running its entry point or resolving
        // its imports; the handle serves for resource look-ups, not for calling code.
        program = LoadLibraryExA(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(program, nullptr) << programPath();
    }
    void TearDown() override { FreeLibrary(program); }

    // Returns a copy of the resource's bytes, so the result doesn't depend on the mapping. A
    // resource that isn't found gives an empty string, which is why callers assert a size before
    // reading fields.
    std::string raw(LPCSTR type, LPCSTR name) {
        HRSRC found =
            FindResourceExA(program, type, name, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
        if (!found) return std::string();
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
        return std::string(bytes, SizeofResource(program, found));
    }
};

// Filled by the callbacks below, one entry for each language of each named resource, so values
// repeat. It outlives a test and has to be cleared before an enumeration.
std::vector<WORD> languages;
BOOL CALLBACK onLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR) {
    languages.push_back(language);
    return TRUE;
}
// The type and name may be integer ids in pointer form, so they are passed on untouched and not
// read as text. Returning TRUE keeps the enumeration going.
BOOL CALLBACK onName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR) {
    EnumResourceLanguagesA(module, type, name, onLanguage, 0);
    return TRUE;
}
BOOL CALLBACK onType(HMODULE module, LPSTR type, LONG_PTR) {
    EnumResourceNamesA(module, type, onName, 0);
    return TRUE;
}

TEST_F(ProgramResources, EveryResourceIsJapanese) {
    languages.clear();
    EnumResourceTypesA(program, onType, 0);
    // With nothing enumerated the loop below would pass without checking anything.
    ASSERT_FALSE(languages.empty());
    // 0x0411 is Japanese with the default sublanguage: (1 << 10) | 0x11.
    for (WORD language : languages) EXPECT_EQ(language, 0x0411);
}

TEST_F(ProgramResources, TheStringTableNamesTheClassAndTheTitle) {
    char text[260];
    for (UINT id : {1u, 2u}) {
        ASSERT_GT(LoadStringA(program, id, text, sizeof text), 0);
        EXPECT_STREQ(text, "Stavora Desktop");
    }
}

TEST_F(ProgramResources, CtrlQMeansExitAndCtrlGTheFeedCommand) {
    HACCEL table = LoadAcceleratorsA(program, "GENERIC");
    ASSERT_NE(table, nullptr);
    ACCEL entries[4];
    // Room for four, though two are expected: a third entry would make the count 3 and fail here
    // instead of being cut off.
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 4), 2);
    const struct { WORD key, command; } expected[] = {{'Q', 1000}, {'G', 40004}};
    for (int i = 0; i < 2; ++i) {
        // Bit 0x80 can mark a table's last entry and is no part of the key combination. The rest
        // must match exactly, so an added Shift or Alt fails.
        EXPECT_EQ(entries[i].fVirt & ~0x80, FVIRTKEY | FCONTROL);
        EXPECT_EQ(entries[i].key, expected[i].key);
        EXPECT_EQ(entries[i].cmd, expected[i].command);
    }
    DestroyAcceleratorTable(table);
}

#pragma pack(push, 2)
// The entry as stored, 14 bytes. Without the packing the compiler would pad it to 16, and both the
// size check and the step from entry to entry would be wrong.
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, TheIconHasA32And16PixelImageOfSixteenColours) {
    std::string group = raw(RT_GROUP_ICON, MAKEINTRESOURCEA(101));
    ASSERT_GE(group.size(), 6u);
    WORD count;
    // The group starts with three words, the image count being the third. Two images make 6 + 2 *
    // 14 = 34 bytes.
    std::memcpy(&count, group.data() + 4, 2);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        IconGroupEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        sizes.push_back(entry.width);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.colours, 16);
        std::string image = raw(RT_ICON, MAKEINTRESOURCEA(entry.id));
        ASSERT_GE(image.size(), 40u);
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biWidth, entry.width);
        EXPECT_EQ(header.biHeight, 2 * entry.width);  // the colours and the mask
        EXPECT_EQ(header.biBitCount, 4);
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
}

// Reads the classic dialog template field by field.
struct TemplateReader {
    // A reference, so the string must outlive the reader.
    const std::string& bytes;
    size_t at;
    WORD word() {
        WORD w;
        std::memcpy(&w, bytes.data() + at, 2);
        at += 2;
        return w;
    }
    DWORD dword() {
        DWORD d;
        std::memcpy(&d, bytes.data() + at, 4);
        at += 4;
        return d;
    }
    // A string or ordinal field: an ordinal comes back as "#n".
    std::wstring text() {
        WORD first = word();
        if (first == 0xFFFF) return L"#" + std::to_wstring(word());
        std::wstring out;
        // The first word is already consumed and is itself the first character; the loop ends
        // after reading the terminating zero, leaving the offset at the next field.
        for (WORD c = first; c != 0; c = word()) out += static_cast<wchar_t>(c);
        return out;
    }
    // Rounds up to a multiple of four from the template's start: 18 becomes 20, and 20 stays.
    void align() { at = (at + 3) & ~size_t(3); }
};

struct ControlTemplate {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    std::wstring windowClass, text;
};

TEST_F(ProgramResources, TheAboutBoxIsAClassicDialogWithFourControls) {
    const std::string bytes = raw(RT_DIALOG, "ABOUTBOX");
    ASSERT_GT(bytes.size(), 18u);
    TemplateReader r{bytes, 0};
    EXPECT_EQ(r.dword(), 0x80C800C0u) << "style";
    EXPECT_EQ(r.dword(), 0u) << "extended style";
    WORD count = r.word();
    EXPECT_EQ(count, 4);
    const short frame[] = {0, 0, 203, 93};
    for (short expected : frame) EXPECT_EQ(static_cast<short>(r.word()), expected);
    EXPECT_EQ(r.text(), L"") << "menu";
    EXPECT_EQ(r.text(), L"") << "class";
    EXPECT_EQ(r.text(), L"Stavora Desktop version information");
    // Point size and typeface are present because the style includes DS_SETFONT (0x40).
    EXPECT_EQ(r.word(), 9) << "point size";
    EXPECT_EQ(r.text(), L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF");

    // Class ordinals 128 and 130 are the system's button and static control. The second control's
    // text "#101" is the id of the icon group tested above.
    const ControlTemplate expected[] = {
        {0x50010001, 76, 72, 50, 14, 1, L"#128", L"OK"},
        {0x50000003, 50, 18, 20, 20, 0xFFFF, L"#130", L"#101"},
        {0x50020000, 78, 25, 118, 8, 0xFFFF, L"#130", L"Stavora Desktop Version 1.0"},
        {0x50020001, 7, 49, 189, 8, 0xFFFF, L"#130", L""},
    };
    // The count check above doesn't stop the test, so the second bound keeps the index inside the
    // table.
    for (WORD i = 0; i < count && i < 4; ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        // Each control starts on a four-byte boundary, but the strings before it can end on any
        // even offset.
        r.align();
        ControlTemplate c;
        c.style = r.dword();
        EXPECT_EQ(r.dword(), 0u) << "extended style";
        c.x = static_cast<short>(r.word());
        c.y = static_cast<short>(r.word());
        c.cx = static_cast<short>(r.word());
        c.cy = static_cast<short>(r.word());
        c.id = r.word();
        c.windowClass = r.text();
        c.text = r.text();
        WORD extra = r.word();
        r.at += extra;
        EXPECT_EQ(c.style, expected[i].style);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.cx, expected[i].cx);
        EXPECT_EQ(c.cy, expected[i].cy);
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_TRUE(c.windowClass == expected[i].windowClass);
        // The last control's text only has to be non-empty; its blank entry in the table isn't
        // compared.
        if (i < 3) {
            EXPECT_TRUE(c.text == expected[i].text);
        } else {
            EXPECT_FALSE(c.text.empty()) << "the maker's notice";
        }
    }
}

TEST(ProgramVersion, NamesTheProductAndVersionOne) {
    std::string path = programPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    // The queries return pointers into `info`, which must stay alive while they are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Major version in the high word, minor in the low: 4.0. The displayed strings below are
    // separate data and say 1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00040000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00040000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page. 0x0411 with 1252 (0x04E4) gives
    // the "041104E4" in the string queries below.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1252);

    const std::pair<const char*, const char*> strings[] = {
        {"FileVersion", "Version 1.0"},
        {"ProductVersion", "Version 1.0"},
        {"FileDescription", "Stavora Desktop"},
        {"InternalName", "Stavora Desktop"},
        {"ProductName", "Stavora"},
    };
    for (const auto& s : strings) {
        char* value = nullptr;
        std::string query = std::string("\\StringFileInfo\\041104E4\\") + s.first;
        ASSERT_TRUE(
            VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << s.first;
        EXPECT_STREQ(value, s.second) << s.first;
    }
}

}  // namespace
