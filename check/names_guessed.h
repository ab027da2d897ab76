// `stavora check`: names as an author may mistype them, for "did you mean".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// True when one character put in, left out or changed makes `a` into `b` (code page 932 text).
bool oneEditApart(std::string_view a, std::string_view b);

// A name (code page 932) as an author means it, in UTF-8: blanks dropped, ASCII letters in
// lower case, full-width letters, digits and signs as ASCII, half-width katakana as full-width.
std::string meantName(const std::string& cp932);

// Names an author may have meant, each with a rank, filed by the hashes of the name itself and
// of the name less each of its characters: a name one edit from another shares one of them with
// it, so a look-up compares only the few names filed under its own, never every name.
struct NearNames {
    struct Entry {
        std::string_view name;  // the caller's, kept while the names are looked in
        uint64_t rank;
    };
    struct Filed {
        uint64_t key;
        uint32_t entry;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, uint32_t> byName;
    std::vector<Filed> filed;  // by key, each key's names best first
    struct Start {
        uint64_t key;
        uint32_t at;  // the key's first in `filed`; UINT32_MAX for an empty slot
    };
    std::vector<Start> starts;
    std::vector<uint64_t> powers;  // of the hash's base, as far as the names need
    bool ready = false;            // filed: no more names are added
};

// Adds `name` (the better rank kept for a name added again); then fileNames once, before the
// look-ups.
void addName(NearNames& names, std::string_view name, uint64_t rank);
void fileNames(NearNames& names);
// The entry of the best-ranked name one edit from `name`, or SIZE_MAX; `powers` is the caller's
// scratch.
size_t nearestName(const NearNames& names, std::string_view name, std::vector<uint64_t>& powers);
