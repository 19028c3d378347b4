/*
 * Switches whole bird objects on and off by their distance to the target. Awake fills birds, from
 * the children if none were assigned, and active, the subset that is switched on; Update paces
 * Check, which moves birds between the two states.
 */
#include "city/BirdsManager.h"

#include <algorithm>

#include "city/Birds.h"

namespace kd {

void BirdsManager::Awake() {
    disableSqr = disableDistance * disableDistance;
    // The cap keeps the switch-on range inside the switch-off range: an enableDistance of 300
    // against 250 gives 62500, not 90000. Both squares are taken once, here.
    enableSqr = std::min(enableDistance * enableDistance, disableSqr);
    if (birds.empty()) {
        RefreshBirdsFromChildren();
    } else {
        active.clear();
        active.reserve(std::max<size_t>(64, birds.size()));
        for (const Ref<Birds>& b : birds)
            if (b && b->gameObject()->activeSelf()) active.push_back(b);
    }
}

void BirdsManager::RefreshBirdsFromChildren() {
    birds.clear();
    for (Birds* b : GetComponentsInChildren<Birds>(true)) birds.emplace_back(b);
    active.clear();
    active.reserve(std::max<size_t>(64, birds.size()));
    for (const Ref<Birds>& b : birds)
        if (b && b->gameObject()->activeSelf()) active.push_back(b);
}

void BirdsManager::Update() {
    if (!target) return;
    timer += Time::unscaledDeltaTime();
    if (timer < checkInterval) return;
    timer = 0;
    Check();
}

void BirdsManager::Check() {
    Transform* t = target.get();
    if (!t) return;
    const Vector3 tp = t->position();
    // Backwards, so that erasing entry i shifts only entries already visited.
    for (size_t i = active.size(); i-- > 0;) {
        Birds* b = active[i].get();
        if (!b) {
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if ((b->transform()->position() - tp).sqrMagnitude() > disableSqr) {
            b->gameObject()->SetActive(false);
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const Ref<Birds>& r : birds) {
        Birds* b = r.get();
        if (!b || b->gameObject()->activeSelf()) continue;
        if ((b->transform()->position() - tp).sqrMagnitude() < enableSqr) {
            b->gameObject()->SetActive(true);
            active.push_back(r);
        }
    }
}

// A bird under an inactive parent is left out although its own switch is on.
int BirdsManager::shownCount() const {
    int n = 0;
    for (const Ref<Birds>& b : birds)
        if (b && b->gameObject()->activeInHierarchy()) ++n;
    return n;
}

}  // namespace kd
