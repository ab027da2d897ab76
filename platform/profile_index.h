// A profile (INI) file parsed once and answered from an index, matching what the Windows profile
// functions return for the same bytes. Text is code page 932: a lead byte (0x81-0x9F, 0xE0-0xFC)
// and the byte after it form one character, which is compared and trimmed as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

struct ProfileKey {
    uint32_t nameStart, nameLength;    // the key's name in ProfileIndex::text
    uint32_t valueStart, valueLength;  // its value, blanks trimmed
    bool hasValue;                     // false for a line without "="
    bool findable;  // the first key of its name in its section, which a look-up finds
};

struct ProfileSection {
    uint32_t nameStart, nameLength;  // the section's name in ProfileIndex::text
    uint32_t firstKey, keyCount;     // its keys in ProfileIndex::keys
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
    // The section and key the last look-up found: a route is read in the order of its file,
    // so the next look-up is most often for the same section and the key after that one. Being
    // kept here, they let one thread at a time ask an index.
    mutable uint32_t lastSection = UINT32_MAX, lastKey = UINT32_MAX;
};

// Parses `size` bytes of a profile file into `index`. Text is code page 932 unless it starts with
// a UTF-16LE, UTF-16BE or UTF-8 byte-order mark; Unicode text is brought to code page 932 as
// the system reads it, a "?" for every UTF-16 code unit without a code page 932 character, and
// a section or key whose name held such a unit is never found. Throws std::bad_alloc when
// memory runs out.
void buildProfileIndex(const unsigned char* data, size_t size, ProfileIndex& index);

// GetPrivateProfileStringA semantics with default "": copies the value into `out` (cut, quotes
// removed), zero-terminated, and returns its length. outSize must be at least 1.
size_t lookupProfileString(const ProfileIndex& index, const char* section, const char* key,
                           char* out, size_t outSize);

// GetPrivateProfileIntA semantics: `fallback` when the key is absent or its value empty.
uint32_t lookupProfileInt(const ProfileIndex& index, const char* section, const char* key,
                          uint32_t fallback);
