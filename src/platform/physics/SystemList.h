#pragma once
// Engine-internal: the physics system's lists of live components (bodies, colliders, wheels).
// Each component remembers its place in its list, so joining is a push and leaving a swap with
// the last.
#include <cstddef>
#include <vector>

namespace kd::physics_detail {

template <class T, class Self>
void AddToSystemList(std::vector<T*>& list, Self* self, std::size_t T::*index) {
    self->*index = list.size();
    list.push_back(self);
}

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
