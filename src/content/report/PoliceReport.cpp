/*
 * Adds two sections to the report, "wanted" and "police", both read from the PoliceManager.
 * RegisterPoliceReport hands AddWanted and AddPolice to the report as contributors. AddPolice goes
 * over the car pool, then the officers, then the pursuing cars, carrying one nearest distance
 * through the last two. If the manager is missing, neither section is written.
 */
#include "content/report/PoliceReport.h"

#include <string_view>

#include "platform/app/Report.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Image.h"
#include "police/AICombat.h"
#include "police/PoliceCar.h"
#include "police/PoliceManager.h"
#include "police/PoliceOfficer.h"
#include "police/WantedLevel.h"
#include "vehicles/VehicleDamageSystem.h"

namespace kd::content {
namespace {
using Json = Report::Json;

// A pool car on fire or blown up is a wreck, whatever it was doing.
const char* CarStateName(const GameObject* g, const PoliceCar* car) {
    // Damage is checked first, so a destroyed car is a wreck even when its PoliceCar component is
    // gone.
    if (const auto* damage = g->GetComponent<VehicleDamageSystem>(); damage && damage->IsDead()) return "Wrecked";
    // A pool car without a PoliceCar component is taken as one turned into an ordinary vehicle.
    if (!car) return "Converted";
    switch (car->currentState) {
        case PoliceCar::CarState::Travelling:
            return "Travelling";
        case PoliceCar::CarState::Stopping:
            return "Stopping";
        case PoliceCar::CarState::ConvertingToNormal:
            return "ConvertingToNormal";
        case PoliceCar::CarState::Disabled:
            return "Disabled";
    }
    // Reached if the state holds a value outside the cases above.
    return "?";
}

const char* OfficerStateName(PoliceOfficer::OfficerState s) {
    switch (s) {
        case PoliceOfficer::OfficerState::Idle:
            return "Idle";
        case PoliceOfficer::OfficerState::Walking:
            return "Walking";
        case PoliceOfficer::OfficerState::Running:
            return "Running";
        case PoliceOfficer::OfficerState::Shooting:
            return "Shooting";
    }
    return "?";
}

void AddWanted(Json& j) {
    const PoliceManager* m = PoliceManager::Instance.get();
    const WantedLevel* w = m ? m->wantedLevelScript.get() : nullptr;
    if (!w) return;
    Json stars = Json::array();
    // Each star reports the alpha of its image, which is what the HUD shows, next to the level
    // itself. A missing image gives null and keeps its place, so the index still tells which star
    // it is.
    for (const Ref<Image>* s : {&w->Level1Star, &w->Level2Star, &w->Level3Star, &w->Level4Star, &w->Level5Star})
        stars.push_back(s->get() ? Json(s->get()->color.a) : Json(nullptr));
    j["wanted"] = {{"level", w->currentWantedLevel()},
                   {"stars", std::move(stars)},
                   {"kills", w->totalKills},
                   {"decayIn", w->DecayIn()}};
}

void AddPolice(Json& j) {
    const PoliceManager* m = PoliceManager::Instance.get();
    if (!m) return;
    const Transform* player = m->player.get();
    const Vector3 at = player ? player->position() : Vector3::zero();
    // Without a player the distances are 0, which does not mean close by; nearestM is then written
    // as null.
    auto dist = [&](const GameObject* g) { return player ? (g->transform()->position() - at).magnitude() : 0.0f; };
    int idle = 0, converted = 0, instances = 0;
    Json cars = Json::array();
    for (const Ref<GameObject>& ref : m->carPool) {
        const GameObject* g = ref.get();
        if (!g) continue;
        ++instances;
        const PoliceCar* car = g->GetComponent<PoliceCar>();
        // Idle cars are counted but not listed, so instances equals idle plus the entries in
        // "cars": 5 instances with 2 idle give 3 entries.
        if (!g->activeSelf()) {
            ++idle;
            continue;
        }
        const char* state = CarStateName(g, car);
        // The string_view makes this compare the text; two plain char pointers would compare
        // addresses. Wrecks have another name and so are not counted as converted.
        if (std::string_view(state) == "Converted") ++converted;
        const Rigidbody* rb = g->GetComponent<Rigidbody>();
        // A kinematic body is not driven by physics forces, so the car's own speed is used for it.
        // Otherwise the body's velocity counts, also for converted cars, and without a body the
        // speed is 0.
        const float speed = car && rb && rb->isKinematic() ? car->currentSpeed : (rb ? rb->velocity().magnitude() : 0);
        cars.push_back({{"name", g->name()},
                        {"state", state},
                        {"speed", speed},
                        {"distanceM", dist(g)},
                        {"sirenPlaying", car && car->SirenPlaying()}});
    }
    Json officers = Json::array();
    // Stands for "none found yet", since a real distance is not negative.
    float nearest = -1;
    for (const Ref<GameObject>& ref : m->activeOfficers) {
        const GameObject* g = ref.get();
        if (!g) continue;
        const PoliceOfficer* o = g->GetComponent<PoliceOfficer>();
        if (!o) continue;
        const AICombat* gun = o->combat.get();
        const float d = dist(g);
        // Dead officers stay in the list but do not count as the nearest threat.
        if (!o->dead && (nearest < 0 || d < nearest)) nearest = d;
        officers.push_back({{"state", OfficerStateName(o->currentState)},
                            {"health", o->currentHealth},
                            {"dead", o->dead},
                            {"armed", o->initiateCombat},
                            {"firing", gun && gun->WeaponFireEnable},
                            {"distanceM", d}});
    }
    // Pursuing cars compete with the officers: with an officer at 30 m and a car at 12 m, nearestM
    // is 12.
    for (const Ref<GameObject>& ref : m->activePoliceCars)
        if (const GameObject* g = ref.get(); g && (nearest < 0 || dist(g) < nearest)) nearest = dist(g);
    const PoliceManager::Stats& s = m->stats;
    j["police"] = {{"pursuing", m->activePoliceCars.size()},
                   {"pool", {{"instances", instances}, {"idle", idle}, {"converted", converted}}},
                   {"nearestM", nearest < 0 || !player ? Json(nullptr) : Json(nearest)},
                   {"cars", std::move(cars)},
                   {"officers", std::move(officers)},
                   {"shots",
                    {{"fired", s.shotsFired},
                     {"player", s.shotsPlayer},
                     {"npc", s.shotsNpc},
                     {"vehicle", s.shotsVehicle},
                     {"silent", s.shotsSilent}}},
                   {"exitLines", s.exitLines}};
}

}  // namespace

// Call this before the report is written, so that both contributors are known by then.
void RegisterPoliceReport() {
    Report::AddContributor("wanted", AddWanted);
    Report::AddContributor("police", AddPolice);
}

}  // namespace kd::content
