// Zero-filled memory and the allocation gate every allocation of the core passes, with the
// allocator and string type the core's containers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

// A zero-filled block of `bytes` bytes (at least one byte is always reserved, so an array of zero
// elements is still a block), or null when memory cannot be had.
void* zeroAlloc(size_t bytes);
// Releases a block from zeroAlloc; null is ignored.
void zeroFree(void* block);
// Blocks from zeroAlloc not yet released: what the tests compare before and after a long run.
unsigned long liveBlockCount();

// Releases a block and sets the pointer that held it to null.
template <class T>
void releaseBlock(T*& block) {
    zeroFree(block);
    block = nullptr;
}

// Every allocation the core makes, the zero-fill helper's and those of its containers, passes
// this gate first. False means "fail this allocation" (a test has asked for it,
// platform/fault_gates.h).
bool allocationPermitted();

// A standard allocator over the same gate, for the core's containers. It throws std::bad_alloc
// like any other; the core catches it at its boundaries (import, export), never further out.
template <class T>
struct CoreAllocator {
    using value_type = T;
    CoreAllocator() = default;
    template <class U>
    CoreAllocator(const CoreAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T) || !allocationPermitted()) throw std::bad_alloc();
        void* p = ::operator new(n * sizeof(T), std::nothrow);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const CoreAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const CoreAllocator<U>&) const {
        return false;
    }
};

// The core's byte string: its memory comes through the allocation gate.
using CoreString = std::basic_string<char, std::char_traits<char>, CoreAllocator<char>>;
