#pragma once
// A flat ground with a straight road of waypoints north along +z (every 20 m from z = -100 to 400),
// the game state with its wallet, the shared mission button and status line, and one rickshaw at
// the origin facing the road, with its job, rear seat and roof arrow. The passengers are a small
// walking capsule with a silent voice. The player counts as seated once the test says so.
#include <string>
#include <vector>

#include "city/Waypoint.h"
#include "core/GameManager.h"
#include "jobs/RickshawJobController.h"
#include "jobs/RickshawMissionUI.h"
#include "jobs/RickshawNPC.h"
#include "jobs/RickshawNPCAudio.h"
#include "jobs/RickshawNPCAudioManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Text.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"

namespace kd::test {

inline RickshawNPCAudio::Clips SilentLines(const std::string& name, int n, float length = 1.0f) {
    RickshawNPCAudio::Clips out;
    for (int i = 0; i < n; ++i) out.push_back(AudioClip::Silent(name + "_" + std::to_string(i + 1), length));
    return out;
}

inline GameObject* MakeTestPassenger() {
    GameObject* g = GameObject::Create("TestPassenger");
    g->SetLayer(LayerMask::NPC);
    auto* cc = g->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.9f, 0});
    g->AddComponent<RickshawNPC>();
    auto* voice = g->AddComponent<RickshawNPCAudio>();
    voice->approachDialogues = SilentLines("greet", 2);
    voice->enterDialogues = SilentLines("ride", 3);
    voice->exitDialogues = SilentLines("success", 2);
    voice->exitFailDialogues = SilentLines("fail", 2);
    return g;
}

struct JobScene {
    TestWorld& tw;
    GameManager* hub = nullptr;
    GameObject* rickshaw = nullptr;
    RickshawJobController* job = nullptr;
    GameObject* button = nullptr;
    Text* status = nullptr;
    std::vector<Waypoint*> road;

    explicit JobScene(TestWorld& w, bool withRoad = true) : tw(w) {
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* ground = tw.Make("Ground");
        ground->SetLayer(LayerMask::Ground);
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({2000, 1, 2000});
        hub = MakeQuietHub(tw);
        GameObject::Create("RickshawNPCAudioManager")->AddComponent<RickshawNPCAudioManager>();
        GameObject* ui = tw.Make("RickshawMissionUI");
        button = tw.Make("AutoMissionButton");
        status = tw.Make("MissionStatusText")->AddComponent<Text>();
        auto* mission = ui->AddComponent<RickshawMissionUI>();
        mission->autoMissionButtonGO = button;
        mission->missionStatusText = status;
        if (withRoad)
            for (float z = -100; z <= 400; z += 20) {
                GameObject* g = tw.Make("Waypoint");
                g->transform()->SetPosition({0, 0, z});
                auto* wp = g->AddComponent<Waypoint>();
                if (!road.empty()) {
                    road.back()->nextWaypoints.emplace_back(wp);
                    wp->previousWaypoint = road.back();
                }
                road.push_back(wp);
            }
        rickshaw = MakeRickshaw("Rickshaw", {0, 0, 0});
        job = rickshaw->GetComponent<RickshawJobController>();
        tw.Step();
    }

    GameObject* MakeRickshaw(const std::string& name, Vector3 at) {
        GameObject* r = GameObject::Create(name);
        r->transform()->SetPosition(at);
        r->SetLayer(LayerMask::Car);
        auto* box = r->AddComponent<BoxCollider>();
        box->SetSize({1.3f, 1, 2.6f});
        box->SetCenter({0, 0.8f, 0});
        GameObject* seat = GameObject::Create("PassengerSeat", r->transform());
        seat->transform()->SetLocalPosition({0, 0.5f, -0.6f});
        GameObject* anchor = GameObject::Create("RoofArrowAnchor", r->transform());
        anchor->transform()->SetLocalPosition({0, 2, 0});
        GameObject* arrow = GameObject::Create("Arrow", anchor->transform());
        MeshRenderer* rend = arrow->AddComponent<MeshRenderer>();
        rend->SetSharedMaterial(Material::Create("arrow", Color::white()));
        auto* j = r->AddComponent<RickshawJobController>();
        j->seatAnchor = seat->transform();
        j->arrowAnchor = anchor->transform();
        j->passengerPrefabs.push_back(Template("TestPassenger", [] { return MakeTestPassenger(); }));
        for (Waypoint* w : road) j->wps.emplace_back(w);
        return r;
    }

    // The player sits in the rickshaw (what the vehicle interaction calls).
    void GetIn() { job->OnPlayerEnterVehicle(); }
    void GetOut() { job->OnPlayerExitVehicle(); }
    // A press of the mission button, as the on-screen button or the keys press it.
    void PressMission() {
        VirtualInput::SetButton("AutoMission", true);
        tw.Step();
        VirtualInput::SetButton("AutoMission", false);
        tw.Step();
    }
    // Seated, a job started with its passenger placed at once at p (a prepared pickup).
    void StartWithPassengerAt(Vector3 p) {
        GetIn();
        job->precachePickup = true;
        tw.Step();
        job->hasCachedPickup = true;
        job->cachedPickupPos = p;
        job->cachedPickupRot = Quaternion::identity();
        job->nextPrecacheT = 1e9f;
        PressMission();
    }
    // Waits (standing still) until the passenger sits, at most `seconds`.
    bool WaitSeated(float seconds = 4) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !job->hasPassenger; ++i) tw.Step();
        return job->hasPassenger;
    }
    // Moves the rickshaw straight at `speed` m/s along +z for `seconds`.
    void Roll(float speed, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            rickshaw->transform()->SetPosition(rickshaw->transform()->position() + Vector3{0, 0, speed / 60.0f});
            tw.Step();
        }
    }
    void MoveRickshawTo(Vector3 p) { rickshaw->transform()->SetPosition(p); }
    std::string Message() const { return status->gameObject()->activeSelf() ? status->text : std::string(); }
};

}  // namespace kd::test
