/*
 * Lends out blocks from per-thread free lists, one list for each 64-byte size class, and falls
 * back to the heap for larger requests. A freed block stores the link to the next free one in its
 * own first bytes, so the lists need no extra memory. Allocation and release derive the class from
 * the size, so both must be given the same size.
 */
#include "platform/scene/SequenceMemory.h"

#include <array>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// In address-sanitizer builds, free blocks are marked unreadable so that use after release is
// reported although the memory never went back to the heap.
#define KD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KD_POISON(p, n) ((void)(p), (void)(n))
#define KD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kd::detail {

namespace {

// Size classes of 64 bytes up to 4 KB: a sequence's frame holds its locals across waits, which
// for the game's sequences is a few hundred bytes.
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 64;
// 64 classes of 64 bytes: 4096 bytes is the largest pooled size.
constexpr std::size_t kLargest = kStep * kClasses;

struct FreeBlock {
    FreeBlock* next;
};

struct Pools {
    std::array<FreeBlock*, kClasses> free{};
    std::size_t lent = 0;
    std::size_t held = 0;
    ~Pools() {
        for (FreeBlock* head : free)
            while (head) {
                KD_UNPOISON(head, sizeof(FreeBlock));
                FreeBlock* next = head->next;
                ::operator delete(head);
                head = next;
            }
    }
};

Pools& ThisThread() {
    thread_local Pools pools;
    return pools;
}

// Rounds up to whole steps: sizes 1 to 64 give class 0, 65 gives class 1 and 4096 gives class 63.
std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }

}  // namespace

void* SequenceAllocate(std::size_t size) {
    if (size > kLargest) return ::operator new(size);
    Pools& p = ThisThread();
    const std::size_t c = ClassOf(size);
    ++p.lent;
    if (FreeBlock* b = p.free[c]) {
        // The whole block is made accessible before it is handed out again, as all but its link
        // was poisoned on release.
        KD_UNPOISON(b, (c + 1) * kStep);
        p.free[c] = b->next;
        return b;
    }
    // Counts only blocks newly taken from the heap; reuse leaves it unchanged, so a steady value
    // means no new pooled allocations.
    ++p.held;
    return ::operator new((c + 1) * kStep);
}

void SequenceFree(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (size > kLargest) {
        ::operator delete(ptr);
        return;
    }
    Pools& p = ThisThread();
    const std::size_t c = ClassOf(size);
    auto* b = static_cast<FreeBlock*>(ptr);
    // The link is written before poisoning, and its bytes are then reopened so that the list can
    // still be walked.
    b->next = p.free[c];
    p.free[c] = b;
    --p.lent;
    KD_POISON(b, (c + 1) * kStep);
    KD_UNPOISON(b, sizeof(FreeBlock));
}

SequenceMemoryStats SequenceMemory() {
    const Pools& p = ThisThread();
    return {p.lent, p.held};
}

}  // namespace kd::detail
