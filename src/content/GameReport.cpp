// The game's part of the --report object.
#include "content/GameReport.h"

#include "content/report/JobsReport.h"
#include "content/report/MetroReport.h"
#include "content/report/PedestriansReport.h"

#include <algorithm>

#include "ads/AdsManager.h"
#include "ads/RewardedAdProbe.h"
#include "camera/CameraManager.h"
#include "city/CarNavigatorScript.h"
#include "city/CarWaypointNavigator.h"
#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "core/GameManager.h"
#include "core/MapUI.h"
#include "core/PauseMenu.h"
#include "core/SaveSystem.h"
#include "platform/app/Report.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Slider.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "player/SwimSystem.h"
#include "vehicles/BikeAudioController.h"
#include "vehicles/BikeController.h"
#include "vehicles/BikeRiderIK.h"
#include "vehicles/CarAudioManager.h"
#include "vehicles/CarCamController.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/FuelBar.h"
#include "vehicles/FuelStation.h"
#include "vehicles/FuelWarningUI.h"
#include "vehicles/VehicleDamageSystem.h"
#include "vehicles/VehicleFuel.h"
#include "vehicles/VehicleSteerController.h"
#include "vehicles/VehicleWater.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {
using Json = Report::Json;

// A plain array in the order x, y, z; a reader goes by position, so the order must stay.
Json Vec(Vector3 v) { return Json::array({v.x, v.y, v.z}); }
// The scalar part w comes last, after x, y and z.
Json Quat(Quaternion q) { return Json::array({q.x, q.y, q.z, q.w}); }

// The vehicle's sounds, camera, paint and steering wheel, where it carries them.
void AddVehicleFeel(GameObject* car, Json& v) {
    // "audio" exists only when the vehicle carries one of the two audio components. Both blocks
    // write the same keys, so a reader need not know whether it is a car or a bike; if both were
    // present, the bike's values would replace the car's.
    if (CarAudioManager* audio = car->GetComponent<CarAudioManager>()) {
        // Either source may be unset; its volume and pitch then read 0 while the counters are
        // still reported.
        AudioSource* idle = audio->idleEngineSource.get();
        AudioSource* engine = audio->engineSource.get();
        v["audio"] = {{"idleVolume", idle ? idle->volume : 0.0f},
                      {"engineVolume", engine ? engine->volume : 0.0f},
                      {"enginePitch", engine ? engine->pitch : 0.0f},
                      {"skids", audio->core().skids},
                      {"impacts", audio->core().impacts},
                      {"landings", audio->core().landings}};
    }
    if (BikeAudioController* audio = car->GetComponent<BikeAudioController>()) {
        AudioSource* idle = audio->idleSource.get();
        AudioSource* engine = audio->engineSource.get();
        v["audio"] = {{"idleVolume", idle ? idle->volume : 0.0f},
                      {"engineVolume", engine ? engine->volume : 0.0f},
                      {"enginePitch", engine ? engine->pitch : 0.0f},
                      {"skids", audio->core().skids},
                      {"impacts", audio->core().impacts},
                      {"landings", audio->core().landings}};
    }
    // The true argument includes inactive children, so the camera's values are reported even while
    // its object is switched off.
    if (CarCamController* cc = car->GetComponentInChildren<CarCamController>(true))
        v["camera"] = {{"preset", cc->activePresetIndex}, {"key", cc->prefsKey},  {"distance", cc->currentDistance},
                       {"fov", cc->fieldOfView()},        {"blend", cc->_blendT}, {"yaw", cc->yaw}};
    if (ColorRandomizer* paint = car->GetComponent<ColorRandomizer>()) {
        Color c = paint->CurrentColor();
        v["colour"] = Json::array({c.r, c.g, c.b, c.a});
    }
    if (VehicleSteerController* steer = car->GetComponent<VehicleSteerController>())
        v["steer"] = steer->NormalizedSteer;
}

// Turns the state into the text used in the report. The switch has no default, so a compiler that
// warns about unhandled enumerators can point here when a state is added.
const char* StateName(VehicleDamageSystem::State s) {
    switch (s) {
        case VehicleDamageSystem::State::Alive:
            return "Alive";
        case VehicleDamageSystem::State::OnFireWaiting:
            return "OnFireWaiting";
        case VehicleDamageSystem::State::Exploded:
            return "Exploded";
    }
    // Reached only for a value outside the three named states; it keeps the function from ending
    // without a result.
    return "Alive";
}

// The driven vehicle's tank, health and water.
void AddVehicleEndings(Json& v, GameObject& car) {
    // The "fuel" key is written either way: null means the vehicle has no tank component, which
    // differs from a tank whose "empty" is true.
    if (VehicleFuel* f = car.GetComponent<VehicleFuel>())
        v["fuel"] = {{"current", f->currentFuel}, {"share", f->Fuel01()}, {"empty", f->IsEmpty()}};
    else
        v["fuel"] = nullptr;
    VehicleDamageSystem* d = car.GetComponent<VehicleDamageSystem>();
    // Both branches are wrapped in Json because the conditional needs one common type. Null means
    // no damage component, as opposed to a health of 0.
    v["health"] = d ? Json(d->Health()) : Json(nullptr);
    v["damageState"] = d ? Json(StateName(d->state())) : Json(nullptr);
    VehicleWater* w = car.GetComponent<VehicleWater>();
    // The condition groups as (w && isInWater), so a vehicle out of the water reports 0 whatever
    // share lastSubmerge01 still holds from before.
    v["submerged"] = w && w->isInWater ? w->lastSubmerge01 : 0.0f;
    v["sunk"] = w && w->isPermanentlyDisabled;
}

// The fuel bar and warning line, every station's offer, and how vehicles ended since the load.
void AddFuelAndDamage(Json& j) {
    FuelBar* bar = FuelBar::Instance.get();
    // The bar counts as shown only if it exists, its object and all its parents are active, and it
    // has a slider. Otherwise "fuelBar" is null, so a hidden bar is not mistaken for an empty one.
    bool barShown = bar && bar->gameObject()->activeInHierarchy() && bar->fuelSlider;
    FuelWarningUI* warning = FindObjectOfType<FuelWarningUI>();
    j["hud"] = {{"fuelBar", barShown ? Json(bar->ShownValue()) : Json(nullptr)},
                {"fuelWarning", warning ? warning->ShownText() : std::string()}};
    Json stations = Json::array();
    for (FuelStation* s : FindObjectsOfType<FuelStation>())
        stations.push_back({{"name", s->gameObject()->name()},
                            {"inside", s->playerVehicleInside},
                            {"moneyButton", s->MoneyButtonShown()},
                            {"adButton", s->AdButtonShown()},
                            {"status", s->StatusShown()}});
    // Sorting by name makes the list independent of the order in which the search finds the
    // stations. Stations that share a name have no fixed order between them, since std::sort is
    // not stable.
    std::sort(stations.begin(), stations.end(),
              [](const Json& a, const Json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
    j["fuelStations"] = std::move(stations);
    // These counters are static members, so they are reported without a vehicle at hand. The
    // plural "vehicles" is separate from "vehicle", which describes the one being driven.
    j["vehicles"] = {{"onFire", VehicleDamageSystem::firesSinceLoad},
                     {"exploded", VehicleDamageSystem::explosionsSinceLoad},
                     {"sunk", VehicleWater::sunkSinceLoad}};
}

// Writes the menu state first, then what the GameManager knows, then the player and, while
// driving, the vehicle and its rider. The vehicle's entry is built in two steps: the branch for
// its kind assigns the whole object, then the two helpers add their keys to it.
void AddGameState(Json& j) {
    PauseMenu* menu = FindObjectOfType<PauseMenu>();
    j["paused"] = menu != nullptr && menu->isPaused;
    MapUI* map = FindObjectOfType<MapUI>();
    j["mapOpen"] = map != nullptr && map->IsOpen();
    GameManager* hub = GameManager::Instance();
    // Without a GameManager only "paused" and "mapOpen" are reported; a reader must expect the
    // other keys to be absent.
    if (!hub) return;
    j["money"] = hub->playerMoney;
    j["kills"] = hub->currentkills;
    Json player = Json::object();
    player["position"] = Vec(hub->GetPlayerPosition());
    player["rotation"] = Quat(hub->GetPlayerRotation());
    // The player object may be off (driving), so look among the inactive ones too.
    if (PlayerMovement* move = FindObjectOfType<PlayerMovement>(true)) {
        player["health"] = move->presentHealth;
        player["grounded"] = move->isGrounded;
        player["jumping"] = move->isJumping;
        player["dead"] = move->isDead;
    }
    // Both swim flags are written even with no SwimSystem, as false, unlike the health and
    // movement keys above, which are then left out.
    SwimSystem* swim = FindObjectOfType<SwimSystem>(true);
    player["swimming"] = swim != nullptr && swim->isSwimming;
    player["inWater"] = swim != nullptr && swim->isInWater;
    CarInteraction* ci = CarInteraction::Instance.get();
    // The playerInCar test comes first, so a currentCar that is still set after the player got out
    // is not reported. From here on, a non-null car means the player is driving.
    GameObject* car = ci && ci->playerInCar ? ci->currentCar.get() : nullptr;
    player["inVehicle"] = car != nullptr;
    player["vehicle"] = car ? Json(car->name()) : Json(nullptr);
    player["gunInHand"] = hub->CurrentIndex();
    Json owned = Json::array();
    // Slots count from 0 while the fields count from 1: owning the first and third guns gives [0,
    // 2].
    for (int slot = 0; slot < 3; ++slot)
        if (slot == 0 ? hub->Gun1Owned : slot == 1 ? hub->Gun2Owned : hub->Gun3Owned) owned.push_back(slot);
    player["ownedGuns"] = std::move(owned);
    j["player"] = std::move(player);
    if (car) {
        // A BikeController alone decides the kind. Everything else is reported as a car, with
        // zeros and false if it has no VortenaCarController.
        if (BikeController* bike = car->GetComponent<BikeController>()) {
            j["vehicle"] = {{"kind", "bike"},
                            {"speedKmh", bike->speedKmh},
                            {"rpm", bike->engineRpm},
                            {"grounded", bike->rearGrounded || bike->IsGrounded()},
                            {"gear", bike->CurrentGear()},
                            {"lean", bike->currentLeanNormalized},
                            {"parked", bike->IsParked()},
                            {"drift", bike->driftActive},
                            {"handbrake", bike->isHandbraking}};
            // The rider while riding, and after it died (the player stays on the bike's record).
            GameObject* riderObj = bike->riderObject.get();
            BikeRiderIK* rider = riderObj ? riderObj->GetComponent<BikeRiderIK>() : nullptr;
            // The rider is left out when the bike is neither active nor has a dead rider. A
            // non-null rider also proves riderObj is set, since it was found through it.
            if (rider && (bike->IsActive() || rider->isDead))
                j["rider"] = {{"shown", riderObj->activeInHierarchy()},
                              {"dead", rider->isDead},
                              {"feetOnGround", rider->footGroundBlend},
                              {"ragdoll", static_cast<bool>(rider->spawnedRagdoll)}};
        } else {
            VortenaCarController* ctl = car->GetComponent<VortenaCarController>();
            j["vehicle"] = {{"kind", "car"},
                            {"speedKmh", ctl ? ctl->carSpeed : 0.0f},
                            {"rpm", ctl ? ctl->engineRPM : 0.0f},
                            {"grounded", ctl && ctl->anyGrounded}};
        }
        // Must follow the assignments above: they replace the whole "vehicle" object and would
        // drop the keys these two calls add.
        AddVehicleFeel(car, j["vehicle"]);
        AddVehicleEndings(j["vehicle"], *car);
    }
    // The player's view; the driven vehicle's own camera values are under "vehicle". "far" is 0
    // when no camera is set.
    if (CameraManager* cam = CameraManager::Instance.get())
        j["camera"] = {{"yaw", cam->transform()->eulerAngles().y},
                       {"pitch", cam->transform()->eulerAngles().x},
                       {"far", cam->playerCamera ? cam->playerCamera->farClipPlane : 0.0f},
                       {"mode", cam->isCarModeActive ? "vehicle" : "player"}};
    int loops = 0;
    // Inactive objects are searched too, so a loop counted by a switched-off vehicle still shows
    // in the total.
    for (CarAudioManager* audio : FindObjectsOfType<CarAudioManager>(true)) loops += audio->LoopsPlaying();
    for (BikeAudioController* audio : FindObjectsOfType<BikeAudioController>(true)) loops += audio->LoopsPlaying();
    j["vehicleLoopsPlaying"] = loops;
    j["saveSlotExists"] = SaveSystem::HasSave(hub->saveSlot);
}

// Writes nothing without an InputManager. Sprinting comes from PlayerMovement, searched here
// without the inactive objects, so it reads false while the player object is off, as it may be
// when driving.
void AddInput(Json& j) {
    InputManager* in = FindObjectOfType<InputManager>();
    if (!in) return;
    PlayerMovement* move = FindObjectOfType<PlayerMovement>();
    j["input"] = {{"moveAmount", in->moveAmount}, {"sprint", move && move->isSprinting}, {"aiming", in->isAiming}};
}

void AddAds(Json& j) {
    AdsManager* a = AdsManager::Instance();
    if (!a) return;
    j["ads"] = {{"initialized", a->IsInitialized()},
                {"online", a->HasInternet()},
                {"showing", a->IsShowing()},
                {"rewardedReady", a->IsRewardedPhoneDialReady()}};
    // The probe is optional and sits inside "ads", so it has to be added after that object is
    // assigned.
    if (auto* probe = a->GetComponent<RewardedAdProbe>())
        j["ads"]["probe"] = {
            {"requests", probe->requests}, {"rewards", probe->rewards}, {"noRewards", probe->noRewards}};
}

// Signed distance of p from the centre line of the road from a to b: negative on the left.
float LaneOffset(Vector3 p, const Waypoint* a, const Waypoint* b) {
    // With no waypoint there is no line to measure from; the 0 looks the same as a car exactly on
    // the centre line.
    if (!a) return 0;
    const Vector3 pa = a->transform()->position();
    // The road's direction is from a to b, or the way a faces when there is no next waypoint.
    Vector3 d = b ? b->transform()->position() - pa : a->transform()->forward();
    // Only the ground plane counts, so a sloping road does not shorten the sideways distance.
    d.y = 0;
    // Two waypoints at the same spot, or one straight above the other, leave almost no length to
    // normalize, so a's facing is used instead.
    if (d.sqrMagnitude() < 1e-6f) d = a->transform()->forward();
    d.y = 0;
    d = d.normalized();
    // The direction turned a quarter to the right. Heading +z, d is (0, 0, 1) and right is (1, 0,
    // 0): with a at x 10, a car at x 12 gives 2 and one at x 8 gives -2. Its y is 0, so the car's
    // height does not matter.
    const Vector3 right{d.z, 0, -d.x};
    return Vector3::Dot(p - pa, right);
}

// Both ends of the segment face the same way (within 5 degrees): a straight piece of one road.
// A car counts as on a straight when the segment it drives and the one before are straight, so
// it is not still settling back into its lane after a turn.
bool Straight(const Waypoint* a, const Waypoint* b) {
    // A missing end counts as not straight, so the first or last piece of a route is not reported
    // as one.
    if (!a || !b) return false;
    // The dot product of two unit vectors is the cosine of the angle between them, and the cosine
    // of 5 degrees is about 0.9962. A bend of 3 degrees gives 0.9986 and passes; 10 degrees gives
    // 0.9848 and fails.
    return Vector3::Dot(a->transform()->forward(), b->transform()->forward()) > 0.9962f;
}

void AddTraffic(Json& j) {
    TrafficSpawner* s = TrafficSpawner::Instance.get();
    if (!s) return;
    int unusable = 0;
    // Counts pooled cars that lack either of the two navigation components. Empty references are
    // skipped, not counted.
    for (const Ref<GameObject>& c : s->poolStorage())
        if (c && (!c->GetComponent<CarNavigatorScript>() || !c->GetComponent<CarWaypointNavigator>())) ++unusable;
    Json cars = Json::array();
    for (const Ref<GameObject>& ref : s->ActiveCars()) {
        GameObject* c = ref.get();
        // A reference whose object is gone is skipped, so "cars" can be shorter than "active",
        // which is the size of the whole list.
        if (!c) continue;
        auto* nav = c->GetComponent<CarWaypointNavigator>();
        auto* driver = c->GetComponent<CarNavigatorScript>();
        const Rigidbody* rb = c->GetComponent<Rigidbody>();
        Vector3 v = rb ? rb->velocity() : Vector3::zero();
        // Vertical motion is dropped so that bouncing or falling does not read as driving speed.
        v.y = 0;
        const Waypoint* wp = nav ? nav->currentWaypoint.get() : nullptr;
        // With no navigator the waypoint is null, the offset 0 and the flags that need it false.
        // For a car going from C to D after B, "straight" needs C and D to face alike, B and C to
        // face alike, and no turning arc in use. Check it before judging "laneOffset", which is
        // measured against the straight line from C to D even on an arc.
        cars.push_back({{"name", c->name()},
                        {"waypoint", wp ? Json(wp->gameObject()->name()) : Json(nullptr)},
                        {"speed", v.magnitude()},
                        {"laneOffset", nav ? LaneOffset(c->transform()->position(), wp, nav->nextWp.get()) : 0.0f},
                        {"waiting", driver && driver->waitingForFront},
                        {"hidden", nav && nav->wasDisabledByDistance},
                        {"onArc", nav && nav->usingArc},
                        {"straight", nav && !nav->usingArc && Straight(wp, nav->nextWp.get()) &&
                                         Straight(wp ? wp->previousWaypoint.get() : nullptr, wp)}});
    }
    // The totals are read directly from the spawner, which keeps them; only "unusable" and "cars"
    // are worked out here.
    j["traffic"] = {{"active", s->ActiveCars().size()},
                    {"pooled", s->pooledCount()},
                    {"unusable", unusable},
                    {"spawned", s->spawned},
                    {"returned", {{"far", s->returnedFar}, {"stuck", s->returnedStuck}, {"culled", s->returnedCulled}}},
                    {"rerouted", s->rerouted},
                    {"standingNow", s->standingNow},
                    {"standingMax", s->standingMax},
                    {"longestStandNow", s->longestStandNow},
                    {"longestStand", s->longestStand},
                    {"cars", std::move(cars)}};
}

}  // namespace

// The names identify the contributors and need not match the keys they write: "fuel-damage" fills
// "hud", "fuelStations" and "vehicles". The five functions defined here use different top-level
// keys, and a new one should keep to that.
void GameReport::Register() {
    Report::AddContributor("ads", AddAds);
    Report::AddContributor("game", AddGameState);
    Report::AddContributor("input", AddInput);
    Report::AddContributor("traffic", AddTraffic);
    Report::AddContributor("fuel-damage", AddFuelAndDamage);
    Report::AddContributor("pedestrians", content::AddPedestriansReport);
    Report::AddContributor("metro", AddMetroReport);
    Report::AddContributor("jobs", content::AddJobsReport);
}

}  // namespace kd
