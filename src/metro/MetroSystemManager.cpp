/*
 * Decides which coach riders and train sounds are on from where the player is. Evaluate runs on a
 * timer from Update, and door events and zone reports bring it forward by setting nextEvalT to 0.
 * It first drops stale zones, then tries three cases in order: riding a train, standing in a
 * station zone, neither. The first that fits sets both trains, so a ride outranks a zone. The
 * doorsOpen flags come from handlers hooked in Awake and are used only for the train being ridden.
 */
#include "metro/MetroSystemManager.h"

#include <algorithm>

#include "metro/MetroStationZone.h"
#include "metro/Train.h"
#include "metro/TrainAudioController.h"
#include "platform/physics/Collider.h"

namespace kd {

void MetroSystemManager::Awake() {
    if (!playerTransform)
        if (GameObject* p = GameObject::FindWithTag("Player")) playerTransform = p->transform();
    for (TrainNpcGroup* g : {&trainA, &trainB}) {
        FillAudio(*g);
        g->doorsOpen = g->stationNpcEnabled = g->stationAudioEnabled = false;
        Hook(*g);
        SetAllRiders(*g, false);
        OrderAudio(*g, false, false);
    }
    nextEvalT = 0;
}

void MetroSystemManager::OnDestroy() {
    Unhook(trainA);
    Unhook(trainB);
}

void MetroSystemManager::Hook(TrainNpcGroup& g) {
    Train* t = g.train.get();
    if (!t || g.hooked) return;
    Ref<MetroSystemManager> self(this);
    // The handlers keep a bare pointer to a group stored inside this manager, so they must look
    // the manager up through self before using it.
    TrainNpcGroup* group = &g;
    g.doorsOpenedHandler = t->OnDoorsOpened.Subscribe([self, group] {
        if (MetroSystemManager* m = self.get()) {
            group->doorsOpen = true;
            m->nextEvalT = 0;
        }
    });
    g.doorsClosedHandler = t->OnDoorsClosed.Subscribe([self, group] {
        if (MetroSystemManager* m = self.get()) {
            group->doorsOpen = false;
            m->nextEvalT = 0;
        }
    });
    g.hooked = t;
}

void MetroSystemManager::Unhook(TrainNpcGroup& g) {
    // Unsubscribes from the train that was actually hooked, which stays right even if g.train has
    // been pointed elsewhere since.
    if (Train* t = g.hooked.get()) {
        t->OnDoorsOpened.Unsubscribe(g.doorsOpenedHandler);
        t->OnDoorsClosed.Unsubscribe(g.doorsClosedHandler);
    }
    g.hooked = nullptr;
}

void MetroSystemManager::FillAudio(TrainNpcGroup& g) {
    if (!g.trainAudio)
        if (Train* t = g.train.get()) g.trainAudio = t->GetComponent<TrainAudioController>();
}

void MetroSystemManager::SetStationZone(MetroStationZone* zone, bool inside) {
    if (!zone) return;
    auto it = std::find_if(activeZones.begin(), activeZones.end(),
                           [zone](const Ref<MetroStationZone>& z) { return z.get() == zone; });
    // A zone is listed at most once, and reporting a leave for one not listed changes nothing.
    if (inside && it == activeZones.end()) activeZones.emplace_back(zone);
    if (!inside && it != activeZones.end()) activeZones.erase(it);
    nextEvalT = 0;
}

void MetroSystemManager::Update() {
    if (!playerTransform) return;
    FillAudio(trainA);
    FillAudio(trainB);
    const float now = Time::time();
    if (now >= nextEvalT) {
        // The floor of 0.05 s keeps a zero or negative interval from causing an evaluation each
        // frame.
        nextEvalT = now + std::max(0.05f, evaluateInterval);
        Evaluate();
    }
}

bool MetroSystemManager::RidersOn(const TrainNpcGroup& g, int coach) {
    Transform* r = g.coachNpcRoots[static_cast<size_t>(coach)].get();
    return r && r->gameObject()->activeSelf();
}

void MetroSystemManager::SetRiders(TrainNpcGroup& g, int coach, bool on) {
    Transform* r = g.coachNpcRoots[static_cast<size_t>(coach)].get();
    if (r && r->gameObject()->activeSelf() != on) r->gameObject()->SetActive(on);
}

void MetroSystemManager::SetAllRiders(TrainNpcGroup& g, bool on) {
    for (int k = 0; k < 3; ++k) SetRiders(g, k, on);
}

void MetroSystemManager::OrderAudio(TrainNpcGroup& g, bool on, bool stationFlag) {
    TrainAudioController* a = g.trainAudio.get();
    if (!a) return;
    if (!a->listener) a->listener = playerTransform;
    // The flag is turned round here: on means not culled.
    a->SetExternalCulled(!on);
    a->SetStationZoneActive(stationFlag);
    g.stationAudioEnabled = on;
}

// Riding is judged by parentage, not distance: the player must sit somewhere under a coach's
// model. The coach index is written only when a group is returned, and coaches past the third are
// not searched.
const MetroSystemManager::TrainNpcGroup* MetroSystemManager::RidingGroup(int& coach) const {
    Transform* p = playerTransform.get();
    if (!p) return nullptr;
    for (const TrainNpcGroup* g : {&trainA, &trainB}) {
        Train* t = g->train.get();
        if (!t) continue;
        const size_t n = std::min<size_t>(3, t->coaches.size());
        for (size_t k = 0; k < n; ++k)
            if (Transform* m = t->coaches[k].model.get(); m && p->IsChildOf(m)) {
                coach = static_cast<int>(k);
                return g;
            }
    }
    return nullptr;
}

void MetroSystemManager::InsideRule(TrainNpcGroup& g, int coach) {
    if (g.doorsOpen) {
        SetAllRiders(g, true);
        return;
    }
    // With the doors shut, only the player's own coach keeps its riders: in coach 1, coaches 0 and
    // 2 are switched off.
    const int own = std::clamp(coach, 0, 2);
    for (int k = 0; k < 3; ++k) SetRiders(g, k, k == own);
}

void MetroSystemManager::StationRule(TrainNpcGroup& g, const MetroStationZone* zone) {
    Train* t = g.train.get();
    if (!t || !zone) {
        g.stationNpcEnabled = false;
        SetAllRiders(g, false);
        OrderAudio(g, false, false);
        return;
    }
    Vector3 ref = t->transform()->position();
    // Distance is measured from the second coach when there is one, else from the first, and from
    // the train's own transform if that coach has no model.
    const size_t idx = t->coaches.size() >= 2 ? 1 : 0;
    if (idx < t->coaches.size())
        if (Transform* m = t->coaches[idx].model.get()) ref = m->position();
    const float d = Vector3::Distance(ref, zone->StationPosition());
    // The limit widens once the riders are on, so a train near the edge does not flicker: with the
    // defaults they come on within 25 and go off beyond 33.
    const float limit = std::max(0.0f, trainToStationEnableDistance) +
                        (g.stationNpcEnabled ? std::max(0.0f, trainToStationHysteresis) : 0.0f);
    const bool on = d <= limit;
    g.stationNpcEnabled = on;
    SetAllRiders(g, on);
    OrderAudio(g, on, on);
}

void MetroSystemManager::DropZonesWithoutPlayer() {
    // A zone left by train never hears the player go (the player's root is then the train), so
    // each evaluation drops the zones whose trigger no longer holds the player.
    Transform* p = playerTransform.get();
    if (!p) return;
    const Vector3 at = p->position();
    // Evaluate reads the remaining zones without a null check, so this pass has to come before it
    // and remove the dead ones. A zone with no collider cannot be tested and stays listed.
    std::erase_if(activeZones, [at](const Ref<MetroStationZone>& z) {
        MetroStationZone* zone = z.get();
        if (!zone || !zone->isActiveAndEnabled()) return true;
        Collider* c = zone->GetComponent<Collider>();
        if (!c || c->bounds().Contains(at)) return false;
        // Clearing the zone's latch lets it report the player again on the next visit.
        zone->inside = false;
        return true;
    });
}

void MetroSystemManager::Evaluate() {
    ++evaluations;
    DropZonesWithoutPlayer();
    int coach = -1;
    if (const TrainNpcGroup* riding = RidingGroup(coach)) {
        // RidingGroup hands back a const pointer, so it is matched to the member here to get a
        // group that can be changed.
        TrainNpcGroup& own = riding == &trainA ? trainA : trainB;
        TrainNpcGroup& other = riding == &trainA ? trainB : trainA;
        SetAllRiders(other, false);
        other.stationNpcEnabled = false;
        OrderAudio(other, false, false);
        InsideRule(own, coach);
        OrderAudio(own, true, true);
        return;
    }
    if (!activeZones.empty()) {
        const Vector3 at = playerTransform->position();
        const MetroStationZone* nearest = nullptr;
        float best = 0;
        for (const Ref<MetroStationZone>& z : activeZones) {
            const float d = Vector3::Distance(at, z->StationPosition());
            // On equal distances the zone listed first wins.
            if (!nearest || d < best) {
                nearest = z.get();
                best = d;
            }
        }
        StationRule(trainA, nearest);
        StationRule(trainB, nearest);
        return;
    }
    for (TrainNpcGroup* g : {&trainA, &trainB}) {
        g->stationNpcEnabled = false;
        SetAllRiders(*g, false);
        OrderAudio(*g, false, false);
    }
}

}  // namespace kd
