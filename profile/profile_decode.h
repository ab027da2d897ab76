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

// Offsets, in the decoded text, of the "?" that stand for characters code page 932 lacks.
using ProfileOffsets = std::vector<uint32_t, CoreAllocator<uint32_t>>;

// Decodes the file's `size` bytes into `text`, empty before (see the invariant above). A Unicode
// file's characters without a code page 932 form each become "?" (one for every UTF-16 code
// unit), and the offset of each such "?" goes to `lacking`, in order. Every double-byte
// character comes out folded as the system folds it (cp932/fold.h), so that text read from a
// file and a name looked up compare as the system compares them. Throws std::bad_alloc when
// memory runs out.
void decodeProfileText(const unsigned char* data, size_t size, CoreString& text,
                       ProfileOffsets& lacking);

// The UTF-16 code units a Unicode profile file (one with a byte-order mark) is read as, in
// order, the mark left out: what decodeProfileText brings to code page 932. Empty for a file in
// code page 932. Throws std::bad_alloc when memory runs out.
using ProfileCodeUnits = std::vector<uint16_t, CoreAllocator<uint16_t>>;
void profileCodeUnits(const unsigned char* data, size_t size, ProfileCodeUnits& codeUnits);
