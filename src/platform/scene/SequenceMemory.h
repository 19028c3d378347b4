#pragma once
// Memory for running sequences: their coroutine frames and the scheduler's record of each. A
// sequence that ends gives its blocks back to a free list of its size class, and the next one of
// that size takes them, so a game that keeps starting short sequences (a train's stop, a talk, a
// door) allocates nothing once its busiest moment has been seen. Blocks are kept per thread and
// freed when the thread ends; frames larger than the biggest class go to the heap as usual.
#include <cstddef>

namespace kd::detail {

void* SequenceAllocate(std::size_t size);
void SequenceFree(void* p, std::size_t size) noexcept;

// Blocks of this thread now lent out, and held in all (lent or free), for tests.
struct SequenceMemoryStats {
    std::size_t lent = 0;
    std::size_t held = 0;
};
SequenceMemoryStats SequenceMemory();

// For std::allocate_shared of the scheduler's records.
template <class T>
struct SequenceAllocator {
    using value_type = T;
    SequenceAllocator() = default;
    template <class U>
    SequenceAllocator(const SequenceAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(SequenceAllocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { SequenceFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const SequenceAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace kd::detail
