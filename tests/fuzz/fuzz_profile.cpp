// The route file reader's profile index: any bytes parse, and every look-up, of every section
// and key the file names and into buffers of every small size, stays inside its buffer, comes
// back zero-terminated, and gives what the same look-up gives from a fresh cursor. The look-ups
// share one cursor, as an import does, so a start from the cursor that found another key than
// the first of its name in the first section of its name shows as a difference. Every key's
// place, counted as the index is built, is the one its kept line starts give.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "profile/profile.h"
#include "profile/profile_index.h"

namespace {

void lookUp(const ProfileIndex& index, ProfileCursor& cursor, const char* section,
            const char* key) {
    char value[profileBufferSize], fresh[profileBufferSize];
    size_t length = lookupProfileString(index, cursor, section, key, value, sizeof value);
    if (length >= sizeof value || value[length] != '\0') std::abort();
    ProfileCursor alone;
    if (lookupProfileString(index, alone, section, key, fresh, sizeof fresh) != length ||
        std::memcmp(value, fresh, length + 1) != 0) {
        std::abort();
    }
    ProfileCursor aloneInt;
    if (lookupProfileInt(index, cursor, section, key, 7) !=
        lookupProfileInt(index, aloneInt, section, key, 7)) {
        std::abort();
    }
    // Buffers exactly as large as asked, so a byte written past one is caught.
    for (size_t size = 1; size <= 4; ++size) {
        char* small = new char[size];
        length = lookupProfileString(index, cursor, section, key, small, size);
        if (length >= size || small[length] != '\0' || std::memcmp(small, fresh, length) != 0) {
            std::abort();
        }
        delete[] small;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProfileIndex index;
    try {
        buildProfileIndex(data, size, index);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Line starts increase from 0, each inside the text.
    if (index.lineStarts.empty() || index.lineStarts[0] != 0) std::abort();
    for (size_t i = 1; i < index.lineStarts.size(); ++i) {
        if (index.lineStarts[i] <= index.lineStarts[i - 1] ||
            index.lineStarts[i] > index.text.size()) {
            std::abort();
        }
    }
    ProfileCursor cursor;
    lookUp(index, cursor, "路線", "路線名");
    lookUp(index, cursor, "", "");
    size_t looked = 0;
    for (const ProfileSection& section : index.sections) {
        if (section.nameStart + section.nameLength > index.text.size()) std::abort();
        CoreString sectionName = index.text.substr(section.nameStart, section.nameLength);
        lookUp(index, cursor, sectionName.c_str(), "");
        for (uint32_t k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
            if (k >= index.keys.size()) std::abort();
            const ProfileKey& key = index.keys[k];
            if (key.nameStart + key.nameLength > index.text.size() ||
                key.valueStart + key.valueLength > index.text.size()) {
                std::abort();
            }
            // The line counted in the pass and the line starts it kept agree.
            const ProfileLine at = profileTextPlace(index, key.nameStart);
            if (at.line != key.at.line || at.column != key.at.column) std::abort();
            CoreString keyName = index.text.substr(key.nameStart, key.nameLength);
            lookUp(index, cursor, sectionName.c_str(), keyName.c_str());
            // The key after it, as an import asks next.
            if (k + 1 < index.keys.size()) {
                const ProfileKey& next = index.keys[k + 1];
                CoreString nextName = index.text.substr(next.nameStart, next.nameLength);
                lookUp(index, cursor, sectionName.c_str(), nextName.c_str());
            }
            if (++looked == 256) return 0;  // enough for one input
        }
    }
    return 0;
}
