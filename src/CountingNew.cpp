// A global operator new that counts heap allocations, linked into the game and its benchmarks
// (not the tests), so that a frame's allocations can be measured. The count is read through
// kd::AllocationCount(); a thread that works beside the frames (the save writer) counts apart,
// read through kd::OffFrameAllocationCount().
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::uint64_t> gOffFrameAllocations{0};
thread_local bool tOffFrame = false;

void Count() { (tOffFrame ? gOffFrameAllocations : gAllocations).fetch_add(1, std::memory_order_relaxed); }

void* Allocate(std::size_t size) {
    Count();
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    Count();
    auto a = static_cast<std::size_t>(align);
    if (size == 0) size = 1;
    size = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, size)) return p;
    throw std::bad_alloc();
}
}  // namespace

extern "C" std::uint64_t kodrava_allocation_count() { return gAllocations.load(std::memory_order_relaxed); }
extern "C" std::uint64_t kodrava_off_frame_allocation_count() {
    return gOffFrameAllocations.load(std::memory_order_relaxed);
}
extern "C" void kodrava_count_thread_off_frame() { tOffFrame = true; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
