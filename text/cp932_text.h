// Unicode text in code page 932, as a route file's reader would read it back: the one conversion
// from UTF-8 and UTF-16 to code page 932 of the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Converts `count` UTF-16 code units to code page 932 into `out` (room for two bytes a unit), one
// character a unit: the code the system gives the unit (platform/text.h), folded as the reader
// folds codes (cp932/fold.h). So each code is the one of the fold table's pair that folding
// leaves as it is, and reads back as the same unit. A unit without a character (one the code
// page lacks, half of a surrogate pair) is "?", and lacking[i] is set to 1 for it (the other
// flags are left alone). The system is asked once in the process for each unit, all the units a
// conversion has not met before in one call. Returns the bytes written. Throws std::bad_alloc
// when memory runs out.
size_t unitsToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking);

// UTF-8 text in code page 932, and the characters without a form there.
struct Cp932Text {
    std::string bytes;
    std::vector<uint32_t> lacking;  // their code points, in order, each once
};

// `utf8` read as text/utf8.h reads it and converted as unitsToCp932 converts its units: a
// character beyond U+FFFF is the two "?" of its two units, bytes that are no character the "?"
// of U+FFFD. Throws std::bad_alloc when memory runs out.
Cp932Text utf8ToCp932(std::string_view utf8);
