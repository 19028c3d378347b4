#include "content/city/CityGenerator.h"

#include <algorithm>
#include <cmath>
#include <array>

#include "platform/base/Random.h"
#include "platform/spline/Spline.h"

namespace kd::content {

float CityHill::HeightAt(float x, float z) const {
    if (radius <= 0) return 0;
    const float d = Vector2{x - center.x, z - center.y}.magnitude();
    if (d >= radius) return 0;
    return height * 0.5f * (1.0f + std::cos(Mathf::PI * d / radius));
}

float CityLayout::GroundHeight(float x, float z) const { return hill.HeightAt(x, z); }

const CityBox* CityLayout::FindZone(const std::string& name) const {
    for (const CityBox& z : zones)
        if (z.name == name) return &z;
    return nullptr;
}

namespace {

constexpr float kRoadHalf = 2.5f;
constexpr float kFootpathInner = 3.0f;  // road half width + the gap before the sidewalk
constexpr float kFootpathWidth = 1.5f;
constexpr float kFootpathOuter = kFootpathInner + kFootpathWidth;
constexpr float kFootpathRaise = 0.15f;
constexpr float kWaypointSpacing = 20.0f;
constexpr float kSetback = 8.0f;  // from a grid line to the first building

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
Vector2 XZ(Vector3 v) { return {v.x, v.z}; }

float Length(const std::vector<Vector3>& pts) {
    float l = 0;
    for (size_t i = 1; i < pts.size(); ++i) l += (pts[i] - pts[i - 1]).magnitude();
    return l;
}

// Point and unit tangent at arc length s along a polyline.
void Sample(const std::vector<Vector3>& pts, float s, Vector3& pos, Vector3& tangent) {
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

float PointRectDistance(Vector2 p, const Rect2& r) {
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dz = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return std::sqrt(dx * dx + dz * dz);
}

// Distance from a polyline to a rectangle, sampled every metre or so (good enough for clearances).
float PolylineRectDistance(const std::vector<Vector3>& pts, const Rect2& r) {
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

    CityLayout Run() {
        Frame();
        Grid();
        Districts();
        MountainRoad();
        Heights();
        Waypoints();
        Footpaths();
        Metro();
        Plots();
        Buildings();
        Points();
        Terrain();
        return std::move(L_);
    }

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

    void Frame() {
        const float S = L_.size;
        half_ = S * 0.5f;
        L_.shoreZ = -half_ + 0.12f * S;
        L_.beachTopZ = -half_ + 0.2f * S;
        cityMinX_ = -half_ + 30;
        cityMaxX_ = half_ - 0.22f * S;
        cityMinZ_ = L_.beachTopZ + 25;
        cityMaxZ_ = half_ - 30;
        nx_ = std::max(3, static_cast<int>(std::lround((cityMaxX_ - cityMinX_) / 150.0f)));
        nz_ = std::max(3, static_cast<int>(std::lround((cityMaxZ_ - cityMinZ_) / 150.0f)));
        for (int i = 0; i <= nx_; ++i) xs_.push_back(cityMinX_ + (cityMaxX_ - cityMinX_) * i / nx_);
        for (int j = 0; j <= nz_; ++j) zs_.push_back(cityMinZ_ + (cityMaxZ_ - cityMinZ_) * j / nz_);
        riverCol_ = nx_ / 2;
        const float cell = xs_[1] - xs_[0];
        const float riverW = std::min(30.0f, cell * 0.22f);
        const float rc = (xs_[riverCol_] + xs_[riverCol_ + 1]) * 0.5f + R(-0.03f, 0.03f) * cell;
        L_.riverMinX = rc - riverW * 0.5f;
        L_.riverMaxX = rc + riverW * 0.5f;
        reserved_.push_back({{L_.riverMinX - 8, -half_}, {L_.riverMaxX + 8, half_}});
    }

    int AddNode(Vector3 p) {
        L_.nodes.push_back({p, {}});
        return static_cast<int>(L_.nodes.size()) - 1;
    }

    int AddRoad(int a, int b, RoadKind kind, std::vector<Vector3> pts = {}) {
        CityRoad r;
        r.from = a;
        r.to = b;
        r.kind = kind;
        if (pts.empty()) pts = {L_.nodes[a].position, L_.nodes[b].position};
        r.points = std::move(pts);
        L_.roads.push_back(std::move(r));
        const int id = static_cast<int>(L_.roads.size()) - 1;
        L_.nodes[a].roads.push_back(id);
        L_.nodes[b].roads.push_back(id);
        return id;
    }

    bool CrossesRiver(float xa, float xb) const {
        const float lo = std::min(xa, xb), hi = std::max(xa, xb);
        return lo < L_.riverMinX && hi > L_.riverMaxX;
    }

    void Grid() {
        nodeAt_.assign(nx_ + 1, std::vector<int>(nz_ + 1, -1));
        for (int i = 0; i <= nx_; ++i)
            for (int j = 0; j <= nz_; ++j) nodeAt_[i][j] = AddNode({xs_[i], 0, zs_[j]});
        // The public square: a block near the middle, away from the river.
        publicI_ = riverCol_ > 0 ? riverCol_ - 1 : riverCol_ + 1;
        publicJ_ = nz_ / 2;
        // The middle bridge: one inner row keeps its river crossing.
        const int bridgeRow = std::max(1, nz_ / 2 + (nz_ > 3 ? 1 : 0));
        // Curved streets: a few inner edges bow out.
        auto curved = [&](int i, int j, bool alongX) {
            if (alongX) return (j > 0 && j < nz_ && (i * 7 + j * 3 + static_cast<int>(L_.seed)) % 9 == 0);
            return (i > 0 && i < nx_ && (i * 5 + j * 11 + static_cast<int>(L_.seed)) % 10 == 0);
        };
        // Streets along x.
        for (int j = 0; j <= nz_; ++j) {
            const bool ring = j == 0 || j == nz_;
            for (int i = 0; i < nx_; ++i) {
                const int a = nodeAt_[i][j], b = nodeAt_[i + 1][j];
                if (CrossesRiver(xs_[i], xs_[i + 1])) {
                    if (ring || j == bridgeRow) AddRoad(a, b, RoadKind::Bridge);
                    continue;
                }
                if (ring) {
                    AddRoad(a, b, RoadKind::Ring);
                } else if (curved(i, j, true) && i != publicI_) {
                    AddRoad(a, b, RoadKind::Curve, Bow(a, b));
                } else {
                    AddRoad(a, b, RoadKind::Street);
                }
            }
        }
        // Streets along z.
        for (int i = 0; i <= nx_; ++i) {
            const bool ring = i == 0 || i == nx_;
            for (int j = 0; j < nz_; ++j) {
                const int a = nodeAt_[i][j], b = nodeAt_[i][j + 1];
                if (ring) {
                    AddRoad(a, b, RoadKind::Ring);
                } else if (curved(i, j, false) && i != publicI_ && i != publicI_ + 1) {
                    AddRoad(a, b, RoadKind::Curve, Bow(a, b));
                } else {
                    AddRoad(a, b, RoadKind::Street);
                }
            }
        }
        // A few inner streets are left out, which makes T junctions (never the ring, the public
        // square's sides or a bridge).
        for (int n = 0; n < std::max(1, nx_ * nz_ / 12); ++n) {
            const int i = RI(1, nx_), j = RI(0, nz_);
            if (i == riverCol_ || i == riverCol_ + 1 || std::abs(i - publicI_) <= 1) continue;
            RemoveRoad(nodeAt_[i][j], nodeAt_[i][j + 1]);
        }
        // Diagonals across blocks away from the river and the square.
        for (int n = 0; n < 2 + nx_ * nz_ / 16; ++n) {
            const int i = RI(0, nx_), j = RI(0, nz_);
            if (i == riverCol_ || i == publicI_ || (i == publicI_ + 1 && j == publicJ_)) continue;
            if (std::abs(i - publicI_) <= 1 && std::abs(j - publicJ_) <= 1) continue;
            bool taken = false;
            for (auto& d : diagonalBlocks_) taken |= d.first == i && d.second == j;
            if (taken) continue;
            diagonalBlocks_.push_back({i, j});
            if ((i + j) % 2 == 0)
                AddRoad(nodeAt_[i][j], nodeAt_[i + 1][j + 1], RoadKind::Diagonal);
            else
                AddRoad(nodeAt_[i + 1][j], nodeAt_[i][j + 1], RoadKind::Diagonal);
        }
        // The market street of the food court: an inner street along x south of the square.
        for (size_t r = 0; r < L_.roads.size(); ++r) {
            const CityRoad& road = L_.roads[r];
            const Vector3 a = L_.nodes[road.from].position, b = L_.nodes[road.to].position;
            if (road.kind == RoadKind::Street && std::abs(a.z - b.z) < 0.1f && std::abs(a.z - zs_[publicJ_]) < 0.1f &&
                std::min(a.x, b.x) > xs_[publicI_] + 1) {
                marketRoad_ = static_cast<int>(r);
                break;
            }
        }
        if (marketRoad_ < 0) {
            for (size_t r = 0; r < L_.roads.size(); ++r)
                if (L_.roads[r].kind == RoadKind::Street) {
                    marketRoad_ = static_cast<int>(r);
                    break;
                }
        }
        if (marketRoad_ >= 0) L_.roads[marketRoad_].kind = RoadKind::Market;
    }

    std::vector<Vector3> Bow(int a, int b) {
        const Vector3 pa = L_.nodes[a].position, pb = L_.nodes[b].position;
        const Vector3 d = pb - pa;
        const Vector3 side = Vector3{-d.z, 0, d.x}.normalized() * (d.magnitude() * R(0.08f, 0.13f) * (RI(0, 2) ? 1 : -1));
        std::vector<Vector3> pts;
        const int steps = 12;
        for (int k = 0; k <= steps; ++k) {
            const float t = k / float(steps);
            // Straight near the junctions, bowed in the middle.
            const float bow = std::pow(std::sin(Mathf::PI * t), 2.0f);
            pts.push_back(pa + d * t + side * bow);
        }
        return pts;
    }

    void RemoveRoad(int a, int b) {
        for (size_t r = 0; r < L_.roads.size(); ++r) {
            CityRoad& road = L_.roads[r];
            if (!((road.from == a && road.to == b) || (road.from == b && road.to == a))) continue;
            if (road.kind != RoadKind::Street) return;
            // Keep every junction at least a T.
            if (L_.nodes[a].roads.size() <= 3 || L_.nodes[b].roads.size() <= 3) return;
            L_.roads.erase(L_.roads.begin() + static_cast<long>(r));
            for (CityNode& n : L_.nodes) {
                n.roads.erase(std::remove(n.roads.begin(), n.roads.end(), static_cast<int>(r)), n.roads.end());
                for (int& id : n.roads)
                    if (id > static_cast<int>(r)) --id;
            }
            return;
        }
    }

    void Districts() {
        const float S = L_.size;
        auto box = [](const std::string& name, Vector2 mn, Vector2 mx, float y0, float y1) {
            return CityBox{name, {(mn.x + mx.x) * 0.5f, (y0 + y1) * 0.5f, (mn.y + mx.y) * 0.5f},
                           {mx.x - mn.x, y1 - y0, mx.y - mn.y}};
        };
        L_.zones.push_back(box("City", {cityMinX_ - 20, cityMinZ_ - 20}, {cityMaxX_ + 20, cityMaxZ_ + 20}, -5, 80));
        const Rect2 pub = BlockInner(publicI_, publicJ_, 0);
        L_.zones.push_back(box("Public", pub.min, pub.max, -2, 30));
        if (marketRoad_ >= 0) {
            const CityRoad& m = L_.roads[marketRoad_];
            const Vector3 a = L_.nodes[m.from].position, b = L_.nodes[m.to].position;
            const Vector2 mn{std::min(a.x, b.x) + 8, a.z - 16}, mx{std::max(a.x, b.x) - 8, a.z + 16};
            L_.zones.push_back(box("FoodCourt", mn, mx, -2, 20));
        }
        L_.zones.push_back(box("Beach", {-half_, L_.shoreZ - 0.05f * S}, {half_, L_.beachTopZ}, -10, 40));
        const float mx0 = cityMaxX_ + 25;
        L_.zones.push_back(box("Mountain", {mx0, L_.beachTopZ}, {half_, half_}, -5, 150));
        // The hill.
        const float w = half_ - mx0;
        L_.hill.radius = std::min(w * 0.48f, (half_ - L_.beachTopZ) * 0.3f);
        L_.hill.height = std::min(45.0f, L_.hill.radius * 0.3f);
    }

    Rect2 BlockInner(int i, int j, float extra) const {
        return {{xs_[i] + kSetback + extra, zs_[j] + kSetback + extra},
                {xs_[i + 1] - kSetback - extra, zs_[j + 1] - kSetback - extra}};
    }

    // The mountain road: from the east side of the ring straight to the hill, then winding up
    // to a dead end at the top.
    void MountainRoad() {
        const CityBox* m = L_.FindZone("Mountain");
        const float R = L_.hill.radius;
        // The ring node on the east side nearest the middle of the district.
        int j = nz_ / 2;
        const float cz = zs_[j];
        const float cx = m->center.x;
        L_.hill.center = {cx, cz};
        std::vector<Vector3> pts;
        const Vector3 start = L_.nodes[nodeAt_[nx_][j]].position;
        pts.push_back(start);
        const float footX = cx - 0.95f * R;
        for (float x = start.x + 20; x < footX; x += 20) pts.push_back({x, 0, cz});
        const int steps = 96;
        for (int k = 0; k <= steps; ++k) {
            const float phi = 3.0f * Mathf::PI * k / steps;
            const float r = R * (0.95f - 0.8f * phi / (3.0f * Mathf::PI));
            pts.push_back({cx - r * std::cos(phi), 0, cz + r * std::sin(phi)});
        }
        const int top = AddNode(pts.back());
        AddRoad(nodeAt_[nx_][j], top, RoadKind::Mountain, pts);
    }

    // Road heights: the hill under the mountain road, the bridge decks over the river.
    void Heights() {
        const float deck = L_.bridgeDeckY;
        const float rc = (L_.riverMinX + L_.riverMaxX) * 0.5f;
        const float flatHalf = (L_.riverMaxX - L_.riverMinX) * 0.5f + 3;
        for (CityRoad& r : L_.roads) {
            if (r.kind == RoadKind::Bridge) {
                const Vector3 a = r.points.front(), b = r.points.back();
                std::vector<Vector3> pts;
                const int steps = 24;
                for (int k = 0; k <= steps; ++k) {
                    Vector3 p = a + (b - a) * (k / float(steps));
                    const float dx = std::abs(p.x - rc);
                    // Ramps end well short of the junctions.
                    const float sideLen = p.x < rc ? rc - std::min(a.x, b.x) : std::max(a.x, b.x) - rc;
                    const float rampEnd = sideLen - 12.0f;
                    float h = deck;
                    if (dx > flatHalf) h = deck * (1.0f - Mathf::SmoothStep(0, 1, (dx - flatHalf) / std::max(1.0f, rampEnd - flatHalf)));
                    p.y = h;
                    pts.push_back(p);
                }
                r.points = pts;
            } else {
                for (Vector3& p : r.points) p.y = L_.hill.HeightAt(p.x, p.z);
                // Fill in points so long straight stretches follow the ground.
                std::vector<Vector3> pts;
                for (size_t i = 0; i < r.points.size(); ++i) {
                    if (i > 0) {
                        const Vector3 a = r.points[i - 1], b = r.points[i];
                        const int n = static_cast<int>((b - a).magnitude() / 25.0f);
                        for (int k = 1; k <= n; ++k) {
                            Vector3 p = a + (b - a) * (k / float(n + 1));
                            p.y = L_.hill.HeightAt(p.x, p.z);
                            pts.push_back(p);
                        }
                    }
                    pts.push_back(r.points[i]);
                }
                r.points = pts;
            }
        }
        // Where footpaths and waypoints start at each junction: clear of the other roads' footpaths.
        clearance_.assign(L_.nodes.size(), 6.0f);
        for (size_t n = 0; n < L_.nodes.size(); ++n) {
            const CityNode& node = L_.nodes[n];
            if (node.roads.size() == 1) {
                clearance_[n] = 3.0f;
                continue;
            }
            for (size_t a = 0; a < node.roads.size(); ++a)
                for (size_t b = a + 1; b < node.roads.size(); ++b) {
                    const Vector3 da = Direction(node.roads[a], static_cast<int>(n));
                    const Vector3 db = Direction(node.roads[b], static_cast<int>(n));
                    const float c = Mathf::Clamp(Vector3::Dot(da, db), -1.0f, 1.0f);
                    const float s = std::sqrt(std::max(0.05f, 1 - c * c));
                    const float need = (kFootpathOuter + kFootpathOuter * std::abs(c)) / s + 1.0f;
                    clearance_[n] = std::max(clearance_[n], std::min(need, 16.0f));
                }
        }
    }

    // Flat direction of a road leaving a node.
    Vector3 Direction(int road, int node) const {
        const CityRoad& r = L_.roads[road];
        if (r.from == node) return Flat(r.points[1] - r.points[0]).normalized();
        const size_t n = r.points.size();
        return Flat(r.points[n - 2] - r.points[n - 1]).normalized();
    }

    void Waypoints() {
        // chains[road][0] runs from -> to, chains[road][1] to -> from.
        std::vector<std::array<std::vector<int>, 2>> chains(L_.roads.size());
        for (size_t r = 0; r < L_.roads.size(); ++r) {
            const CityRoad& road = L_.roads[r];
            const float len = Length(road.points);
            const float s0 = clearance_[road.from], s1 = len - clearance_[road.to];
            const int count = std::max(2, static_cast<int>(std::ceil((s1 - s0) / kWaypointSpacing)) + 1);
            for (int dir = 0; dir < 2; ++dir) {
                for (int k = 0; k < count; ++k) {
                    const float f = k / float(count - 1);
                    const float s = dir == 0 ? s0 + (s1 - s0) * f : s1 - (s1 - s0) * f;
                    Vector3 p, t;
                    Sample(road.points, s, p, t);
                    if (dir == 1) t = -t;
                    CityWaypoint w;
                    w.position = p;
                    w.rotation = Quaternion::LookRotation(t, Vector3::up());
                    w.road = static_cast<int>(r);
                    w.forward = dir == 0;
                    const int id = static_cast<int>(L_.waypoints.size());
                    if (k > 0) {
                        w.previous = id - 1;
                        L_.waypoints[id - 1].next.push_back(id);
                    }
                    L_.waypoints.push_back(w);
                    chains[r][dir].push_back(id);
                }
            }
        }
        // Through the junctions: every road but the one we came by; back the same road only at a dead end.
        for (size_t r = 0; r < L_.roads.size(); ++r) {
            for (int dir = 0; dir < 2; ++dir) {
                const int node = dir == 0 ? L_.roads[r].to : L_.roads[r].from;
                const int last = chains[r][dir].back();
                const CityNode& n = L_.nodes[node];
                for (int other : n.roads) {
                    if (other == static_cast<int>(r) && n.roads.size() > 1) continue;
                    const int odir = L_.roads[other].from == node ? 0 : 1;
                    L_.waypoints[last].next.push_back(chains[other][odir].front());
                }
            }
        }
    }

    void Footpaths() {
        for (size_t r = 0; r < L_.roads.size(); ++r) {
            const CityRoad& road = L_.roads[r];
            const float len = Length(road.points);
            const float s0 = clearance_[road.from] - 1.0f, s1 = len - clearance_[road.to] + 1.0f;
            if (s1 - s0 < 2) continue;
            const int steps = std::max(2, static_cast<int>((s1 - s0) / 5.0f));
            for (int side = -1; side <= 1; side += 2) {
                CityFootpath f;
                f.road = static_cast<int>(r);
                f.width = kFootpathWidth;
                for (int k = 0; k <= steps; ++k) {
                    Vector3 p, t;
                    Sample(road.points, s0 + (s1 - s0) * k / steps, p, t);
                    const Vector3 right = Vector3{t.z, 0, -t.x}.normalized();
                    Vector3 q = p + right * (side * (kFootpathInner + kFootpathWidth * 0.5f));
                    q.y = std::max(p.y, L_.hill.HeightAt(q.x, q.z)) + kFootpathRaise;
                    f.points.push_back(q);
                }
                L_.footpaths.push_back(std::move(f));
            }
        }
    }

    void Metro() {
        const float cell = xs_[1] - xs_[0];
        const float cr = std::min(25.0f, cell * 0.25f);
        auto loop = [&](const std::string& name, int i0, int i1, int j0, int j1, float h) {
            CityMetroLine line;
            line.name = name;
            line.height = h;
            const float x0 = xs_[i0], x1 = xs_[i1], z0 = zs_[j0], z1 = zs_[j1];
            auto& cp = line.controlPoints;
            // Counter-clockwise seen from above, rounded corners.
            auto corner = [&](Vector2 c, Vector2 in, Vector2 out) {
                cp.push_back({c.x - in.x * cr, h, c.y - in.y * cr});
                const Vector2 m = c + (out - in) * (cr * 0.29f);
                cp.push_back({m.x, h, m.y});
                cp.push_back({c.x + out.x * cr, h, c.y + out.y * cr});
            };
            auto side = [&](Vector2 a, Vector2 b) {
                for (int k = 1; k < 4; ++k) {
                    const Vector2 p = a + (b - a) * (k / 4.0f);
                    cp.push_back({p.x, h, p.y});
                }
            };
            corner({x0, z0}, {0, -1}, {1, 0});
            side({x0, z0}, {x1, z0});
            corner({x1, z0}, {1, 0}, {0, 1});
            side({x1, z0}, {x1, z1});
            corner({x1, z1}, {0, 1}, {-1, 0});
            side({x1, z1}, {x0, z1});
            corner({x0, z1}, {-1, 0}, {0, -1});
            side({x0, z1}, {x0, z0});
            // Stations at the middle of a street on three sides.
            const Spline spline(cp);
            struct S { Vector2 p; Vector2 dir; Vector2 out; };
            const int im = (i0 + i1) / 2, jm = (j0 + j1) / 2;
            const float sx = (xs_[im] + xs_[std::min(im + 1, i1)]) * 0.5f;
            const float sz = (zs_[jm] + zs_[std::min(jm + 1, j1)]) * 0.5f;
            const S sites[3] = {
                {{sx, z0}, {1, 0}, {0, -1}},
                {{x1, sz}, {0, 1}, {1, 0}},
                {{sx, z1}, {-1, 0}, {0, 1}},
            };
            const float platLen = std::min(40.0f, cell * 0.35f);
            for (int k = 0; k < 3; ++k) {
                const S& s = sites[k];
                CityStation st;
                st.name = name + "_Station" + std::to_string(k + 1);
                st.normalizedDistance = spline.GetNearestT({s.p.x, h, s.p.y});
                st.trackPoint = {s.p.x, h, s.p.y};
                const Vector2 pc = s.p + s.out * 4.85f;
                const Vector2 along = {std::abs(s.dir.x), std::abs(s.dir.y)};
                const Vector2 across = {std::abs(s.out.x), std::abs(s.out.y)};
                const Vector2 sz2 = along * platLen + across * 5.3f;
                st.platform = {st.name + "_Platform", {pc.x, h - 0.25f, pc.y}, {sz2.x, 0.5f, sz2.y}};
                // Stairs leave the platform's far end and come down beside the footpath.
                const float run = std::min(h * 1.5f, cell * 0.5f - platLen * 0.5f - 16.0f);
                const Vector2 topP = s.p + s.out * 6.5f + s.dir * (platLen * 0.5f);
                const Vector2 botP = topP + s.dir * std::max(run, h * 1.05f);
                st.stairs = {{botP.x, 0, botP.y}, {topP.x, h, topP.y}, 2.0f};
                st.entryGate = Vector3{botP.x, 0, botP.y} + Vector3{s.dir.x, 0, s.dir.y} * 2.0f;
                st.exitGate = st.entryGate + Vector3{s.out.x, 0, s.out.y} * 1.5f;
                const Vector2 zc = (pc + (topP + botP) * 0.5f) * 0.5f;
                const Vector2 zsz = along * (platLen + std::max(run, h * 1.05f) + 6) + across * 9.0f;
                st.zone = {st.name, {zc.x, h * 0.5f, zc.y}, {zsz.x, h + 6, zsz.y}};
                line.stations.push_back(st);
                L_.noCheatAreas.push_back({st.name + "_NoCheat", st.zone.center, st.zone.size});
            }
            L_.metroLines.push_back(std::move(line));
        };
        const int ia = std::max(2, static_cast<int>(std::ceil(nx_ * 0.6f)));
        const int ja = std::max(2, static_cast<int>(std::ceil(nz_ * 0.6f)));
        const int ib = std::min(nx_ - 2, static_cast<int>(std::floor(nx_ * 0.4f)));
        const int jb = std::min(nz_ - 2, static_cast<int>(std::floor(nz_ * 0.4f)));
        loop("TrainA", 0, ia, 0, ja, 16.0f);
        loop("TrainB", std::max(1, ib), nx_, std::max(1, jb), nz_, 22.0f);
        for (const CityMetroLine& line : L_.metroLines)
            for (const CityStation& st : line.stations) {
                const Vector3 a = st.zone.min(), b = st.zone.max();
                reserved_.push_back({{a.x, a.z}, {b.x, b.z}});
            }
    }

    // Corner plot of a block: 0 south-west, 1 south-east, 2 north-west, 3 north-east.
    Rect2 CornerPlot(int i, int j, int corner, float w, float d) const {
        const Rect2 in = BlockInner(i, j, -1.5f);
        const bool east = corner & 1, north = corner & 2;
        Vector2 mn{east ? in.max.x - w : in.min.x, north ? in.max.y - d : in.min.y};
        return {mn, mn + Vector2{w, d}};
    }

    bool Free(const Rect2& r) {
        for (const Rect2& o : reserved_)
            if (r.Overlaps(o, 2)) return false;
        if (roadBounds_.size() != L_.roads.size()) {
            roadBounds_.clear();
            for (const CityRoad& road : L_.roads) {
                Rect2 b{XZ(road.points.front()), XZ(road.points.front())};
                for (const Vector3& p : road.points) {
                    b.min = Vector2::Min(b.min, XZ(p));
                    b.max = Vector2::Max(b.max, XZ(p));
                }
                roadBounds_.push_back(b);
            }
        }
        const float clear = kFootpathOuter + 1.0f;
        for (size_t i = 0; i < L_.roads.size(); ++i) {
            if (!r.Overlaps(roadBounds_[i], clear)) continue;
            if (PolylineRectDistance(L_.roads[i].points, r) < clear) return false;
        }
        return true;
    }
    std::vector<Rect2> roadBounds_;

    // The first free corner plot, searched outward from a block.
    Rect2 FindPlot(int i0, int j0, float w, float d, int skipI = -1) {
        for (int ring = 0; ring <= std::max(nx_, nz_); ++ring)
            for (int i = 0; i < nx_; ++i)
                for (int j = 0; j < nz_; ++j) {
                    if (std::max(std::abs(i - i0), std::abs(j - j0)) != ring || i == skipI) continue;
                    if (i == publicI_ && j == publicJ_) continue;
                    for (int c = 0; c < 4; ++c) {
                        const Rect2 p = CornerPlot(i, j, c, w, d);
                        if (Free(p)) {
                            reserved_.push_back(p);
                            return p;
                        }
                    }
                }
        // No room: a plot at the block itself (it may overlap; the city still loads).
        const Rect2 p = CornerPlot(i0, j0, 0, w, d);
        reserved_.push_back(p);
        return p;
    }

    static CityBox BoxOn(const std::string& name, const Rect2& r, float y0, float h) {
        const Vector2 c = r.center(), s = r.size();
        return {name, {c.x, y0 + h * 0.5f, c.y}, {s.x, h, s.y}};
    }

    void Plots() {
        const float cell = std::min(xs_[1] - xs_[0], zs_[1] - zs_[0]);
        const float ps = std::min(30.0f, (cell - 2 * kSetback) * 0.42f);
        // The public square: no buildings; the player starts on its south footpath.
        const Rect2 pub = BlockInner(publicI_, publicJ_, -3.0f);
        reserved_.push_back(pub);
        // The start's parking lot takes the square's south-east corner.
        startLot_ = {{pub.max.x - ps, pub.min.y}, {pub.max.x, pub.min.y + ps * 0.7f}};
        // The weapon shop: next to the square.
        const Rect2 shop = FindPlot(publicI_ == 0 ? 1 : publicI_ - 1, publicJ_, ps, ps, riverCol_);
        {
            const Vector2 c = shop.center(), s = shop.size();
            L_.weaponShop = {"WeaponShop", {c.x, 3.0f, c.y + s.y * 0.25f}, {s.x, 6.0f, s.y * 0.5f}};
            L_.weaponShopZone = {"WeaponShopZone", {c.x, 1.5f, c.y - s.y * 0.25f}, {s.x, 3.0f, s.y * 0.5f}};
        }
        const Rect2 police = FindPlot(std::min(nx_ - 1, publicI_ + 2), std::max(0, publicJ_ - 1), ps, ps, riverCol_);
        L_.policeStation = BoxOn("PoliceStation", police, 0, 10.0f);
        {
            CityBox nc = BoxOn("PoliceStation_NoCheat", police, 0, 14.0f);
            nc.size = nc.size + Vector3{16, 0, 16};
            L_.noCheatAreas.push_back(nc);
        }
        const int fuelSites[3][2] = {{0, 0}, {nx_ - 1, nz_ - 1}, {0, nz_ - 1}};
        for (int k = 0; k < 3; ++k) {
            const Rect2 p = FindPlot(fuelSites[k][0], fuelSites[k][1], ps, ps, riverCol_);
            L_.fuelStations.push_back(BoxOn("FuelStation_" + std::to_string(k + 1), p, 0, 6.0f));
        }
        lots_[0] = FindPlot(nx_ - 1, 0, ps, ps * 0.7f, riverCol_);
        lots_[1] = FindPlot(std::max(0, riverCol_ - 1), nz_ - 1, ps, ps * 0.7f, riverCol_);
        // The market street: stalls along both sides.
        if (marketRoad_ >= 0) {
            const CityRoad& m = L_.roads[marketRoad_];
            const Vector3 a = m.points.front(), b = m.points.back();
            const float x0 = std::min(a.x, b.x) + 16, x1 = std::max(a.x, b.x) - 16;
            for (int side = -1; side <= 1; side += 2) {
                for (float x = x0; x <= x1; x += 9.0f) {
                    const float z = a.z + side * 7.5f;
                    // Not under a metro station or on another plot.
                    const Rect2 footprint{{x - 2, z - 1.5f}, {x + 2, z + 1.5f}};
                    bool clear = true;
                    for (const Rect2& o : reserved_) clear = clear && !footprint.Overlaps(o, 1);
                    if (!clear) continue;
                    L_.marketStalls.push_back({"Stall_" + std::to_string(L_.marketStalls.size() + 1),
                                               {x, 1.4f, z}, {4.0f, 2.8f, 3.0f}});
                }
                reserved_.push_back({{x0 - 3, a.z + side * 7.5f - 3}, {x1 + 3, a.z + side * 7.5f + 3}});
            }
        }
    }

    void Buildings() {
        const Vector2 mid{(cityMinX_ + cityMaxX_) * 0.5f, (cityMinZ_ + cityMaxZ_) * 0.5f};
        const float maxD = Vector2{cityMaxX_ - mid.x, cityMaxZ_ - mid.y}.magnitude();
        for (int i = 0; i < nx_; ++i)
            for (int j = 0; j < nz_; ++j) {
                const Rect2 in = BlockInner(i, j, 0);
                const Vector2 sz = in.size();
                const int cx = std::max(1, static_cast<int>(sz.x / 26.0f));
                const int cz = std::max(1, static_cast<int>(sz.y / 26.0f));
                const float lx = sz.x / cx, lz = sz.y / cz;
                for (int a = 0; a < cx; ++a)
                    for (int b = 0; b < cz; ++b) {
                        // The block's edge only: courtyards stay open.
                        if (a > 0 && a < cx - 1 && b > 0 && b < cz - 1) continue;
                        const float shrinkX = R(2.0f, 6.0f), shrinkZ = R(2.0f, 6.0f);
                        Rect2 r{{in.min.x + a * lx + shrinkX * 0.5f, in.min.y + b * lz + shrinkZ * 0.5f},
                                {in.min.x + (a + 1) * lx - shrinkX * 0.5f, in.min.y + (b + 1) * lz - shrinkZ * 0.5f}};
                        if (!Free(r)) continue;
                        const float d = (r.center() - mid).magnitude() / std::max(1.0f, maxD);
                        const float h = 6.0f + R(0.0f, 1.0f) * (10.0f + 45.0f * (1.0f - d)) +
                                        (R(0.0f, 1.0f) < 0.08f ? 30.0f : 0.0f);
                        L_.buildings.push_back(
                            BoxOn("Building_" + std::to_string(L_.buildings.size() + 1), r, 0, std::round(h)));
                    }
            }
    }

    // A point on the left footpath of a waypoint, facing the road.
    CityPoint FootpathPoint(const std::string& name, int w) const {
        const CityWaypoint& wp = L_.waypoints[w];
        const Vector3 right = wp.rotation * Vector3::right();
        Vector3 p = wp.position - right * (kFootpathInner + kFootpathWidth * 0.5f);
        p.y = std::max(wp.position.y, L_.hill.HeightAt(p.x, p.z)) + kFootpathRaise;
        return {name, p, Quaternion::LookRotation(right, Vector3::up())};
    }

    // Waypoints spread over the city, on ordinary streets.
    std::vector<int> Spread(int count, int offset) const {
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

    void Points() {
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
        L_.healthPickups.push_back({"HealthPickup_" + std::to_string(++n),
                                    {pub.center().x, 0.5f, pub.center().y}, Quaternion::identity()});

        // Beach points and bystander groups along the sand.
        const float bz = (L_.shoreZ + L_.beachTopZ) * 0.5f;
        for (int k = 0; k < 12; ++k) {
            const float x = -half_ + 40 + (L_.size - 80) * (k + 0.5f) / 12.0f;
            if (x > L_.riverMinX - 5 && x < L_.riverMaxX + 5) continue;
            const float z = bz + R(-0.25f, 0.25f) * (L_.beachTopZ - L_.shoreZ);
            L_.beachPoints.push_back({"BeachPoint_" + std::to_string(L_.beachPoints.size() + 1),
                                      {x, BeachHeight(z), z}, Quaternion::Euler(0, R(0.0f, 360.0f), 0)});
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

    float BeachHeight(float z) const {
        return -0.5f + 0.5f * Mathf::Clamp01((z - L_.shoreZ) / std::max(1.0f, L_.beachTopZ - L_.shoreZ));
    }

    void Terrain() {
        const float rx0 = L_.riverMinX, rx1 = L_.riverMaxX;
        auto split = [&](SlabKind kind, float z0, float z1, float y0, float y1) {
            L_.slabs.push_back({kind, {-half_, z0}, {rx0, z1}, y0, y1});
            L_.slabs.push_back({kind, {rx1, z0}, {half_, z1}, y0, y1});
        };
        split(SlabKind::Land, L_.beachTopZ, half_, 0, 0);
        split(SlabKind::Beach, L_.shoreZ, L_.beachTopZ, -0.5f, 0);
        const float shallowZ = L_.shoreZ - std::min(40.0f, (L_.shoreZ + half_) * 0.4f);
        L_.slabs.push_back({SlabKind::ShallowSeaFloor, {-half_, shallowZ}, {half_, L_.shoreZ}, -1.3f, -0.5f});
        L_.slabs.push_back({SlabKind::DeepSeaFloor, {-half_, -half_}, {half_, shallowZ}, -8.0f, -8.0f});
        L_.slabs.push_back({SlabKind::RiverBed, {rx0, L_.shoreZ}, {rx1, half_}, -4.0f, -4.0f});
        const Rect2 pub = BlockInner(publicI_, publicJ_, -3.0f);
        L_.slabs.push_back({SlabKind::Plaza, pub.min, pub.max, 0, 0});
        const float top = L_.waterSurfaceY;
        L_.water.push_back({"Sea", {-half_, -8.0f, -half_}, {half_, top, L_.shoreZ + 2}});
        L_.water.push_back({"River", {rx0, -4.0f, L_.shoreZ}, {rx1, top, half_}});
    }
};

}  // namespace

CityLayout CityGenerator::Generate(uint32_t seed, float size) {
    if (!(size >= kMinSize)) size = kMinSize;
    if (size > 6000.0f) size = 6000.0f;
    return Generator(seed, size).Run();
}

}  // namespace kd::content
