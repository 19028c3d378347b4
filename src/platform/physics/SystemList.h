#pragma once
// Engine-internal: the physics system's lists of live components (bodies, colliders, wheels).
// Each component remembers its place in its list, so leaving it is a swap with the last.
#include <cstddef>
#include <vector>

namespace kd::physics_detail {

template <class T>
void RemoveFromSystemList(std::vector<T*>& list, T* self, std::size_t T::*index) {
    const std::size_t i = self->*index;
    if (i < list.size() && list[i] == self) {
        list[i] = list.back();
        list[i]->*index = i;
        list.pop_back();
    }
}

}  // namespace kd::physics_detail
