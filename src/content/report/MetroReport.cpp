/*
 * Takes a snapshot of the metro for the report. AddMetroReport looks the objects up afresh on each
 * call, builds the trains, rider, panel, gates and zones as separate JSON values and joins them
 * under "metro" at the end. The manager, the player's controller and the panel's owner may each be
 * absent, and then their parts come out null, false or empty while the rest is still written.
 */
#include "content/report/MetroReport.h"

#include "metro/MetroStationEntry.h"
#include "metro/MetroStationZone.h"
#include "metro/MetroSystemManager.h"
#include "metro/PlayerSeat.h"
#include "metro/PlayerTrainController.h"
#include "metro/SeatUI.h"
#include "metro/Train.h"
#include "metro/TrainAudioController.h"

namespace kd {

namespace {
using Json = Report::Json;

// Walks up the parents and puts each name in front, giving for instance "Station/Entry/Gate". The
// full path tells apart gates that share a name. The transform must not be null.
std::string PathOf(const Transform* t) {
    std::string s = t->gameObject()->name();
    for (const Transform* p = t->parent(); p; p = p->parent()) s = p->gameObject()->name() + "/" + s;
    return s;
}
}  // namespace

void AddMetroReport(Json& j) {
    MetroSystemManager* manager = FindObjectOfType<MetroSystemManager>();
    Json trains = Json::array();
    for (Train* t : FindObjectsOfType<Train>()) {
        const Train::Station* s = t->TargetStation();
        // Holds three rider counts, one per coach index 0 to 2, from the manager's group whose
        // train is this one. It stays empty without a manager or when neither group matches.
        Json riders = Json::array();
        if (manager)
            for (const MetroSystemManager::TrainNpcGroup* g : {&manager->trainA, &manager->trainB})
                if (g->train.get() == t)
                    for (int k = 0; k < 3; ++k) riders.push_back(MetroSystemManager::RidersOn(*g, k));
        TrainAudioController* audio = t->GetComponent<TrainAudioController>();
        // Here "position" is the train's normalizedTime, not a place in the world. A train without
        // audio reports null for audioCulled but an empty string for lastClip.
        trains.push_back({{"name", t->gameObject()->name()},
                          {"status", t->status},
                          {"speed", t->currentSpeed},
                          {"station", s ? Json(s->name) : Json(nullptr)},
                          {"doors", t->DoorState()},
                          {"stops", t->stops},
                          {"position", t->normalizedTime},
                          {"riders", riders},
                          {"audioCulled", audio ? Json(audio->IsCulled()) : Json(nullptr)},
                          {"lastClip", audio ? audio->LastClip() : std::string()}});
    }
    Json rider = nullptr;
    if (PlayerTrainController* p = FindObjectOfType<PlayerTrainController>()) {
        // A negative index means the player is in no coach and is reported as null, which keeps it
        // apart from coach 0.
        const int coach = p->RidingCoachIndex();
        PlayerSeat* seat = p->GetComponent<PlayerSeat>();
        SeatUI* ui = seat ? seat->ui.get() : nullptr;
        rider = {{"train", p->currentTrain ? Json(p->currentTrain->gameObject()->name()) : Json(nullptr)},
                 {"coach", coach >= 0 ? Json(coach) : Json(nullptr)},
                 {"canLeave", p->canLeaveTrain},
                 {"inCoach", p->isInTrainArea},
                 {"seated", seat && seat->seated},
                 {"button", ui ? ui->Shown() : "none"}};
    }
    // The panel's owner is held in one static reference. When it is empty, the checks below stop
    // before calling through it and give false or an empty status.
    MetroStationEntry* owner = MetroStationEntry::uiOwner.get();
    Json panel = {{"owner", owner ? Json(PathOf(owner->transform())) : Json(nullptr)},
                  {"shown", owner && owner->PanelShown()},
                  {"pay", owner && owner->PayShown()},
                  {"ad", owner && owner->AdShown()},
                  {"status", owner ? owner->StatusShown() : std::string()}};
    Json open = Json::array();
    for (MetroStationEntry* g : FindObjectsOfType<MetroStationEntry>())
        if (g->isOpen) open.push_back(PathOf(g->transform()));
    Json zones = Json::array();
    // Empty references are skipped. A zone goes by its parent's name when it has a parent, else by
    // its own.
    if (manager)
        for (const auto& z : manager->activeZones)
            if (z)
                zones.push_back(z->transform()->parent() ? z->transform()->parent()->gameObject()->name()
                                                         : z->gameObject()->name());
    j["metro"] = {{"trains", trains}, {"rider", rider}, {"panel", panel}, {"openGates", open}, {"zones", zones}};
}

}  // namespace kd
