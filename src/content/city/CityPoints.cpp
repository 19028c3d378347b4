// Points of interest: spawn and job points, zones and the game's places on the footpaths.
#include "content/city/CityGeneratorStages.h"

namespace kd::content::citygen {

// A point on the left footpath of a waypoint, facing the road.
CityPoint Generator::FootpathPoint(const std::string& name, int w) const {
    const CityWaypoint& wp = L_.waypoints[w];
    const Vector3 right = wp.rotation * Vector3::right();
    Vector3 p = wp.position - right * (kFootpathInner + kFootpathWidth * 0.5f);
    p.y = std::max(wp.position.y, L_.hill.HeightAt(p.x, p.z)) + kFootpathRaise;
    return {name, p, Quaternion::LookRotation(right, Vector3::up())};
}

// Waypoints spread over the city, on ordinary streets.
std::vector<int> Generator::Spread(int count, int offset) const {
    std::vector<int> ok;
    for (size_t w = 0; w < L_.waypoints.size(); ++w) {
        const RoadKind k = L_.roads[L_.waypoints[w].road].kind;
        if (k == RoadKind::Bridge || k == RoadKind::Mountain || k == RoadKind::Market) continue;
        if (L_.waypoints[w].previous < 0 || L_.waypoints[w].next.size() != 1) continue;  // not at a junction
        ok.push_back(static_cast<int>(w));
    }
    std::vector<int> out;
    if (ok.empty()) return out;
    for (int k = 0; k < count; ++k)
        out.push_back(ok[(static_cast<size_t>(k) * ok.size() / count + offset) % ok.size()]);
    return out;
}

void Generator::Points() {
    // The player's start: the middle of the square's south side, on the footpath, facing east.
    const Rect2 pub = BlockInner(publicI_, publicJ_, -3.0f);
    const float zRoad = zs_[publicJ_];
    L_.playerStart = {(pub.min.x + pub.max.x) * 0.5f - 6, kFootpathRaise + 0.06f,
                      zRoad + kFootpathInner + kFootpathWidth * 0.5f};
    L_.playerStartRotation = Quaternion::LookRotation(Vector3::right(), Vector3::up());

    int n = 0;
    for (int w : Spread(16, 3)) {
        const CityWaypoint& wp = L_.waypoints[w];
        const Vector3 right = wp.rotation * Vector3::right();
        L_.policeSpawnPoints.push_back(
            {"PoliceSpawn_" + std::to_string(++n), wp.position - right * 1.25f, wp.rotation});
    }
    n = 0;
    for (int w : Spread(14, 7)) L_.pickupPoints.push_back(FootpathPoint("PickupPoint_" + std::to_string(++n), w));
    n = 0;
    for (int w : Spread(6, 11)) L_.healthPickups.push_back(FootpathPoint("HealthPickup_" + std::to_string(++n), w));
    L_.healthPickups.push_back(
        {"HealthPickup_" + std::to_string(++n), {pub.center().x, 0.5f, pub.center().y}, Quaternion::identity()});

    // Beach points and bystander groups along the sand.
    const float bz = (L_.shoreZ + L_.beachTopZ) * 0.5f;
    for (int k = 0; k < 12; ++k) {
        const float x = -half_ + 40 + (L_.size - 80) * (k + 0.5f) / 12.0f;
        if (x > L_.riverMinX - 5 && x < L_.riverMaxX + 5) continue;
        const float z = bz + R(-0.25f, 0.25f) * (L_.beachTopZ - L_.shoreZ);
        L_.beachPoints.push_back({"BeachPoint_" + std::to_string(L_.beachPoints.size() + 1),
                                  {x, BeachHeight(z), z},
                                  Quaternion::Euler(0, R(0.0f, 360.0f), 0)});
    }
    for (size_t k = 0; k < L_.beachPoints.size(); k += 3) {
        CityPoint g = L_.beachPoints[k];
        g.name = "BystanderGroup_" + std::to_string(L_.bystanderGroups.size() + 1);
        g.position.x += 6;
        L_.bystanderGroups.push_back(g);
    }
    for (int k = 0; k < 2; ++k)
        L_.bystanderGroups.push_back({"BystanderGroup_" + std::to_string(L_.bystanderGroups.size() + 1),
                                      {pub.center().x + (k ? 15.0f : -15.0f), 0, pub.center().y},
                                      Quaternion::identity()});

    // Bird flocks: over the beach, the square, the hill top and two streets.
    const Vector2 hc = L_.hill.center;
    L_.birdFlocks.push_back({"BirdFlock_1", {0, 18, bz}, Quaternion::identity()});
    L_.birdFlocks.push_back({"BirdFlock_2", {pub.center().x, 22, pub.center().y}, Quaternion::identity()});
    L_.birdFlocks.push_back({"BirdFlock_3", {hc.x, L_.hill.height + 20, hc.y}, Quaternion::identity()});
    int b = 3;
    for (int w : Spread(2, 5)) {
        Vector3 p = L_.waypoints[w].position;
        p.y += 25;
        L_.birdFlocks.push_back({"BirdFlock_" + std::to_string(++b), p, Quaternion::identity()});
    }

    // Parking: the start's lot holds two of each; two lots across the city hold the rest.
    auto lot = [&](const Rect2& r, int cars, int bikes, int rickshaws) {
        // Spots in a row along the lot's south edge, noses to the south road.
        const Quaternion rot = Quaternion::LookRotation(Vector3::back(), Vector3::up());
        std::vector<std::pair<VehicleKind, float>> row;
        for (int k = 0; k < cars; ++k) row.push_back({VehicleKind::Car, 3.2f});
        for (int k = 0; k < rickshaws; ++k) row.push_back({VehicleKind::Rickshaw, 2.4f});
        for (int k = 0; k < bikes; ++k) row.push_back({VehicleKind::Bike, 1.6f});
        float total = 0;
        for (auto& s : row) total += s.second;
        const float width = r.size().x;
        const int rows = total > width - 2 ? 2 : 1;
        float x = r.min.x + 1.5f;
        float z = r.min.y + 3.5f;
        for (auto& s : row) {
            if (x + s.second > r.max.x - 0.5f && rows > 1) {
                x = r.min.x + 1.5f;
                z += 7.0f;
            }
            ParkingSpot spot;
            spot.kind = s.first;
            spot.position = {x + s.second * 0.5f, 0.05f, z};
            spot.rotation = rot;
            x += s.second + 0.4f;
            L_.parking.push_back(spot);
        }
    };
    lot(startLot_, 2, 2, 2);
    lot(lots_[0], 2, 1, 2);
    lot(lots_[1], 2, 1, 2);
    int nc = 0, nb = 0, nr = 0;
    for (ParkingSpot& s : L_.parking) {
        if (s.kind == VehicleKind::Car) s.name = "CarSpot_" + std::to_string(++nc);
        if (s.kind == VehicleKind::Bike) s.name = "BikeSpot_" + std::to_string(++nb);
        if (s.kind == VehicleKind::Rickshaw) s.name = "RickshawSpot_" + std::to_string(++nr);
    }
}

}  // namespace kd::content::citygen
