// The metro in the city: on each line's track a train of three coaches (floor, walls, one doorway
// on the platform side with two sliding leaves, seats, riders, a speaker), its sound and
// announcements; at each station the fare gates, the fences and rails that leave a gate as the
// only way from the street to the platform, and the station zone; the metro manager; the fare
// panel and the seat buttons on the HUD; and on the player the ride and the seat.
#include <algorithm>
#include <array>
#include <string>

#include "content/Build.h"
#include "content/city/CityLayout.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "metro/CoachColliderCulling.h"
#include "metro/MetroStationEntry.h"
#include "metro/MetroStationZone.h"
#include "metro/MetroSystemManager.h"
#include "metro/PlayerSeat.h"
#include "metro/PlayerTrainController.h"
#include "metro/SeatSpot.h"
#include "metro/SeatUI.h"
#include "metro/Train.h"
#include "metro/TrainAudioController.h"
#include "metro/TrainCoachTrigger.h"
#include "phone/CheatRestrictedArea.h"
#include "platform/audio/AudioClip.h"
#include "platform/physics/BoxCollider.h"
#include "platform/ui/Button.h"
#include "platform/ui/OnScreenButton.h"
#include "platform/ui/Text.h"
#include "player/PlayerMovement.h"

namespace kd::content {
namespace {

constexpr int kCoaches = 3;
constexpr int kFare = 50;                 // the gates' own default
constexpr float kCoachHalfWidth = 1.95f;  // the platform's edge is 2.2 m from the track's centre
constexpr float kCoachHeight = 2.6f;
constexpr float kDoorway = 2.0f;  // the doorway's width; each leaf is half of it
const Color kCoachBody{0.82f, 0.84f, 0.88f, 1}, kCoachStripe{0.85f, 0.2f, 0.25f, 1};
const Color kDoorColor{0.6f, 0.65f, 0.72f, 1}, kSeatColor{0.2f, 0.35f, 0.7f, 1};
const Color kFence{0.45f, 0.47f, 0.5f, 1}, kGateLeaf{0.95f, 0.75f, 0.1f, 1};

// Invented station names, spoken by the announcements, in the order each train serves them.
constexpr std::array<std::array<const char*, 3>, 2> kStopClips = {{
    {"station_stopa", "station_stopb", "station_stopc"},
    {"station_stopd", "station_stope", "station_stopf"},
}};

// A box seen and, when layer >= 0, solid: local position and size under parent.
GameObject* Box(const std::string& name, Transform* parent, Vector3 at, Vector3 size, Color color, int layer) {
    GameObject* g = MakeShape(PrimitiveType::Box, name, at, size, color, parent);
    if (layer >= 0) {
        g->SetLayer(layer);
        g->AddComponent<BoxCollider>();
    }
    return g;
}

// A trigger box (no picture) under parent.
GameObject* TriggerBox(const std::string& name, Transform* parent, Vector3 at, Vector3 size) {
    GameObject* g = GameObject::Create(name, parent);
    g->transform()->SetLocalPosition(at);
    g->SetLayer(LayerMask::IgnoreRaycast);
    auto* box = g->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(true);
    return g;
}

// A seated or standing figure: a body and a head, posed once, with nothing running.
void Rider(Transform* root, Vector3 at, bool seated, Color shirt) {
    GameObject* r = GameObject::Create("Rider", root);
    r->transform()->SetLocalPosition(at);
    const float hip = seated ? 0.45f : 0.9f;
    MakeShape(PrimitiveType::Box, "Body", {0, hip + 0.3f, 0}, {0.4f, 0.6f, 0.25f}, shirt, r->transform());
    MakeShape(PrimitiveType::Sphere, "Head", {0, hip + 0.75f, 0}, {0.24f, 0.26f, 0.24f}, {0.72f, 0.52f, 0.38f, 1},
              r->transform());
    MakeShape(PrimitiveType::Box, "Legs", seated ? Vector3{0, 0.4f, 0.2f} : Vector3{0, 0.45f, 0},
              seated ? Vector3{0.36f, 0.12f, 0.45f} : Vector3{0.34f, 0.9f, 0.2f}, {0.2f, 0.2f, 0.3f, 1},
              r->transform());
}

struct CoachParts {
    Train::Coach coach;
    CoachColliderCulling::CoachParts colliders;
    Transform* speaker = nullptr;
    Transform* riders = nullptr;
};

// One coach model, built at the origin facing +z; the doorway is on its right (+x), the
// platform side. The floor's top is the model's origin, level with the platform. Floor and side
// walls are `reach` long, and the ends closed where asked. The leaves are seen only: one block in
// the doorway stands for them while the doors are shut.
CoachParts BuildCoach(Transform* line, const std::string& name, float length, float reach, bool front, bool back,
                      int index, bool withRiders) {
    CoachParts parts;
    GameObject* model = GameObject::Create(name, line);
    Transform* m = model->transform();
    model->AddComponent<CheatRestrictedArea>();
    const float half = length * 0.5f, w = kCoachHalfWidth;
    // The floor reaches over the gap to the platform's edge under the doorway.
    Box("Floor", m, {0.125f, -0.15f, 0}, {w * 2 + 0.25f, 0.3f, reach}, {0.3f, 0.3f, 0.32f, 1}, LayerMask::Ground);
    Box("Roof", m, {0, kCoachHeight + 0.05f, 0}, {w * 2, 0.1f, reach}, kCoachBody, -1);
    Box("WallLeft", m, {-w, kCoachHeight * 0.5f, 0}, {0.1f, kCoachHeight, reach}, kCoachBody, LayerMask::Building);
    // The platform side: two wall pieces beside the doorway, solid while it is open; while the
    // doors are shut one wall the whole length stands for them and the leaves.
    const float piece = reach * 0.5f - kDoorway * 0.5f;
    for (float side : {1.0f, -1.0f}) {
        GameObject* g = Box(side > 0 ? "WallRightFront" : "WallRightBack", m,
                            {w, kCoachHeight * 0.5f, side * (kDoorway * 0.5f + piece * 0.5f)},
                            {0.1f, kCoachHeight, piece}, kCoachBody, LayerMask::Building);
        auto* col = g->GetComponent<BoxCollider>();
        col->SetEnabled(false);
        parts.colliders.doorwayOpen.emplace_back(col);
    }
    if (front)
        Box("EndFront", m, {0, kCoachHeight * 0.5f, half}, {w * 2, kCoachHeight, 0.1f}, kCoachBody,
            LayerMask::Building);
    if (back)
        Box("EndBack", m, {0, kCoachHeight * 0.5f, -half}, {w * 2, kCoachHeight, 0.1f}, kCoachBody,
            LayerMask::Building);
    MakeShape(PrimitiveType::Box, "Stripe", {0, 0.6f, 0}, {w * 2 + 0.04f, 0.15f, reach + 0.04f}, kCoachStripe, m);
    // The leaves slide along the coach, just outside the wall.
    const float leaf = kDoorway * 0.5f;
    GameObject* left = Box("DoorLeft", m, {w + 0.08f, kCoachHeight * 0.45f, -leaf * 0.5f},
                           {0.06f, kCoachHeight * 0.9f, leaf}, kDoorColor, -1);
    GameObject* right = Box("DoorRight", m, {w + 0.08f, kCoachHeight * 0.45f, leaf * 0.5f},
                            {0.06f, kCoachHeight * 0.9f, leaf}, kDoorColor, -1);
    GameObject* shut = GameObject::Create("WallRightShut", m);
    shut->transform()->SetLocalPosition({w, kCoachHeight * 0.5f, 0});
    shut->SetLayer(LayerMask::Building);
    auto* shutBox = shut->AddComponent<BoxCollider>();
    shutBox->SetSize({0.1f, kCoachHeight, reach});
    parts.colliders.doorwayShut.emplace_back(shutBox);

    // The coach's inside, for the ride.
    GameObject* inside = TriggerBox("CoachTrigger", m, {0, 1.2f, 0}, {w * 2 - 0.2f, 2.3f, length - 0.3f});
    inside->SetTag("TrainCoach");
    inside->AddComponent<TrainCoachTrigger>();
    parts.colliders.inside.emplace_back(inside->GetComponent<BoxCollider>());

    // Two seats against the far wall, one at each end of the coach.
    for (int s = 0; s < 2; ++s) {
        const float z = (s == 0 ? 1 : -1) * (half - 1.0f);
        GameObject* seat = GameObject::Create("Seat_" + std::to_string(s + 1), m);
        seat->transform()->SetLocalPosition({-w + 0.45f, 0, z});
        MakeShape(PrimitiveType::Box, "Bench", {0, 0.22f, 0}, {0.6f, 0.44f, 1.4f}, kSeatColor, seat->transform());
        MakeShape(PrimitiveType::Box, "Back", {-0.28f, 0.7f, 0}, {0.06f, 0.6f, 1.4f}, kSeatColor, seat->transform());
        auto* spotBox = seat->AddComponent<BoxCollider>();
        spotBox->SetIsTrigger(true);
        spotBox->SetCenter({0.5f, 1, 0});
        spotBox->SetSize({1.6f, 2, 1.6f});
        parts.colliders.inside.emplace_back(spotBox);
        seat->SetLayer(LayerMask::IgnoreRaycast);
        auto* spot = seat->AddComponent<SeatSpot>();
        GameObject* sit = GameObject::Create("SitPoint", seat->transform());
        // Facing across the coach, towards the doorway side.
        sit->transform()->SetLocalPositionAndRotation({0.1f, 0.05f, 0}, Quaternion::Euler(0, 90, 0));
        spot->sitPoint = sit->transform();
    }

    // The riders: a few posed figures, switched on and off as a group by the manager.
    if (withRiders) {
        GameObject* riders = GameObject::Create("Riders", m);
        const Color shirts[3] = {{0.9f, 0.5f, 0.1f, 1}, {0.2f, 0.6f, 0.3f, 1}, {0.6f, 0.2f, 0.5f, 1}};
        Rider(riders->transform(), {-w + 0.55f, 0, -half + 1.5f}, true, shirts[index % 3]);
        Rider(riders->transform(), {-0.6f, 0, -2.0f}, false, shirts[(index + 1) % 3]);
        Rider(riders->transform(), {0.9f, 0, half - 1.5f}, false, shirts[(index + 2) % 3]);
        parts.riders = riders->transform();
    }
    // The speaker near the roof, over the doorway.
    GameObject* speaker = GameObject::Create("SpeakerPoint", m);
    speaker->transform()->SetLocalPosition({0, kCoachHeight - 0.3f, 0});
    parts.speaker = speaker->transform();

    parts.coach.coachName = name;
    parts.coach.model = m;
    parts.coach.leftDoor = left->transform();
    parts.coach.rightDoor = right->transform();
    parts.coach.doorOpenOffset = {0, 0, leaf};
    return parts;
}

// A station's own frame: along the direction of travel past it, out towards the platform side,
// from the foot of its stairs.
struct StationFrame {
    Vector3 foot, dir, out;
    Vector3 At(float u, float v, float y) const { return foot + dir * u + out * v + Vector3{0, y, 0}; }
    Quaternion Facing() const { return Quaternion::LookRotation(Vector3::Cross(out, Vector3::up()), Vector3::up()); }
};

StationFrame FrameOf(const CityStation& st) {
    StationFrame f;
    f.foot = {st.stairs.bottom.x, 0, st.stairs.bottom.z};
    Vector3 d = st.stairs.bottom - st.stairs.top;
    d.y = 0;
    f.dir = d.normalized();
    Vector3 o = st.exitGate - st.entryGate;
    o.y = 0;
    f.out = o.normalized();
    return f;
}

// A fence panel between two points on the ground of the station frame (u, v), of a height.
void Fence(Transform* parent, const StationFrame& f, Vector2 a, Vector2 b, float height, const std::string& name) {
    const Vector3 pa = f.At(a.x, a.y, 0), pb = f.At(b.x, b.y, 0);
    const Vector3 mid = (pa + pb) * 0.5f + Vector3{0, height * 0.5f, 0};
    Vector3 along = pb - pa;
    const float len = along.magnitude();
    if (len < 0.01f) return;
    GameObject* g = Box(name, nullptr, mid, {0.1f, height, len}, kFence, LayerMask::Building);
    g->transform()->SetRotation(Quaternion::LookRotation(along / len, Vector3::up()));
    g->transform()->SetParent(parent, true);
}

struct GateHud {
    GameObject* panel = nullptr;
    Button* pay = nullptr;
    Button* ad = nullptr;
    Text* status = nullptr;
};

// A fare gate at point, facing the street (+z), with its two leaves and its trigger on the
// approach side only, up to the closed leaves: the street side for an entry gate, the inside for
// an exit gate, so nobody enters by an exit gate.
MetroStationEntry* BuildGate(Transform* station, const std::string& name, Vector3 at, Quaternion facing, bool exit,
                             const GateHud& hud) {
    GameObject* g = GameObject::Create(name, station);
    // Made switched off: the gate takes its leaves' closed poses when it wakes.
    g->SetActive(false);
    g->transform()->SetPositionAndRotation(at, facing);
    Transform* t = g->transform();
    GameObject* left = Box("LeafLeft", t, {-0.225f, 0.9f, 0}, {0.45f, 1.8f, 0.1f}, kGateLeaf, LayerMask::Building);
    GameObject* right = Box("LeafRight", t, {0.225f, 0.9f, 0}, {0.45f, 1.8f, 0.1f}, kGateLeaf, LayerMask::Building);
    g->SetLayer(LayerMask::IgnoreRaycast);
    auto* box = g->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetCenter({0, 1, exit ? -0.75f : 0.75f});
    box->SetSize({1.2f, 2, 1.5f});
    auto* gate = g->AddComponent<MetroStationEntry>();
    gate->isExitGate = exit;
    gate->leftDoor = left->transform();
    gate->rightDoor = right->transform();
    gate->gateOpenClip = AudioClips::Get("door_open");
    gate->gateCloseClip = AudioClips::Get("door_close");
    if (!exit) {
        gate->panel = hud.panel;
        gate->payButton = hud.pay;
        gate->adButton = hud.ad;
        gate->statusText = hud.status;
    }
    g->SetActive(true);
    return gate;
}

// The gates, fences and rails of one station, the platform point and the station zone.
void BuildStation(const CityStation& st, Transform* stationObj, const GateHud& hud, MetroSystemManager* manager) {
    const StationFrame f = FrameOf(st);
    const float h = st.stairs.top.y;
    const float run = Vector3::Distance({st.stairs.top.x, 0, st.stairs.top.z}, f.foot);
    const Quaternion facing = f.Facing();
    BuildGate(stationObj, "EntryGateDoors", {st.entryGate.x, 0, st.entryGate.z}, facing, false, hud);
    BuildGate(stationObj, "ExitGateDoors", {st.exitGate.x, 0, st.exitGate.z}, facing, true, hud);

    // The pen between the gates and the foot of the stairs (u from 0 to 2, v from -1.05 to 2.3),
    // and the walls along the stairs up to the platform.
    GameObject* fences = GameObject::Create("Fences", stationObj);
    Transform* ft = fences->transform();
    const float tall = 2.5f;
    Fence(ft, f, {2, -1.05f}, {2, -0.45f}, tall, "GateFence_1");
    Fence(ft, f, {2, 0.45f}, {2, 1.05f}, tall, "GateFence_2");
    Fence(ft, f, {2, 1.95f}, {2, 2.3f}, tall, "GateFence_3");
    Fence(ft, f, {0, -1.05f}, {2, -1.05f}, tall, "PenSide_1");
    Fence(ft, f, {0, 2.3f}, {2, 2.3f}, tall, "PenSide_2");
    Fence(ft, f, {0, 1.05f}, {0, 2.3f}, tall, "PenBack");
    Fence(ft, f, {-run, -1.05f}, {0, -1.05f}, h + 1.2f, "StairWall_1");
    Fence(ft, f, {-run, 1.05f}, {0, 1.05f}, h + 1.2f, "StairWall_2");

    // Rails round the platform, open only to the track and the stairs.
    const Vector3 pc = st.platform.center;
    const float along = std::abs(Vector3::Dot(st.platform.size, f.dir));
    const float across = std::abs(Vector3::Dot(st.platform.size, f.out));
    const Vector3 track = st.trackPoint;
    const float inner = Vector3::Dot(pc - track, f.out) - across * 0.5f;
    const float outer = inner + across;
    auto rail = [&](float a0, float o0, float a1, float o1, const std::string& name) {
        const Vector3 pa = track + f.dir * a0 + f.out * o0, pb = track + f.dir * a1 + f.out * o1;
        Vector3 d = pb - pa;
        d.y = 0;
        const float len = d.magnitude();
        if (len < 0.01f) return;
        GameObject* g = Box(name, nullptr, (pa + pb) * 0.5f + Vector3{0, 0.55f, 0}, {0.08f, 1.1f, len}, kFence,
                            LayerMask::Building);
        g->transform()->SetRotation(Quaternion::LookRotation(d / len, Vector3::up()));
        g->transform()->SetParent(ft, true);
    };
    const float a = along * 0.5f;
    const float stairIn = Vector3::Dot(Vector3{st.stairs.top.x, h, st.stairs.top.z} - track, f.out) - 1.05f;
    rail(-a, outer, a, outer, "RailOuter");
    rail(-a, inner, -a, outer, "RailBack");
    rail(a, inner, a, stairIn, "RailFront");

    GameObject* point = GameObject::Create("PlatformPoint", stationObj);
    point->transform()->SetPositionAndRotation({pc.x, h + 0.06f, pc.z}, Quaternion::LookRotation(f.dir));

    if (Transform* zoneT = stationObj->Find("StationZone")) {
        auto* zone = zoneT->gameObject()->AddComponent<MetroStationZone>();
        zone->metro = manager;
        zone->stationPoint = point->transform();
    }
}

GateHud BuildGateHud(Transform* hud, bool touch, int price) {
    GateHud g;
    g.panel = MakePanel(hud, "MetroPanel");
    Transform* p = g.panel->transform();
    MakeImage(p, "MetroPanelBack", {0.5f, 0}, {0, 300}, {720, 220}, {0, 0, 0, 0.5f})->raycastTarget = false;
    MakeText(p, "MetroTitle", "Metro fare gate", {0.5f, 0}, {0, 380}, {700, 50}, 36);
    const std::string payLabel = "Pay \u20B9" + std::to_string(price);
    g.pay =
        MakeButton(p, "PayButton", touch ? payLabel : payLabel + " [F]", {0.5f, 0}, {-170, 290}, {300, 100}, nullptr);
    g.ad = MakeButton(p, "AdButton", touch ? "Watch ad" : "Watch ad [G]", {0.5f, 0}, {170, 290}, {300, 100}, nullptr);
    g.status = MakeText(p, "StatusText", "", {0.5f, 0}, {0, 210}, {800, 50}, 34);
    g.status->SetEnabled(false);
    g.panel->SetActive(false);
    return g;
}

SeatUI* BuildSeatHud(Transform* hud, bool touch) {
    GameObject* holder = MakeRect(hud, "SeatButtons", {1, 0}, {-170, 520}, {260, 100});
    Button* sit = MakeButton(holder->transform(), "SitButton", touch ? "Sit" : "Sit [X]", {0.5f, 0.5f}, {0, 0},
                             {240, 100}, nullptr);
    Button* stand = MakeButton(holder->transform(), "StandButton", touch ? "Stand" : "Stand [X]", {0.5f, 0.5f}, {0, 0},
                               {240, 100}, nullptr);
    holder->SetActive(false);
    auto* ui = holder->AddComponent<SeatUI>();
    ui->sitButton = sit->gameObject();
    ui->standButton = stand->gameObject();
    Ref<SeatUI> ref(ui);
    sit->onClick.Subscribe([ref] {
        if (SeatUI* u = ref.get()) u->OnSitPressed();
    });
    stand->onClick.Subscribe([ref] {
        if (SeatUI* u = ref.get()) u->OnStandPressed();
    });
    holder->SetActive(true);
    return ui;
}

// The announcement clips of a line's train.
void SetUpAudio(TrainAudioController* audio, int line) {
    audio->engineLoopClip = AudioClips::Get("train_engine");
    audio->doorOneShotClip = AudioClips::Get("train_doors");
    audio->doorSafety = {AudioClips::Get("station_doorsafety_hi_01"), AudioClips::Get("station_doorsafety_en_01"),
                         0.95f};
    for (size_t k = 0; k < 3; ++k) {
        const std::string base = kStopClips[static_cast<size_t>(line)][k];
        audio->nextStation[k] = {AudioClips::Get(base + "_hi_01"), AudioClips::Get(base + "_en_01"), 0.95f};
    }
    for (const char* a : {"station_welcome", "station_arriving", "station_belongings"})
        audio->announcements.push_back(
            {AudioClips::Get(std::string(a) + "_hi_01"), AudioClips::Get(std::string(a) + "_en_01"), 0.9f});
}

}  // namespace

void BuildMetro(KodravaContext& ctx) {
    // The scene being built is not the active one yet: its roots are searched, not the scene's.
    GameObject* metroRoot = nullptr;
    if (Scene* scene = ctx.hub ? ctx.hub->gameObject()->scene() : nullptr)
        for (GameObject* g : scene->GetRootGameObjects())
            if (g->name() == "Metro") metroRoot = g;
    if (!metroRoot || !ctx.city) return;
    const bool touch = ctx.hub && ctx.hub->useMobileInputs;
    const GateHud hud = BuildGateHud(ctx.hudRoot, touch, kFare);
    SeatUI* seatUi = BuildSeatHud(ctx.hudRoot, touch);

    GameObject* managerObj = GameObject::Create("MetroSystem");
    managerObj->SetActive(false);
    auto* manager = managerObj->AddComponent<MetroSystemManager>();
    if (ctx.player) manager->playerTransform = ctx.player->transform();

    int lineIndex = 0;
    for (const CityMetroLine& line : ctx.city->metroLines) {
        Transform* lineT = metroRoot->transform()->Find(line.name);
        if (!lineT || line.stations.empty() || lineIndex > 1) continue;
        const float platLen = std::abs(Vector3::Dot(line.stations[0].platform.size, FrameOf(line.stations[0]).dir));
        const float spacing = platLen / kCoaches;
        const float coachLen = spacing - 0.7f;

        lineT->gameObject()->SetActive(false);
        auto* train = lineT->gameObject()->AddComponent<Train>();
        MetroSystemManager::TrainNpcGroup& group = lineIndex == 0 ? manager->trainA : manager->trainB;
        group.train = train;
        std::array<Transform*, 3> speakers{};
        std::vector<CoachColliderCulling::CoachParts> switched;
        for (int k = 0; k < kCoaches; ++k) {
            CoachParts parts = BuildCoach(lineT, line.name + "_Coach" + std::to_string(k + 1), coachLen, coachLen, true,
                                          true, k, true);
            switched.push_back(parts.colliders);
            parts.coach.distanceOffset = spacing;
            train->coaches.push_back(parts.coach);
            speakers[static_cast<size_t>(k)] = parts.speaker;
            group.coachNpcRoots[static_cast<size_t>(k)] = parts.riders;
        }
        for (const auto& c : train->coaches)
            if (auto* t = c.model->GetComponentInChildren<TrainCoachTrigger>(true)) t->mainTrainScript = train;

        // The train's stops put the middle coach at the middle of each platform: the first coach
        // stands one coach ahead of it.
        Spline spline(line.controlPoints);
        const float length = spline.GetLength();
        train->spline = spline;
        for (const CityStation& st : line.stations)
            train->stations.push_back({st.name, Mathf::Repeat(st.normalizedDistance + spacing / length, 1), 10});
        train->SortStationsByDistance();

        // The doorways open from the doors' end of opening until they start closing.
        auto* culling = lineT->gameObject()->AddComponent<CoachColliderCulling>();
        if (ctx.player) culling->player = ctx.player->transform();
        culling->coachParts = std::move(switched);

        auto* audio = lineT->gameObject()->AddComponent<TrainAudioController>();
        audio->train = train;
        for (size_t k = 0; k < 3; ++k) {
            audio->coachSpeakerPoints[k] = speakers[k];
            audio->doorSources[k] = speakers[k]->gameObject()->AddComponent<AudioSource>();
            audio->announcementSources[k] = speakers[k]->gameObject()->AddComponent<AudioSource>();
        }
        SetUpAudio(audio, lineIndex);
        group.trainAudio = audio;
        lineT->gameObject()->SetActive(true);

        for (const CityStation& st : line.stations)
            if (Transform* s = lineT->Find(st.name)) BuildStation(st, s, hud, manager);
        ++lineIndex;
    }
    managerObj->SetActive(true);

    if (GameObject* player = ctx.player) {
        player->AddComponent<PlayerTrainController>();
        auto* seat = player->AddComponent<PlayerSeat>();
        seat->ui = seatUi;
        if (auto* move = player->GetComponent<PlayerMovement>()) seat->disableWhileSeated.emplace_back(move);
    }
}

}  // namespace kd::content
