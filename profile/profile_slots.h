// The profile index's hash tables: open addressing over ProfileSlots, with a hash that names
// equal under namesEqual (profile/profile_names.h) share. Shared by the builder, which fills
// them, and the look-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "profile/profile_index.h"

// A hash that names equal under namesEqual share: they differ only in the case of ASCII letters,
// which setting bit 5 of every byte erases. That also merges some bytes that namesEqual keeps
// apart (a trail byte "A" and "a", "@" and "`"), which only makes them collide. Taken eight
// bytes at a time, since it needs no character boundaries; `take(i, count)` gives the
// word of the name's bytes from i on, `count` of them.
constexpr uint64_t profileHashMultiplier = 0x9E3779B97F4A7C15ull;

inline uint64_t mixWord(uint64_t h, uint64_t word) {
    constexpr uint64_t bit5 = 0x2020202020202020ull;
    h = (h ^ (word | bit5)) * profileHashMultiplier;
    return h ^ (h >> 32);
}

template <class Take>
uint32_t hashOf(size_t length, uint32_t seed, Take take) {
    uint64_t h = (seed ^ length) * profileHashMultiplier;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) h = mixWord(h, take(i, 8));
    if (i < length) h = mixWord(h, take(i, length - i));
    return static_cast<uint32_t>(h);
}

// A whole word is read as memory holds it; a last, shorter one from its first byte up.
inline uint64_t wordOf(const unsigned char* bytes, size_t count) {
    uint64_t word = 0;
    if (count == 8) {
        std::memcpy(&word, bytes, 8);
        return word;
    }
    for (size_t k = 0; k < count; ++k) word |= uint64_t{bytes[k]} << (8 * k);
    return word;
}

inline uint32_t nameHash(const char* name, size_t length, uint32_t seed) {
    return hashOf(length, seed, [&](size_t i, size_t count) {
        return wordOf(reinterpret_cast<const unsigned char*>(name) + i, count);
    });
}

// Keys are hashed with their section's number, so that one table holds the keys of them all.
inline uint32_t keySeed(uint32_t section) {
    return section * 0x9E3779B9u;
}

inline uint32_t keyHash(uint32_t section, const char* name, size_t length) {
    return nameHash(name, length, keySeed(section));
}

// A table for `entries` names, at most half full.
inline size_t tableSizeFor(size_t entries) {
    size_t size = 16;
    while (size < entries * 2) size *= 2;
    return size;
}

// True when `index` took a slot, being the first with its name.
template <class Equal>
bool insertFirst(ProfileSlots& slots, uint32_t hash, uint32_t index, Equal sameName) {
    size_t mask = slots.size() - 1;
    for (size_t probe = hash & mask;; probe = (probe + 1) & mask) {
        if (slots[probe].entry == 0) {
            slots[probe] = {index + 1, hash};
            return true;
        }
        // An earlier one with this name wins.
        if (slots[probe].hash == hash && sameName(slots[probe].entry - 1)) return false;
    }
}

template <class Equal>
ProfileEntry findSlot(const ProfileSlots& slots, uint32_t hash, Equal sameName) {
    if (slots.empty()) return profileNotFound;
    size_t mask = slots.size() - 1;
    for (size_t probe = hash & mask; slots[probe].entry != 0; probe = (probe + 1) & mask) {
        if (slots[probe].hash == hash && sameName(slots[probe].entry - 1)) {
            return slots[probe].entry - 1;
        }
    }
    return profileNotFound;
}
