/*
 * Reports on the people on foot and the city's background sound. Living walkers and runners are
 * counted on the spot from the spawner's lists, while deaths, cash and voice lines come from
 * running static counters. Each section depends on its own source: without a spawner, ambience
 * manager or birds manager its keys are left out, but "voices" is always written.
 */
#include "content/report/PedestriansReport.h"

#include "city/AmbientZoneManager.h"
#include "city/BirdsManager.h"
#include "city/MoneyPickup.h"
#include "city/NPCAudio.h"
#include "city/NPCNavigator.h"
#include "city/NPCSpawner.h"
#include "city/NPCStable.h"
#include "city/RagdollHurtOnSpawn.h"

namespace kd::content {

void AddPedestriansReport(Report::Json& j) {
    if (NPCSpawner* s = NPCSpawner::Instance.get()) {
        int walking = 0, fleeing = 0;
        // City and beach are counted together here; the split between them appears just in the
        // active and pooled figures.
        for (const auto* list : {&s->activeCityNpcs, &s->activeBeachNpcs})
            for (const Ref<GameObject>& g : *list) {
                NPCNavigator* n = g ? g->GetComponent<NPCNavigator>() : nullptr;
                if (!n || n->IsDead()) continue;
                // Fleeing is tested first, so nobody is counted twice. Someone alive in another
                // mode adds to neither figure, so the two can sum to less than the active total.
                if (n->IsFleeing())
                    ++fleeing;
                else if (n->mode == NPCNavigator::Mode::Walk)
                    ++walking;
            }
        j["pedestrians"] = {
            {"city", {{"active", s->activeCityNpcs.size()}, {"pooled", s->cityPooled()}}},
            {"beach", {{"active", s->activeBeachNpcs.size()}, {"pooled", s->beachPooled()}}},
            {"walking", walking},
            {"fleeing", fleeing},
            {"dead", NPCNavigator::deathsSinceLoad},
            {"returned", s->returned},
            {"ragdolls", NPCNavigator::ragdollsSinceLoad},
            {"cash", {{"dropped", MoneyPickup::droppedSinceLoad}, {"taken", MoneyPickup::takenSinceLoad}}}};
        int active = 0;
        // A bystander counts when its object is active in the scene and carries an NPCStable.
        for (const Ref<GameObject>& g : s->staticNpcs)
            if (g && g->activeInHierarchy() && g->GetComponent<NPCStable>()) ++active;
        j["bystanders"] = {{"active", active}, {"dead", NPCStable::deathsSinceLoad}};
    }
    j["voices"] = {{"lines", NPCAudio::linesSinceLoad},
                   {"shouts", NPCAudio::shoutsSinceLoad},
                   {"cries", NPCAudio::criesSinceLoad + RagdollHurtOnSpawn::criesSinceLoad},
                   {"lastClip", NPCAudio::lastClipSinceLoad}};
    if (AmbientZoneManager* m = AmbientZoneManager::Instance.get()) {
        using Z = AmbientZoneManager::ZoneType;
        j["ambience"] = {{"zone", AmbientZoneManager::ZoneName(m->GetCurrentZone())},
                         {"volumes",
                          {{"Beach", m->GetCurrentVolume(Z::Beach)},
                           {"City", m->GetCurrentVolume(Z::City)},
                           {"Mountain", m->GetCurrentVolume(Z::Mountain)},
                           {"FoodCourt", m->GetCurrentVolume(Z::FoodCourt)},
                           {"Public", m->GetCurrentVolume(Z::Public)},
                           {"wind", m->GetWindVolume()}}}};
    }
    if (BirdsManager* b = FindObjectOfType<BirdsManager>()) j["birds"] = {{"shown", b->shownCount()}};
}

}  // namespace kd::content
