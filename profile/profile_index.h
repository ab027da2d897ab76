// A profile (INI) file parsed once and answered from an index, matching what the Windows profile
// functions return for the same bytes. Text is code page 932: a lead byte (0x81-0x9F, 0xE0-0xFC)
// and the byte after it form one character, which is compared and trimmed as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "profile/profile.h"
#include "profile/profile_decode.h"

struct ProfileKey {
    uint32_t nameStart, nameLength;    // the key's name in ProfileIndex::text
    uint32_t valueStart, valueLength;  // its value, blanks trimmed
    bool hasValue;                     // false for a line without "="
    bool findable;  // the first key of its name in its section, which a look-up finds
    ProfileLine at;
};

struct ProfileSection {
    uint32_t nameStart, nameLength;  // the section's name in ProfileIndex::text
    uint32_t firstKey, keyCount;     // its keys in ProfileIndex::keys
    bool findable;                   // the first section of its name, which a look-up finds
    ProfileLine at;                  // its header's; the section without a name has line 0
};

// A line the index leaves out though it looks like a section's header: a "[" without its "]"
// (unclosed), or a header with text after its "]" (the text is ignored).
enum class ProfileSkippedKind : uint8_t { unclosed, textAfterHeader };
struct ProfileSkipped {
    ProfileSkippedKind kind;
    uint32_t section;  // the section the line is in (a header's own, for text after it)
    uint32_t offset;   // in ProfileIndex::text: the "[", or the text after the "]"
    ProfileLine at;    // where `offset` is
};

// A slot of an open-addressing table: an index + 1 (0 = empty) and the hash of its name.
struct ProfileSlot {
    uint32_t entry, hash;
};
using ProfileSlots = std::vector<ProfileSlot, CoreAllocator<ProfileSlot>>;

struct ProfileIndex {
    CoreString text;  // the file as code page 932 text
    std::vector<ProfileKey, CoreAllocator<ProfileKey>> keys;
    std::vector<ProfileSection, CoreAllocator<ProfileSection>> sections;
    // Open-addressing tables: the first section with a given folded name, and the first key
    // with a given folded name within a given section.
    ProfileSlots sectionSlots, keySlots;
    // What ends a line as editors number them (ProfileLine): LF, or in a file without LF, CR.
    // Taken from the file's own line breaks, those included that decoding joined to the
    // character before them (profile/profile_decode.h: ProfileJoinedBreak).
    char lineBreak = '\n';
    // Where each of the editor's lines starts in `text`, from line 1 at 0, increasing.
    std::vector<uint32_t, CoreAllocator<uint32_t>> lineStarts;
    // The byte-order mark the file starts with, and the "?" of a Unicode file that stand for
    // characters code page 932 lacks (in the order of the text).
    ProfileMark mark = ProfileMark::none;
    ProfileLackings lacking;
    // The lines that look like headers but start no section, in the order of the file.
    std::vector<ProfileSkipped, CoreAllocator<ProfileSkipped>> skipped;
};

// Parses `size` bytes of a profile file into `index`, decoded as profile/profile_decode.h says,
// in one pass over its lines; a section or key whose name holds a "?" that stands for a
// character code page 932 lacks is never found. Throws std::bad_alloc when memory runs out.
void buildProfileIndex(const unsigned char* data, size_t size, ProfileIndex& index);

// The line and column, as editors count them (see ProfileLine), of the character at `offset` of
// the index's text; an offset at a line's end is the column after its last character.
ProfileLine profileTextPlace(const ProfileIndex& index, size_t offset);

// The look-ups leave the index as it is: any number of threads may ask one index at once, each
// with a cursor of its own, which the look-up starts from and moves to what it found (see
// ProfileCursor). Any cursor gives the same answer; one left by the look-ups before is quickest.

// GetPrivateProfileStringA semantics with default "": copies the value into `out` (cut, quotes
// removed), zero-terminated, and returns its length. outSize must be at least 1.
size_t lookupProfileString(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                           const char* key, char* out, size_t outSize);

// The section and the key that a look-up of `key` in `section` finds (profileNotFound for either
// when there is none), moving the cursor as a look-up does.
struct ProfilePlace {
    ProfileEntry section, key;
};
ProfilePlace findProfilePlace(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                              const char* key);

// GetPrivateProfileIntA semantics: `fallback` when the key is absent or its value empty.
uint32_t lookupProfileInt(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
                          const char* key, uint32_t fallback);

// The characters of a value that an int look-up reads: the system reads it into a buffer of 30
// characters, the last of which ends it.
constexpr size_t profileIntBufferCharacters = 30;
constexpr size_t profileIntCharacters = profileIntBufferCharacters - 1;

// The answers of the two look-ups for a key that findProfilePlace found (or profileNotFound).
size_t profileStringAt(const ProfileIndex& index, ProfileEntry key, char* out, size_t outSize);
uint32_t profileIntAt(const ProfileIndex& index, ProfileEntry key, uint32_t fallback);

// The section a look-up of section `s`'s name finds, and the key a look-up of key `k`'s name in
// its section `s` finds (profileNotFound when none does: the name holds a character code page 932
// lacks and so does every other of that name). Names of the text are compared as they stand.
ProfileEntry sectionNamedAs(const ProfileIndex& index, ProfileEntry s);
ProfileEntry keyNamedAs(const ProfileIndex& index, ProfileEntry s, ProfileEntry k);
