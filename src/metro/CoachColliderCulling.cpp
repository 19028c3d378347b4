/*
 * Switches a train's colliders on and off by what the player can reach. Start sorts them by coach
 * into shell, shut doorway, open doorway and inside. Door events change standing_ and doorwayOpen_
 * at once, a timed check changes on_ by distance, and Apply derives the state of each set from
 * these and the ridden coach.
 */
#include "metro/CoachColliderCulling.h"

#include <algorithm>
#include <cstring>

#include "metro/PlayerTrainController.h"
#include "metro/Train.h"
#include "platform/physics/Collider.h"

namespace kd {

namespace {
void SetAll(const std::vector<Ref<Collider>>& list, bool on) {
    for (const Ref<Collider>& c : list)
        if (Collider* col = c.get(); col && col->enabled() != on) col->SetEnabled(on);
}

bool Listed(const CoachColliderCulling::CoachParts& p, const Collider* c) {
    for (const auto* list : {&p.doorwayShut, &p.doorwayOpen, &p.inside})
        for (const Ref<Collider>& r : *list)
            if (r.get() == c) return true;
    return false;
}
}  // namespace

void CoachColliderCulling::Start() {
    train_ = GetComponent<Train>();
    if (!player)
        if (GameObject* p = GameObject::FindWithTag("Player")) player = p->transform();
    if (Transform* p = player.get()) rider_ = p->GetComponent<PlayerTrainController>();
    Train* t = train_.get();
    if (!t) return;
    // At least one entry per coach, and shells_ the same length, because Apply indexes both with
    // k.
    coachParts.resize(std::max(coachParts.size(), t->coaches.size()));
    shells_.resize(coachParts.size());
    // What the coach's own lists don't name becomes its shell, so the shell and a listed set never
    // drive the same collider to opposite states.
    for (size_t k = 0; k < t->coaches.size(); ++k)
        if (Transform* m = t->coaches[k].model.get())
            for (Collider* col : m->gameObject()->GetComponentsInChildren<Collider>(true))
                if (!Listed(coachParts[k], col)) shells_[k].emplace_back(col);
    // Where the train is in its door cycle now.
    const char* doors = t->DoorState();
    doorwayOpen_ = std::strcmp(doors, "open") == 0;
    standing_ = t->isDoorCycleRunning;
    Ref<CoachColliderCulling> self(this);
    opening_ = t->OnDoorsOpening.Subscribe([self] {
        if (CoachColliderCulling* c = self.get()) {
            c->standing_ = true;
            c->Apply();
        }
    });
    opened_ = t->OnDoorsOpened.Subscribe([self] {
        if (CoachColliderCulling* c = self.get()) {
            c->doorwayOpen_ = true;
            c->Apply();
        }
    });
    // The doorway counts as open only from fully open until closing begins, so the shut set stays
    // in use while the doors move.
    closing_ = t->OnDoorsClosing.Subscribe([self] {
        if (CoachColliderCulling* c = self.get()) {
            c->doorwayOpen_ = false;
            c->Apply();
        }
    });
    // The player inside becomes a rider on the same event: the triggers follow at the next check.
    closed_ = t->OnDoorsClosed.Subscribe([self] {
        if (CoachColliderCulling* c = self.get()) {
            c->standing_ = false;
            c->nextCheck_ = 0;
        }
    });
    Apply();
}

void CoachColliderCulling::OnDestroy() {
    if (Train* t = train_.get()) {
        t->OnDoorsOpening.Unsubscribe(opening_);
        t->OnDoorsOpened.Unsubscribe(opened_);
        t->OnDoorsClosing.Unsubscribe(closing_);
        t->OnDoorsClosed.Unsubscribe(closed_);
    }
}

int CoachColliderCulling::RiddenCoach() const {
    const PlayerTrainController* r = rider_.get();
    return r && r->currentTrain.get() == train_.get() ? r->RidingCoachIndex() : -1;
}

// Take a running train with on_ set and the player riding in coach 1 of coaches 0 to 2: coaches 0
// and 2 go off whole, while coach 1 keeps its shell, shut doorway and inside. With no rider, the
// insides are off but the shells and shut doorways stay on.
void CoachColliderCulling::Apply() {
    const int ridden = RiddenCoach();
    for (size_t k = 0; k < coachParts.size(); ++k) {
        const bool mine = static_cast<int>(k) == ridden;
        // A rider is shut in a running coach: the others are out of reach.
        const bool live = on_ && (standing_ || ridden < 0 || mine);
        SetAll(shells_[k], live);
        SetAll(coachParts[k].doorwayShut, live && !doorwayOpen_);
        SetAll(coachParts[k].doorwayOpen, live && doorwayOpen_);
        SetAll(coachParts[k].inside, on_ && (standing_ || mine));
    }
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
    // Between the two distances the state stays as it was, so a player near one limit doesn't
    // toggle the colliders at each check. This needs offDistance to be the larger.
    if (on_ && d > offDistance)
        on_ = false;
    else if (!on_ && d < onDistance)
        on_ = true;
    // Runs even when on_ is unchanged, because a change of ridden coach raises no event here and
    // is picked up by this check.
    Apply();
}

}  // namespace kd
