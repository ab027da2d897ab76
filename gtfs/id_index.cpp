#include "gtfs/id_index.h"

#include <cstring>

namespace {

// A hash of a short text, eight bytes at a time.
uint32_t hashOf(std::string_view id) {
    constexpr uint64_t multiplier = 0x9E3779B97F4A7C15u;
    uint64_t h = id.size() * multiplier;
    size_t at = 0;
    for (; at + 8 <= id.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, id.data() + at, 8);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    if (at < id.size()) {
        // The last bytes one by one: a copy of a length known only now would stall the load.
        uint64_t word = 0;
        for (size_t i = at; i < id.size(); ++i) {
            word |= uint64_t{static_cast<unsigned char>(id[i])} << (8 * (i - at));
        }
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

size_t IdIndex::slotOf(std::string_view id, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.value == none) return at;
        if (slot.hash == hash && slot.size == id.size() &&
            std::memcmp(text_.data() + slot.at, id.data(), id.size()) == 0) {
            return at;
        }
    }
}

void IdIndex::grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.value == none) continue;
        size_t at = slot.hash & mask;
        while (slots_[at].value != none) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

bool IdIndex::add(std::string_view id, uint32_t value) {
    // At most half full, so that a look-up meets a free slot soon.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const uint32_t hash = hashOf(id);
    Slot& slot = slots_[slotOf(id, hash)];
    if (slot.value != none) return false;
    slot = {value, hash, text_.size(), static_cast<uint32_t>(id.size())};
    text_.append(id.data(), id.size());
    ++used_;
    return true;
}

uint32_t IdIndex::find(std::string_view id) const {
    if (slots_.empty()) return none;
    return slots_[slotOf(id, hashOf(id))].value;
}
