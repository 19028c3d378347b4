#pragma once
// A no-repeat shuffle over the indices of a list: every index once in a random order, then a
// fresh order. The body's hurt cries and the idle talk's lines pick through it.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/Random.h"

namespace kd::ShuffleBag {

// The indices 0 to count - 1, shuffled from the last position down to the second.
inline void Refill(std::vector<int32_t>& bag, int32_t& ptr, int count) {
    bag.clear();
    for (int i = 0; i < count; ++i) bag.push_back(i);
    for (int i = count - 1; i >= 1; --i) std::swap(bag[i], bag[Random::Range(0, i + 1)]);
    ptr = 0;
}

// The next index; the bag is refilled when its size differs from count or it is used up. -1 for
// an empty list.
inline int32_t Next(std::vector<int32_t>& bag, int32_t& ptr, int count) {
    if (count <= 0) return -1;
    if (static_cast<int>(bag.size()) != count || ptr >= count || ptr < 0) Refill(bag, ptr, count);
    return bag[ptr++];
}

}  // namespace kd::ShuffleBag
