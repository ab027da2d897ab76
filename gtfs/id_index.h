// The ids of a feed's table (stop_id, trip_id, ...) and the index each stands for: looked up for
// every stop time, so kept in one block of text and one table of open addressing rather than a
// node and a string for each. An id of up to eight bytes is held whole in its slot, so that
// finding it reads nothing else.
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
        uint32_t value = none;  // none: the slot is free
        uint32_t size = 0;
        uint64_t head = 0;  // the id's first eight bytes, zeros after a shorter one
        uint64_t at = 0;    // where the rest of a longer id is in text_
    };
    // The slot holding the id of `size` bytes that starts with `head` and goes on with `rest`,
    // or the free slot where it would go.
    size_t slotOf(uint64_t head, uint32_t size, std::string_view rest) const;
    void grow();

    std::vector<Slot> slots_;
    std::string text_;
    size_t used_ = 0;
};
