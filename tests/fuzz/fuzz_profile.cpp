// The route file reader's profile index: any bytes parse, and every look-up, of every section
// and key the file names and into buffers of every small size, stays inside its buffer and
// comes back zero-terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/profile.h"
#include "platform/profile_index.h"

namespace {

void lookUp(const ProfileIndex& index, const char* section, const char* key) {
    char value[profileBufferSize];
    size_t length = lookupProfileString(index, section, key, value, sizeof value);
    if (length >= sizeof value || value[length] != '\0') std::abort();
    lookupProfileInt(index, section, key, 7);
    // Buffers exactly as large as asked, so a byte written past one is caught.
    for (size_t size = 1; size <= 4; ++size) {
        char* small = new char[size];
        length = lookupProfileString(index, section, key, small, size);
        if (length >= size || small[length] != '\0') std::abort();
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
    lookUp(index, "路線", "路線名");
    lookUp(index, "", "");
    size_t looked = 0;
    for (const ProfileSection& section : index.sections) {
        if (section.nameStart + section.nameLength > index.text.size()) std::abort();
        CoreString sectionName = index.text.substr(section.nameStart, section.nameLength);
        lookUp(index, sectionName.c_str(), "");
        for (uint32_t k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
            if (k >= index.keys.size()) std::abort();
            const ProfileKey& key = index.keys[k];
            if (key.nameStart + key.nameLength > index.text.size() ||
                key.valueStart + key.valueLength > index.text.size()) {
                std::abort();
            }
            CoreString keyName = index.text.substr(key.nameStart, key.nameLength);
            lookUp(index, sectionName.c_str(), keyName.c_str());
            if (++looked == 256) return 0;  // enough for one input
        }
    }
    return 0;
}
