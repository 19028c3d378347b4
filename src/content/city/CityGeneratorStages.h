#pragma once
// The city generator's stages, one file each: the frame of the city and the run
// (CityGenerator.cpp), roads, junctions, waypoints and footpaths (CityRoads.cpp), the metro
// (CityMetro.cpp), blocks, plots and buildings (CityBuildings.cpp), points of interest
// (CityPoints.cpp), and land, beach and water (CityWater.cpp). Used by those files only.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "content/city/CityGenerator.h"
#include "platform/base/Random.h"

namespace kd::content::citygen {

constexpr float kRoadHalf = 2.5f;
constexpr float kFootpathInner = 3.0f;  // road half width + the gap before the sidewalk
constexpr float kFootpathWidth = 1.5f;
constexpr float kFootpathOuter = kFootpathInner + kFootpathWidth;
constexpr float kFootpathRaise = 0.15f;
constexpr float kWaypointSpacing = 20.0f;
constexpr float kSetback = 8.0f;  // from a grid line to the first building

inline Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
inline Vector2 XZ(Vector3 v) { return {v.x, v.z}; }

inline float Length(const std::vector<Vector3>& pts) {
    float l = 0;
    for (size_t i = 1; i < pts.size(); ++i) l += (pts[i] - pts[i - 1]).magnitude();
    return l;
}

// Point and unit tangent at arc length s along a polyline.
inline void Sample(const std::vector<Vector3>& pts, float s, Vector3& pos, Vector3& tangent) {
    for (size_t i = 1; i < pts.size(); ++i) {
        const float seg = (pts[i] - pts[i - 1]).magnitude();
        if (s <= seg || i + 1 == pts.size()) {
            const float u = seg > 0 ? Mathf::Clamp01(s / seg) : 0;
            pos = pts[i - 1] + (pts[i] - pts[i - 1]) * u;
            tangent = (pts[i] - pts[i - 1]).normalized();
            return;
        }
        s -= seg;
    }
    pos = pts.empty() ? Vector3{} : pts.front();
    tangent = Vector3::forward();
}

struct Rect2 {
    Vector2 min, max;
    bool Overlaps(const Rect2& o, float margin = 0) const {
        return min.x < o.max.x + margin && max.x > o.min.x - margin && min.y < o.max.y + margin &&
               max.y > o.min.y - margin;
    }
    Vector2 center() const { return (min + max) * 0.5f; }
    Vector2 size() const { return max - min; }
};

inline float PointRectDistance(Vector2 p, const Rect2& r) {
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dz = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return std::sqrt(dx * dx + dz * dz);
}

// Distance from a polyline to a rectangle, sampled every metre or so (good enough for clearances).
inline float PolylineRectDistance(const std::vector<Vector3>& pts, const Rect2& r) {
    float best = Mathf::Infinity;
    for (size_t i = 1; i < pts.size(); ++i) {
        const Vector2 a = XZ(pts[i - 1]), b = XZ(pts[i]);
        const int steps = std::max(1, static_cast<int>((b - a).magnitude() / 1.5f));
        for (int k = 0; k <= steps; ++k) best = std::min(best, PointRectDistance(a + (b - a) * (k / float(steps)), r));
    }
    return best;
}

class Generator {
public:
    Generator(uint32_t seed, float size) : rng_(seed) {
        L_.seed = seed;
        L_.size = size;
    }

    CityLayout Run();

private:
    RandomSource rng_;
    CityLayout L_;
    float half_ = 0;
    float cityMinX_ = 0, cityMaxX_ = 0, cityMinZ_ = 0, cityMaxZ_ = 0;
    int nx_ = 3, nz_ = 3;
    std::vector<float> xs_, zs_;  // grid lines
    int riverCol_ = 1;
    std::vector<std::vector<int>> nodeAt_;  // [i][j]
    std::vector<float> clearance_;          // per node: where footpaths and waypoints start
    int publicI_ = 0, publicJ_ = 0;
    int marketRoad_ = -1;
    std::vector<std::pair<int, int>> diagonalBlocks_;
    std::vector<Rect2> reserved_;  // no buildings here
    Rect2 startLot_;
    Rect2 lots_[2];

    float R(float a, float b) { return rng_.Range(a, b); }
    int RI(int a, int b) { return rng_.Range(a, b); }

    std::vector<Rect2> roadBounds_;

    // The frame: the city's extent, the shore, the grid lines and the river (CityGenerator.cpp).
    void Frame();

    // Roads (CityRoads.cpp).
    int AddNode(Vector3 p);
    int AddRoad(int a, int b, RoadKind kind, std::vector<Vector3> pts = {});
    bool CrossesRiver(float xa, float xb) const;
    void Grid();
    std::vector<Vector3> Bow(int a, int b);
    void RemoveRoad(int a, int b);
    void Districts();
    Rect2 BlockInner(int i, int j, float extra) const;
    void MountainRoad();
    void Heights();
    Vector3 Direction(int road, int node) const;
    void Waypoints();
    void Footpaths();

    // The metro (CityMetro.cpp).
    void Metro();

    // Blocks and buildings (CityBuildings.cpp).
    Rect2 CornerPlot(int i, int j, int corner, float w, float d) const;
    bool Free(const Rect2& r);
    Rect2 FindPlot(int i0, int j0, float w, float d, int skipI = -1);
    static CityBox BoxOn(const std::string& name, const Rect2& r, float y0, float h);
    void Plots();
    void Buildings();

    // Points of interest (CityPoints.cpp).
    CityPoint FootpathPoint(const std::string& name, int w) const;
    std::vector<int> Spread(int count, int offset) const;
    void Points();

    // Land and water (CityWater.cpp).
    float BeachHeight(float z) const;
    void Terrain();
};

}  // namespace kd::content::citygen
