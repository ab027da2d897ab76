// Whether a text comes back from a route file as the same bytes, answered by the profile
// reader's own decoding (profile/profile_decode.h): a character code page 932 holds twice (an
// NEC-selected IBM extension and its IBM extension) folds to the code the system prefers, a
// pair that is no character and a lead byte without its trail byte read as "・"; every other
// byte, 0x80, 0xA0 and 0xFD-0xFF among them, reads as itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/memory.h"
#include "profile/profile_decode.h"

// Room kept from text to text for the length of one extraction, and the last answer: notes and
// names come in runs of the same text.
struct FaithfulText {
    std::string written;  // the text as a line holds it, after the "=" that comes before it
    CoreString read;      // the same as the profile reader reads it
    ProfileDecoded decoded;  // what decoding learnt besides the text, unused here
    std::string last;
    bool lastAlike = true;
};

// The bytes the profile reader reads for `text` where a route file holds it (after "=" or "[",
// before a line's end, ")" or "]"), in `memo.read`. Throws std::bad_alloc when memory runs out.
const CoreString& readBack(FaithfulText& memo, const char* text, size_t length);

// True when `text` reads back as the same bytes. Throws std::bad_alloc when memory runs out.
bool readsBackAlike(FaithfulText& memo, const char* text, size_t length);
