#pragma once
// What the city's people tell when they die: someone counts the kill (the wanted level, in the
// police area above this one). A body finds it by type once, when it is made; none: the kill goes
// uncounted.
#include "platform/scene/Core.h"

namespace kd {

class KillReporter {
public:
    virtual ~KillReporter() = default;
    virtual void RegisterKill() = 0;

    // The scene's counter as the component it is (kept by a `Ref` so it may go first); null
    // when there is none.
    static Component* Find() {
        if (KillReporter* k = FindObjectOfType<KillReporter>()) return dynamic_cast<Component*>(k);
        return nullptr;
    }
};

}  // namespace kd
