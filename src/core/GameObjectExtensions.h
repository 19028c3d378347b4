#pragma once
// Generic helpers over objects: get-or-add of a component and removal of a component type from
// the object and its descendants.
#include "core/ComponentExtensions.h"

namespace kd::Extensions {

class GameObjectExtensions {
public:
    // The object's component of type T (or, with searchChildren, the first in its descendants,
    // inactive ones included); a new one on the object when there is none.
    template <typename T>
    static T* GetOrAddComponent(GameObject& g, bool searchChildren = false) {
        if (T* t = g.GetComponent<T>()) return t;
        if (searchChildren)
            if (T* t = g.GetComponentInChildren<T>(true)) return t;
        return g.AddComponent<T>();
    }
    template <typename T>
    static int RemoveComponentsInHierarchy(GameObject& g, bool immediate = false) {
        return ComponentExtensions::DestroyAllInHierarchy<T>(g, immediate);
    }
};

}  // namespace kd::Extensions
