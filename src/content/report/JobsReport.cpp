/*
 * Gathers the state of the rickshaw jobs into one JSON object for the report. AddJobsReport starts
 * from the mission UI and adds nothing when there is none; otherwise it writes the totals, the
 * visible message and button, and one entry from Rickshaw for each controller that qualifies.
 * Values that do not apply at the moment are written as null, so a reader can tell "no fare" from
 * a fare of 0.
 */
#include "content/report/JobsReport.h"

#include <cmath>

#include "jobs/RickshawJobController.h"
#include "jobs/RickshawMissionUI.h"
#include "jobs/RickshawNPC.h"
#include "jobs/RickshawNPCAudio.h"
#include "platform/ui/Text.h"

namespace kd::content {
namespace {

using Json = Report::Json;

Json Vec(Vector3 v) { return Json::array({v.x, v.y, v.z}); }
Json Col(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }

const char* StateName(RickshawJobController::State s) {
    switch (s) {
        case RickshawJobController::State::None:
            return "None";
        case RickshawJobController::State::WaitingSelect:
            return "WaitingSelect";
        case RickshawJobController::State::ToPickup:
            return "ToPickup";
        case RickshawJobController::State::ToDrop:
            return "ToDrop";
    }
    return "None";
}

// Engine yaw (degrees, 0 along +z, clockwise seen from above) of the way from a to b.
float Bearing(Vector3 a, Vector3 b) {
    // The x difference comes first because the angle starts at +z. A target straight along +x
    // gives 90; one along -x gives -90, which becomes 270. Height plays no part, and two equal
    // points give 0.
    float deg = std::atan2(b.x - a.x, b.z - a.z) * Mathf::Rad2Deg;
    return deg < 0 ? deg + 360 : deg;
}

Json Rickshaw(RickshawJobController& job) {
    Json r;
    r["rickshaw"] = job.gameObject()->name();
    r["state"] = StateName(job.state);
    // The comparison relies on the enum's order, with ToPickup and ToDrop after the two states
    // that have no pickup yet.
    r["pickup"] = job.state >= RickshawJobController::State::ToPickup ? Vec(job.missionPickupPos) : Json(nullptr);
    r["drop"] = job.dropMarker ? Vec(job.dropMarker->position()) : Json(nullptr);
    r["fare"] = job.missionRewardReady && job.jobActive ? Json(job.missionReward) : Json(nullptr);
    r["returnTimer"] = job.returnTimerArmed ? Json(job.returnTimerLeft) : Json(nullptr);
    // Yaw and bearing use the same convention, so the two can be compared to see whether the arrow
    // points at its target. Without a target the bearing is null.
    if (GameObject* arrow = job.roofArrow.get()) {
        Transform* target = job.RoofTarget();
        r["roofArrow"] = {
            {"shown", arrow->activeInHierarchy()},
            {"position", Vec(arrow->transform()->position())},
            {"colour", Col(job.RoofColor())},
            {"yaw", arrow->transform()->eulerAngles().y},
            {"bearing", target ? Json(Bearing(arrow->transform()->position(), target->position())) : Json(nullptr)}};
    } else {
        r["roofArrow"] = nullptr;
    }
    if (GameObject* a = job.npcArrow.get())
        r["passengerArrow"] = {{"shown", a->activeInHierarchy()}, {"position", Vec(a->transform()->position())}};
    else
        r["passengerArrow"] = nullptr;
    // Once the current passenger is cleared, the last one stands in, so its phase and spoken lines
    // can still be reported after the ride. Both may be empty.
    RickshawNPC* p = job.npc ? job.npc.get() : job.lastPassenger.get();
    Json lines = Json::array();
    if (p) {
        r["passenger"] = {{"position", Vec(p->transform()->position())}, {"phase", RickshawNPC::PhaseName(p->phase())}};
        if (RickshawNPCAudio* voice = p->GetComponent<RickshawNPCAudio>())
            for (const std::string& l : voice->linesPlayed) lines.push_back(l);
    } else {
        r["passenger"] = nullptr;
    }
    r["lines"] = std::move(lines);
    return r;
}

}  // namespace

void AddJobsReport(Json& j) {
    RickshawMissionUI* ui = RickshawMissionUI::Instance.get();
    if (!ui) return;
    Json jobs;
    jobs["paid"] = RickshawJobController::paidSinceLoad;
    jobs["penalties"] = RickshawJobController::penaltiesSinceLoad;
    Text* t = ui->missionStatusText.get();
    // Text on a hidden label is left out, since the player cannot see it.
    if (t && t->gameObject()->activeInHierarchy())
        jobs["message"] = {{"text", t->text}, {"colour", Col(t->color)}};
    else
        jobs["message"] = nullptr;
    GameObject* b = ui->autoMissionButtonGO.get();
    jobs["missionButton"] = b != nullptr && b->activeInHierarchy();
    Json running = Json::array();
    // A controller with no active job still gets an entry if it has ever started one.
    for (RickshawJobController* job : FindObjectsOfType<RickshawJobController>(true))
        if (job->jobActive || job->everStarted) running.push_back(Rickshaw(*job));
    jobs["running"] = std::move(running);
    j["jobs"] = std::move(jobs);
}

}  // namespace kd::content
