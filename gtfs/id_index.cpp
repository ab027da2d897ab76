#include "gtfs/id_index.h"

#include <cstring>

namespace {

uint64_t loaded(const char* at, size_t bytes) {
    uint64_t word = 0;
    std::memcpy(&word, at, bytes);  // little-endian: the first byte lowest
    return word;
}

// The first eight bytes of `id` as one number, zeros after a shorter id: two loads that may
// overlap rather than a loop over the bytes, whose length a branch could not foretell.
uint64_t headOf(std::string_view id) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ids are read little-endian");
    const char* p = id.data();
    const size_t n = id.size();
    if (n >= 8) return loaded(p, 8);
    if (n >= 4) return loaded(p, 4) | loaded(p + n - 4, 4) << (8 * (n - 4));
    if (n == 0) return 0;
    return loaded(p, 1) | loaded(p + n / 2, 1) << (8 * (n / 2)) |
           loaded(p + n - 1, 1) << (8 * (n - 1));
}

// A hash of an id from its head and size, and eight bytes at a time of whatever follows.
uint32_t hashOf(uint64_t head, uint32_t size, std::string_view rest) {
    constexpr uint64_t multiplier = 0x9E3779B97F4A7C15u;
    uint64_t h = (size * multiplier ^ head) * multiplier;
    h ^= h >> 29;
    for (size_t at = 0; at < rest.size(); at += 8) {
        const std::string_view part = rest.substr(at, 8);
        h = (h ^ headOf(part)) * multiplier;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// What follows the first eight bytes of `id`.
std::string_view restOf(std::string_view id) {
    return id.size() > 8 ? id.substr(8) : std::string_view();
}

}  // namespace

uint32_t IdIndex::sizeIn(const Slot& slot) const {
    if (slot.sizeOrAt < shortIds) return slot.sizeOrAt;
    uint32_t size = 0;
    std::memcpy(&size, text_.data() + size_t{slot.sizeOrAt - shortIds} * 4, 4);
    return size;
}

std::string_view IdIndex::restIn(const Slot& slot) const {
    if (slot.sizeOrAt < shortIds) return {};
    return {text_.data() + size_t{slot.sizeOrAt - shortIds} * 4 + 4, sizeIn(slot) - 8};
}

size_t IdIndex::slotOf(uint64_t head, uint32_t size, std::string_view rest) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hashOf(head, size, rest) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.value == none) return at;
        if (slot.head != head) continue;
        if (size < shortIds ? slot.sizeOrAt == size
                            : slot.sizeOrAt >= shortIds && sizeIn(slot) == size &&
                                  std::memcmp(restIn(slot).data(), rest.data(), rest.size()) == 0) {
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
        size_t at = hashOf(slot.head, sizeIn(slot), restIn(slot)) & mask;
        while (slots_[at].value != none) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

bool IdIndex::add(std::string_view id, uint32_t value) {
    // At most three quarters full, so that a look-up meets a free slot soon.
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    const uint64_t head = headOf(id);
    const uint32_t size = static_cast<uint32_t>(id.size());
    const std::string_view rest = restOf(id);
    Slot& slot = slots_[slotOf(head, size, rest)];
    if (slot.value != none) return false;
    slot = {head, value, size};
    if (size >= shortIds) {
        slot.sizeOrAt = static_cast<uint32_t>(text_.size() / 4 + shortIds);
        text_.append(reinterpret_cast<const char*>(&size), 4);
        text_.append(rest.data(), rest.size());
        text_.resize((text_.size() + 3) / 4 * 4);
    }
    ++used_;
    return true;
}

uint32_t IdIndex::find(std::string_view id) const {
    if (slots_.empty()) return none;
    return slots_[slotOf(headOf(id), static_cast<uint32_t>(id.size()), restOf(id))].value;
}
