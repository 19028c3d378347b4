#include "metro/CoachColliderCulling.h"

#include "metro/Train.h"
#include "platform/physics/Collider.h"

namespace kd {

void CoachColliderCulling::Start() {
    train_ = GetComponent<Train>();
    if (!player)
        if (GameObject* p = GameObject::FindWithTag("Player")) player = p->transform();
    if (Train* t = train_.get())
        for (const Train::Coach& c : t->coaches)
            if (Transform* m = c.model.get())
                for (Collider* col : m->gameObject()->GetComponentsInChildren<Collider>(true))
                    colliders_.emplace_back(col);
}

void CoachColliderCulling::Switch(bool on) {
    on_ = on;
    for (const Ref<Collider>& c : colliders_)
        if (Collider* col = c.get()) col->SetEnabled(on);
}

void CoachColliderCulling::Update() {
    const float now = Time::time();
    if (now < nextCheck_) return;
    nextCheck_ = now + checkInterval;
    Train* t = train_.get();
    Transform* p = player.get();
    if (!t || !p || t->coaches.empty()) return;
    Transform* mid = t->coaches[t->coaches.size() > 1 ? 1 : 0].model.get();
    if (!mid) return;
    const float d = Vector3::Distance(p->position(), mid->position());
    if (on_ && d > offDistance)
        Switch(false);
    else if (!on_ && d < onDistance)
        Switch(true);
}

}  // namespace kd
