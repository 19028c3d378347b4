#pragma once
// Generic helpers over components: look-ups that leave out the object itself, and removal of a
// component type from a whole hierarchy.
#include <vector>

#include "platform/scene/Core.h"

namespace kd::Extensions {

class ComponentExtensions {
public:
    // Components of type T in the object's descendants, not on the object itself.
    template <typename T>
    static std::vector<T*> GetComponentsInChildrenOnly(const GameObject& g, bool includeInactive = false) {
        std::vector<T*> out;
        for (Transform* ch : g.transform()->children())
            for (T* t : ch->gameObject()->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
        return out;
    }
    // Components of type T on the object's parents, nearest first, not on the object itself.
    template <typename T>
    static std::vector<T*> GetComponentsInParentsOnly(const GameObject& g, bool includeInactive = false) {
        std::vector<T*> out;
        for (Transform* p = g.transform()->parent(); p; p = p->parent()) {
            if (!includeInactive && !p->gameObject()->activeInHierarchy()) continue;
            for (T* t : p->gameObject()->GetComponents<T>()) out.push_back(t);
        }
        return out;
    }
    // Destroys every component of type T on the object and all its descendants, inactive ones
    // included; at once when immediate (editing tools), else at the end of the frame. Returns
    // how many were destroyed.
    template <typename T>
    static int DestroyAllInHierarchy(GameObject& g, bool immediate = false) {
        static_assert(!std::is_same_v<T, Transform>, "a transform cannot be removed");
        int n = 0;
        for (T* t : g.GetComponentsInChildren<T>(true)) {
            if (t->IsDestroying()) continue;
            if (immediate)
                DestroyImmediate(t);
            else
                Destroy(t);
            ++n;
        }
        return n;
    }
};

}  // namespace kd::Extensions
