#pragma once
// Where the rickshaw scenarios start: the player beside the start lot's first auto-rickshaw, on the
// side where it is the nearest vehicle by the widest margin, facing it. For WriteSavedStart.
#include <algorithm>

#include "vehicles/CarInteraction.h"

namespace kd::test {

// The start lot's first rickshaw (the lot's spot marker carries the same name), or null.
inline GameObject* FirstLotRickshaw() {
    CarInteraction* ci = CarInteraction::Instance.get();
    if (!ci) return nullptr;
    for (const Ref<GameObject>& c : ci->enterableCars)
        if (c && c->name() == "RickshawSpot_1") return c.get();
    return nullptr;
}

// False when the city has no such rickshaw.
inline bool BesideTheFirstLotRickshaw(Vector3& at, Quaternion& facing) {
    GameObject* rickshaw = FirstLotRickshaw();
    if (!rickshaw) return false;
    CarInteraction* ci = CarInteraction::Instance.get();
    Transform* r = rickshaw->transform();
    float bestMargin = -1;
    Vector3 side;
    for (Vector3 dir : {r->right(), -r->right(), r->forward(), -r->forward()}) {
        dir.y = 0;
        dir.Normalize();
        Vector3 p = r->position() + dir * 2.2f;
        p.y = 0.06f;
        float other = 1e9f;
        for (const Ref<GameObject>& c : ci->enterableCars)
            if (c && c.get() != rickshaw) other = std::min(other, Vector3::Distance(c->transform()->position(), p));
        float margin = other - Vector3::Distance(r->position(), p);
        if (margin > bestMargin) {
            bestMargin = margin;
            at = p;
            side = dir;
        }
    }
    facing = Quaternion::LookRotation(-side);
    return true;
}

}  // namespace kd::test
