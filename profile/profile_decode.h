// Decoding a profile file into the code page 932 text that the profile index is built over, as
// the system reads one: code page 932 unless the file starts with a byte-order mark, Unicode
// (UTF-16LE, UTF-16BE, UTF-8) brought to code page 932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

// Built with STAVORA_PLAIN_PATHS=1, the profile reader takes the plain path beside each of its
// fast paths: a character at a time where a fast path takes a word or a memchr, no shortcut for
// short values or names, and no start from the cursor. The fuzz replays run in such a build as
// well, so that both paths are shown to give the same answers.
#ifndef STAVORA_PLAIN_PATHS
#define STAVORA_PLAIN_PATHS 0
#endif
constexpr bool profilePlainPaths = STAVORA_PLAIN_PATHS != 0;

// THE DECODED TEXT'S INVARIANT, which the index's fast paths rest on: in the text decoding gives,
// every lead byte (0x81-0x9F, 0xE0-0xFC) is followed by a trail byte, and a trail byte is always
// 0x40 or more. So every byte below 0x40 (the blanks, the line breaks, "=", the zero byte) is a
// character of its own, and the text can be searched for one a byte at a time, with memchr,
// without finding the second half of a character. Bytes of 0x40 and more ("[", "]", "\", ASCII
// letters) can be trail bytes and still need a walk by character. And every double-byte
// character is one the system's folding leaves as it is (cp932/fold.h): a name looked up is
// folded the same way before it is compared with the names of the text.

// The byte-order mark a profile file starts with, which decides how it is read.
enum class ProfileMark : uint8_t { none, utf16le, utf16be, utf8 };
ProfileMark profileMark(const unsigned char* data, size_t size);
// How many bytes the mark takes.
size_t profileMarkSize(ProfileMark mark);

// Where a key's or a section's line is in the file, for telling a route author: the line from 1
// as editors number it (each LF ends a line; in a file without LF, each CR) and the column of
// its first character that is no blank (the key's name, the section's "["), from 1 and
// counting characters.
struct ProfileLine {
    uint32_t line, column;
};

// A "?" of the decoded text that stands for a character code page 932 lacks: its offset, and
// the character it stands for (a UTF-16 code unit alone, or the pair of a character beyond
// U+FFFF, whose two "?" both name it; `second` marks the second).
struct ProfileLacking {
    uint32_t offset;
    uint32_t code;
    bool second;
    ProfileLine at;  // where it is in the file, filled in by the profile index's pass
};
using ProfileLackings = std::vector<ProfileLacking, CoreAllocator<ProfileLacking>>;

// A line break of the file that decoding joined to the character before it (a lead byte takes
// the byte after it, whatever it is): the decoded offset right after that character, and the
// break ('\n' or '\r'). The text's own line breaks no longer show it; editors still break the
// line there.
struct ProfileJoinedBreak {
    uint32_t after;
    char byte;
};
using ProfileJoinedBreaks = std::vector<ProfileJoinedBreak, CoreAllocator<ProfileJoinedBreak>>;

// What decoding learnt of the file beside its text, in the order of the text.
struct ProfileDecoded {
    ProfileMark mark = ProfileMark::none;
    ProfileLackings lacking;
    ProfileJoinedBreaks joined;
};

// Decodes the file's `size` bytes into `text`, empty before (see the invariant above). A Unicode
// file's characters without a code page 932 form each become "?" (one for every UTF-16 code
// unit), each noted in `decoded.lacking`. Every double-byte character comes out folded as the
// system folds it (cp932/fold.h), so that text read from a file and a name looked up compare as
// the system compares them. Throws std::bad_alloc when memory runs out.
void decodeProfileText(const unsigned char* data, size_t size, CoreString& text,
                       ProfileDecoded& decoded);
