#pragma once
// Small metro scenes for the tests: a train on a round track of a chosen length, with coaches
// that have doors, and a player body.
#include <cmath>
#include <string>
#include <vector>

#include "metro/Train.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestWorld.h"

namespace kd::test {

// A closed round track of about `length` metres, level at height y, run counter-clockwise seen
// from above.
inline Spline RoundTrack(float length, float y = 0) {
    const float r = length / (2 * Mathf::PI);
    std::vector<Vector3> pts;
    for (int i = 0; i < 32; ++i) {
        const float a = 2 * Mathf::PI * static_cast<float>(i) / 32;
        pts.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
    return Spline(pts);
}

struct TrainScene {
    Train* train = nullptr;
    std::vector<Transform*> models;
};

// A train (not yet started: its object is switched off until Go) with n coaches, each with two
// doors, and the given stations.
inline TrainScene MakeTrain(TestWorld& tw, float length, std::vector<Train::Station> stations, int coaches = 3,
                            float spacing = 20) {
    TrainScene s;
    GameObject* g = tw.Make("TrainA");
    g->SetActive(false);
    s.train = g->AddComponent<Train>();
    s.train->spline = RoundTrack(length);
    s.train->stations = std::move(stations);
    for (int k = 0; k < coaches; ++k) {
        GameObject* m = tw.Make("Coach" + std::to_string(k + 1));
        Train::Coach c;
        c.model = m->transform();
        GameObject* l = tw.Make("DoorLeft", m->transform());
        GameObject* r = tw.Make("DoorRight", m->transform());
        l->transform()->SetLocalPosition({1, 1, -0.5f});
        r->transform()->SetLocalPosition({1, 1, 0.5f});
        c.leftDoor = l->transform();
        c.rightDoor = r->transform();
        c.doorOpenOffset = {0, 0, 1};
        c.distanceOffset = spacing;
        s.train->coaches.push_back(c);
        s.models.push_back(m->transform());
    }
    return s;
}

inline void Go(TrainScene& s) { s.train->gameObject()->SetActive(true); }

// Records when each door event comes, in game time.
struct DoorLog {
    std::vector<std::pair<std::string, float>> events;
    void Listen(Train& t) {
        t.OnDoorsOpening.Subscribe([this] { events.emplace_back("Opening", Time::time()); });
        t.OnDoorsOpened.Subscribe([this] { events.emplace_back("Opened", Time::time()); });
        t.OnDoorsClosing.Subscribe([this] { events.emplace_back("Closing", Time::time()); });
        t.OnDoorsClosed.Subscribe([this] { events.emplace_back("Closed", Time::time()); });
    }
};

}  // namespace kd::test
