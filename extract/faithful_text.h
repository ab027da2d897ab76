// Whether a text comes back from a route file as the same bytes: the profile reader takes a
// route file through Unicode, so a character code page 932 holds twice (an NEC-selected IBM
// extension and its IBM extension), a pair that is no character, or a lead byte without its
// trail byte reads back as something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Remembers each character's answer for the length of one extraction: texts repeat the same
// few hundred characters.
struct FaithfulText {
    std::vector<uint8_t> known;  // per character code: 0 not asked yet, 1 faithful, 2 not
    // The last text asked about and its answer: notes and names come in runs of the same text.
    std::string last;
    bool lastAlike = true;
};

// True when every character of `text` reads back as itself. Throws std::bad_alloc when memory
// runs out.
bool readsBackAlike(FaithfulText& memo, const char* text, size_t length);
