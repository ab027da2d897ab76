// Route files for timing `stavora check` against the size of its input, each of a kind that
// once made the check's time grow with the square of the file: typical lines, many keys and
// sections each one edit from a name that is read ("did you mean"), many second sections and
// keys of a name already seen, a UTF-8 file full of characters code page 932 lacks, a UTF-16
// file of lone surrogates, and a chain of sections each named only by the one before it, all
// following from one misspelt count. The same kind and size always give the same bytes. No
// pictures: the files name none.
#pragma once

#include <cstddef>
#include <string>

enum class CheckInputKind { typical, misspelt, duplicates, emoji, loneSurrogates, chained };

struct CheckInputInfo {
    CheckInputKind kind;
    const char* name;
    std::string (*make)(size_t bytes);
};
extern const CheckInputInfo checkInputKinds[6];

// A route file of about `bytes` bytes (at least a few hundred) of the kind.
std::string checkInput(CheckInputKind kind, size_t bytes);
