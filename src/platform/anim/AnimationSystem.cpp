/*
 * Keeps one static list of animators and steps the active, enabled ones in the order they
 * registered. Animate marks the pass as running, so an Unregister from a callback leaves a null
 * instead of shifting the list, and the nulls are swept out when the pass ends.
 */
#include "platform/anim/AnimationSystem.h"

#include <algorithm>
#include <vector>

#include "platform/anim/Animator.h"

namespace kd {
namespace {
struct Registry {
    std::vector<Animator*> list;  // entries become null when removed during a pass
    bool iterating = false;
    bool holes = false;
};
Registry& Animators() {
    static Registry r;
    return r;
}
}  // namespace

void AnimationSystem::Register(Animator* animator) {
    auto& r = Animators();
    // Registering twice keeps one entry, so no animator is stepped twice a frame.
    if (std::find(r.list.begin(), r.list.end(), animator) == r.list.end()) r.list.push_back(animator);
}

void AnimationSystem::Unregister(Animator* animator) {
    auto& r = Animators();
    auto it = std::find(r.list.begin(), r.list.end(), animator);
    if (it == r.list.end()) return;
    if (r.iterating) {
        *it = nullptr;
        r.holes = true;
    } else {
        r.list.erase(it);
    }
}

size_t AnimationSystem::registeredCount() {
    auto& r = Animators();
    return static_cast<size_t>(std::count_if(r.list.begin(), r.list.end(), [](Animator* a) { return a != nullptr; }));
}

void AnimationSystem::Animate(float dt) {
    auto& r = Animators();
    if (r.iterating) return;
    r.iterating = true;
    // Animators switched on during the pass wait for the next frame.
    const size_t n = r.list.size();
    // Walked by index, because a Register during the pass may move the vector's storage.
    for (size_t i = 0; i < n; ++i) {
        Animator* a = r.list[i];
        if (a && a->isActiveAndEnabled()) a->Evaluate(dt);
    }
    r.iterating = false;
    if (r.holes) {
        r.list.erase(std::remove(r.list.begin(), r.list.end(), nullptr), r.list.end());
        r.holes = false;
    }
}

}  // namespace kd
