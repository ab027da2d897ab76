// The ids of a feed's table (stop_id, trip_id, ...) and the index each stands for: looked up for
// every stop time, so kept in one block of text and one table of open addressing rather than a
// node and a string for each. An id of up to eight bytes is held whole in its slot, so that
// finding it reads nothing else; a slot is 16 bytes and the table at most three quarters full, a
// feed's stops being perhaps millions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IdIndex {
public:
    static constexpr uint32_t none = UINT32_MAX;

    // Gives `id` the index `value`; false, changing nothing, when `id` has one already.
    bool add(std::string_view id, uint32_t value);
    // The index of `id`, `none` when it has none.
    uint32_t find(std::string_view id) const;
    size_t size() const { return used_; }

private:
    struct Slot {
        uint64_t head = 0;      // the id's first eight bytes, zeros after a shorter one
        uint32_t value = none;  // none: the slot is free
        // An id of up to eight bytes: its size. A longer one: shortIds + where its size and what
        // follows its head are in text_, in units of 4 bytes (so up to 16 GiB of text).
        uint32_t sizeOrAt = 0;
    };
    static constexpr uint32_t shortIds = 9;
    // The slot holding the id of `size` bytes that starts with `head` and goes on with `rest`,
    // or the free slot where it would go.
    size_t slotOf(uint64_t head, uint32_t size, std::string_view rest) const;
    // The size of the id in `slot`, and what follows its head.
    uint32_t sizeIn(const Slot& slot) const;
    std::string_view restIn(const Slot& slot) const;
    void grow();

    std::vector<Slot> slots_;
    std::string text_;
    size_t used_ = 0;
};
