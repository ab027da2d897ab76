// Names as an author may mistype them, compared as an author means them.
#include "check/names_guessed.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "check/checker.h"
#include "cp932/characters.h"
#include "text/utf8.h"

namespace {

// The half-width katakana U+FF66 to U+FF9D as full-width ones; a following voiced or semi-voiced
// mark joins the character before it.
const char16_t halfWidthKana[] =
    u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ"
    u"ヤユヨラリルレロワン";

}  // namespace

// A name as an author means it, for "did you mean": blanks dropped, ASCII letters in lower
// case, full-width letters, digits and signs as ASCII, half-width katakana as full-width.
std::string meantName(const std::string& cp932) {
    const std::string text = messageUtf8(cp932);
    std::string out;
    uint32_t last = 0;  // the code point written last
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Character ch = decodeUtf8(text, pos);
        pos += ch.length;
        uint32_t c = ch.code;
        if (c == ' ' || c == '\t' || c == 0x3000) continue;
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c >= 0xFF66 && c <= 0xFF9D) c = halfWidthKana[c - 0xFF66];
        // A voiced mark after a katakana (three bytes of UTF-8) makes it the voiced one; a
        // semi-voiced mark after one of ハ to ホ, the semi-voiced one.
        const bool voiced = c == 0xFF9E && last >= 0x30AB && last <= 0x30DB;
        const bool semiVoiced = c == 0xFF9F && last >= 0x30CF && last <= 0x30DB;
        if (voiced || semiVoiced) {
            out.resize(out.size() - 3);
            c = last + (voiced ? 1 : 2);
        }
        appendUtf8(out, c);
        last = c;
    }
    return out;
}

namespace {

// The length of the character at `pos` of `text`.
size_t characterAt(std::string_view text, size_t pos) {
    return characterLength(text.data(), pos, text.size());
}

}  // namespace

// After the characters both names start with, what is left of each differs in its first
// character: one edit when dropping that character from one of them, or from both, leaves the
// same rest. The rests start at a character of both names, so the same bytes are the same
// characters.
bool oneEditApart(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const size_t n = characterAt(a, i), m = characterAt(b, j);
        if (n != m || a.compare(i, n, b, j, m) != 0) break;
        i += n;
        j += m;
    }
    if (i == a.size() && j == b.size()) return false;  // the same name
    const std::string_view x = a.substr(i), y = b.substr(j);
    const std::string_view xRest = x.empty() ? x : x.substr(characterAt(a, i));
    const std::string_view yRest = y.empty() ? y : y.substr(characterAt(b, j));
    return (!x.empty() && xRest == y) || (!y.empty() && yRest == x) ||
           (!x.empty() && !y.empty() && xRest == yRest);
}

namespace {

// Bytes hashed as a polynomial (each byte plus one, so that no byte is lost in front), which
// joins: hash(xy) = hash(x) * base^|y| + hash(y).
constexpr uint64_t polynomialBase = 0x100000001B3ull;

uint64_t finished(uint64_t h, uint64_t tag) {
    h ^= tag * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// The kinds of key a name is filed and looked for under: itself; itself less one of its
// characters, whichever; itself less its character number i (tag `tagDropAt + i`). A name one
// put in longer than another is filed under the other itself less nothing; one changed, under
// the same character left out of both.
constexpr uint64_t tagWhole = 1, tagDropped = 2, tagDropAt = 3;

// Calls `whole(hash)` with the hash of `name` itself, then, for each of its characters i,
// `dropped(i, hash)` with the hash of the name without it; each in time of its bytes.
template <class Whole, class Dropped>
void nameHashes(std::string_view name, std::vector<uint64_t>& powers, Whole whole,
                Dropped dropped) {
    while (powers.size() <= name.size())
        powers.push_back(powers.empty() ? 1 : powers.back() * polynomialBase);
    uint64_t total = 0;
    for (unsigned char c : name) total = total * polynomialBase + c + 1;
    whole(total);
    uint64_t prefix = 0;
    size_t character = 0;
    for (size_t pos = 0; pos < name.size(); ++character) {
        const size_t n = characterAt(name, pos);
        // The suffix after this character: the whole less the prefix through it.
        uint64_t through = prefix;
        for (size_t k = pos; k < pos + n; ++k)
            through = through * polynomialBase + static_cast<unsigned char>(name[k]) + 1;
        const size_t after = name.size() - pos - n;
        const uint64_t suffix = total - through * powers[after];
        dropped(character, prefix * powers[after] + suffix);
        prefix = through;
        pos += n;
    }
}

}  // namespace

void addName(NearNames& names, std::string_view name, uint64_t rank) {
    assert(!names.ready);
    const auto known = names.byName.find(name);
    if (known != names.byName.end()) {
        names.entries[known->second].rank = std::max(names.entries[known->second].rank, rank);
        return;
    }
    const uint32_t entry = static_cast<uint32_t>(names.entries.size());
    names.entries.push_back({name, rank});
    names.byName.emplace(name, entry);
    nameHashes(
        name, names.powers,
        [&](uint64_t h) {
            names.filed.push_back({finished(h, tagWhole), entry});
        },
        [&](size_t i, uint64_t h) {
            names.filed.push_back({finished(h, tagDropped), entry});
            names.filed.push_back({finished(h, tagDropAt + i), entry});
        });
}

void fileNames(NearNames& names) {
    std::sort(names.filed.begin(), names.filed.end(),
              [&](const NearNames::Filed& a, const NearNames::Filed& b) {
                  if (a.key != b.key) return a.key < b.key;
                  return names.entries[a.entry].rank > names.entries[b.entry].rank;
              });
    // Where each key's names start, in an open-addressing table by the key.
    size_t size = 16;
    while (size < names.filed.size() * 2) size *= 2;
    names.starts.assign(size, NearNames::Start{0, UINT32_MAX});
    for (size_t i = 0; i < names.filed.size(); ++i) {
        const uint64_t key = names.filed[i].key;
        if (i > 0 && names.filed[i - 1].key == key) continue;
        size_t probe = key & (size - 1);
        while (names.starts[probe].at != UINT32_MAX) probe = (probe + 1) & (size - 1);
        names.starts[probe] = {key, static_cast<uint32_t>(i)};
    }
    names.ready = true;
}

size_t nearestName(const NearNames& names, std::string_view name, std::vector<uint64_t>& powers) {
    assert(names.ready);
    size_t best = SIZE_MAX;
    // The best-ranked name filed under `key` one edit from `name`: the first such, since each
    // key's names are filed best first.
    auto look = [&](uint64_t key) {
        const size_t mask = names.starts.size() - 1;
        size_t probe = key & mask;
        while (names.starts[probe].at != UINT32_MAX && names.starts[probe].key != key)
            probe = (probe + 1) & mask;
        if (names.starts[probe].at == UINT32_MAX) return;
        for (auto it = names.filed.begin() + names.starts[probe].at;
             it != names.filed.end() && it->key == key; ++it) {
            const NearNames::Entry& entry = names.entries[it->entry];
            if (best != SIZE_MAX && names.entries[best].rank >= entry.rank) return;
            if (oneEditApart(name, entry.name)) {
                best = it->entry;
                return;
            }
        }
    };
    nameHashes(
        name, powers, [&](uint64_t h) { look(finished(h, tagDropped)); },
        [&](size_t i, uint64_t h) {
            look(finished(h, tagWhole));
            look(finished(h, tagDropAt + i));
        });
    return best;
}
