#include "text/cp932_text.h"

#include <atomic>

#include "cp932/characters.h"
#include "cp932/fold.h"
#include "platform/text.h"
#include "text/utf8.h"

namespace {

// Each UTF-16 unit's form in code page 932, asked of the system once in the process: 0 not asked
// yet, 1 none, 0x100 | byte for a single byte, lead << 8 | trail for a pair (a lead byte is at
// least 0x81). Threads that ask at once store the same form.
constexpr uint16_t formUnknown = 0, formNone = 1, formSingle = 0x100;
std::atomic<uint16_t> unitForms[0x10000];

uint16_t formOf(uint16_t unit) {
    return unitForms[unit].load(std::memory_order_relaxed);
}

// Asks the system, in one conversion, for the forms of the units beyond ASCII that `each` gives
// (calling it with a function that takes a unit) and no one asked for yet; each pair folded as
// the reader folds it, in case the system's tables give the other code of a duplicate.
template <class Each>
void learnForms(Each each) {
    std::vector<uint64_t> seen(0x10000 / 64, 0);
    std::vector<uint16_t> asked;
    each([&](uint16_t unit) {
        if (unit < 0x80 || formOf(unit) != formUnknown || (seen[unit >> 6] >> (unit & 63) & 1))
            return;
        seen[unit >> 6] |= uint64_t{1} << (unit & 63);
        asked.push_back(unit);
    });
    if (asked.empty()) return;
    std::string bytes(asked.size() * 2, '\0');
    std::vector<unsigned char> lacks(asked.size(), 0);
    const size_t written = utf16ToCp932(asked.data(), asked.size(), &bytes[0], lacks.data());
    // One character a unit: "?", a byte that leads nothing, or a pair.
    for (size_t i = 0, at = 0; i < asked.size(); ++i) {
        const size_t length = characterLength(bytes.data(), at, written);
        const unsigned char first = static_cast<unsigned char>(bytes[at]);
        const uint16_t form = lacks[i] ? formNone
                              : length == 1
                                  ? static_cast<uint16_t>(formSingle | first)
                                  : foldedCode(first, static_cast<unsigned char>(bytes[at + 1]));
        unitForms[asked[i]].store(form, std::memory_order_relaxed);
        at += length;
    }
}

// Appends unit `unit`'s character (its form known) to `out`; false when it has none ("?").
template <class Out>
bool putForm(uint16_t unit, Out& out) {
    if (unit < 0x80) {
        out.push(static_cast<char>(unit));
        return true;
    }
    const uint16_t form = formOf(unit);
    if (form == formNone || form == formUnknown) {
        out.push('?');
        return false;
    }
    if (form > (formSingle | 0xFF)) out.push(static_cast<char>(form >> 8));
    out.push(static_cast<char>(form & 0xFF));
    return true;
}

// How many bytes of ASCII start at `at` of a text of `size` bytes whose byte there is ASCII: a
// word's worth at a time where eight bytes are left, else one.
size_t asciiFrom(const unsigned char* bytes, size_t at, size_t size) {
    return at + 8 <= size ? asciiRun(bytes + at) : 1;
}

struct BufferOut {
    char* at;
    void push(char c) { *at++ = c; }
};
struct StringOut {
    std::string& text;
    void push(char c) { text += c; }
};

}  // namespace

size_t unitsToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking) {
    learnForms([&](auto ask) {
        for (size_t i = 0; i < count; ++i) ask(units[i]);
    });
    BufferOut put{out};
    for (size_t i = 0; i < count; ++i) {
        if (!putForm(units[i], put)) lacking[i] = 1;
    }
    return static_cast<size_t>(put.at - out);
}

Cp932Text utf8ToCp932(std::string_view utf8) {
    Cp932Text text;
    text.bytes.reserve(utf8.size());  // no character is longer in code page 932
    StringOut put{text.bytes};
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    bool learned = false;
    for (size_t at = 0; at < utf8.size();) {
        if (bytes[at] < 0x80) {
            const size_t run = asciiFrom(bytes, at, utf8.size());
            text.bytes.append(utf8.data() + at, run);
            at += run;
            continue;
        }
        const Utf8Character ch = decodeUtf8(utf8, at);
        if (ch.code >= 0x10000) {
            // Two units, neither a character: the two "?".
            text.bytes += "??";
            text.lacking.push_back(ch.code);
            at += ch.length;
            continue;
        }
        const uint16_t unit = static_cast<uint16_t>(ch.code);
        if (formOf(unit) == formUnknown && !learned) {
            // The forms of every unit from here on asked at once, the first time one is missing.
            learnForms([&](auto ask) {
                for (size_t from = at; from < utf8.size();) {
                    if (bytes[from] < 0x80) {
                        from += asciiFrom(bytes, from, utf8.size());
                        continue;
                    }
                    const Utf8Character next = decodeUtf8(utf8, from);
                    if (next.code < 0x10000) ask(static_cast<uint16_t>(next.code));
                    from += next.length;
                }
            });
            learned = true;
        }
        if (!putForm(unit, put)) text.lacking.push_back(ch.code);
        at += ch.length;
    }
    return text;
}
