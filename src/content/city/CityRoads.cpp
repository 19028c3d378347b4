// The roads of the city: the grid and its junctions, the districts, the mountain road, road
// heights and bridges, the waypoints of the road graph and the footpaths.
#include "content/city/CityGeneratorStages.h"

namespace kd::content::citygen {

// Returns the index by which roads and nodeAt_ refer to the node. The node starts without roads;
// AddRoad fills in that list.
int Generator::AddNode(Vector3 p) {
    L_.nodes.push_back({p, {}});
    return static_cast<int>(L_.nodes.size()) - 1;
}

// Adds a road and enters its id at both end nodes, which Heights and Waypoints rely on to find
// what meets at a junction. Points given by the caller must run from a to b, since Direction and
// Waypoints read the ends in that order. With no points the road is a straight line between the
// nodes.
int Generator::AddRoad(int a, int b, RoadKind kind, std::vector<Vector3> pts) {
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

// True only when the span reaches over the whole channel; ending inside it or exactly on a bank
// does not count. The order of the arguments does not matter.
bool Generator::CrossesRiver(float xa, float xb) const {
    const float lo = std::min(xa, xb), hi = std::max(xa, xb);
    return lo < L_.riverMinX && hi > L_.riverMaxX;
}

// Builds the street network in an order that matters: full grid first, then removals, then
// diagonals, and the market street last. marketRoad_ is a road index, and RemoveRoad shifts the
// indices behind the road it erases, so the market must be picked after the removals.
void Generator::Grid() {
    nodeAt_.assign(nx_ + 1, std::vector<int>(nz_ + 1, -1));
    for (int i = 0; i <= nx_; ++i)
        for (int j = 0; j <= nz_; ++j) nodeAt_[i][j] = AddNode({xs_[i], 0, zs_[j]});
    // The public square: a block near the middle, away from the river.
    publicI_ = riverCol_ > 0 ? riverCol_ - 1 : riverCol_ + 1;
    // The square's block spans rows publicJ_ and publicJ_ + 1. Its column is the one beside the
    // river column: riverCol_ = 3 gives 2, and riverCol_ = 0 gives 1.
    publicJ_ = nz_ / 2;
    // The middle bridge: one inner row keeps its river crossing.
    const int bridgeRow = std::max(1, nz_ / 2 + (nz_ > 3 ? 1 : 0));
    // Curved streets: a few inner edges bow out.
    auto curved = [&](int i, int j, bool alongX) {
        // The choice depends on position and seed alone and draws no random number; roughly one
        // edge in nine bends here and one in ten below. A large seed turns negative in the cast,
        // but a remainder of 0 still means divisible. Outer rows and columns are excluded, so the
        // ring stays straight.
        if (alongX) return (j > 0 && j < nz_ && (i * 7 + j * 3 + static_cast<int>(L_.seed)) % 9 == 0);
        return (i > 0 && i < nx_ && (i * 5 + j * 11 + static_cast<int>(L_.seed)) % 10 == 0);
    };
    // Streets along x.
    for (int j = 0; j <= nz_; ++j) {
        const bool ring = j == 0 || j == nz_;
        for (int i = 0; i < nx_; ++i) {
            const int a = nodeAt_[i][j], b = nodeAt_[i + 1][j];
            // Edges over the river become bridges on the two ring rows and on bridgeRow. On other
            // rows the edge gets no road, so the streets on both banks end at the river.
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
        // Keeps the streets on both river banks, and those up to one column away from publicI_,
        // which include both sides of the square.
        if (i == riverCol_ || i == riverCol_ + 1 || std::abs(i - publicI_) <= 1) continue;
        RemoveRoad(nodeAt_[i][j], nodeAt_[i][j + 1]);
    }
    // Diagonals across blocks away from the river and the square.
    for (int n = 0; n < 2 + nx_ * nz_ / 16; ++n) {
        const int i = RI(0, nx_), j = RI(0, nz_);
        if (i == riverCol_ || i == publicI_ || (i == publicI_ + 1 && j == publicJ_)) continue;
        // Leaves the ring of blocks around the square free of diagonals too.
        if (std::abs(i - publicI_) <= 1 && std::abs(j - publicJ_) <= 1) continue;
        bool taken = false;
        for (auto& d : diagonalBlocks_) taken |= d.first == i && d.second == j;
        if (taken) continue;
        diagonalBlocks_.push_back({i, j});
        // Alternating the slant makes diagonals end only at nodes whose i + j is even. Block (2,
        // 2) runs from node (2, 2) to (3, 3), and block (3, 2) from (4, 2) to the same (3, 3), so
        // diagonals of neighbouring blocks meet at a shared corner.
        if ((i + j) % 2 == 0)
            AddRoad(nodeAt_[i][j], nodeAt_[i + 1][j + 1], RoadKind::Diagonal);
        else
            AddRoad(nodeAt_[i + 1][j], nodeAt_[i][j + 1], RoadKind::Diagonal);
    }
    // The market street of the food court: an inner street along x south of the square.
    for (size_t r = 0; r < L_.roads.size(); ++r) {
        const CityRoad& road = L_.roads[r];
        const Vector3 a = L_.nodes[road.from].position, b = L_.nodes[road.to].position;
        // Looks on the line of the square's south side for a plain street that starts east of the
        // square's west edge. Streets along x were added from west to east, so the first hit is
        // the nearest one.
        if (road.kind == RoadKind::Street && std::abs(a.z - b.z) < 0.1f && std::abs(a.z - zs_[publicJ_]) < 0.1f &&
            std::min(a.x, b.x) > xs_[publicI_] + 1) {
            marketRoad_ = static_cast<int>(r);
            break;
        }
    }
    // If that line has no such street, the first plain street anywhere serves. marketRoad_ stays
    // -1 when there is none, and Districts then leaves out the food court.
    if (marketRoad_ < 0) {
        for (size_t r = 0; r < L_.roads.size(); ++r)
            if (L_.roads[r].kind == RoadKind::Street) {
                marketRoad_ = static_cast<int>(r);
                break;
            }
    }
    if (marketRoad_ >= 0) L_.roads[marketRoad_].kind = RoadKind::Market;
}

// Returns a 13-point curve from a to b that swings 8 to 13 percent of its length to one side,
// chosen at random.
std::vector<Vector3> Generator::Bow(int a, int b) {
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

// Removes the plain street between two nodes, given in either order. It does nothing if there is
// no such road or the road is of another kind, so curves, bridges and the ring survive.
void Generator::RemoveRoad(int a, int b) {
    for (size_t r = 0; r < L_.roads.size(); ++r) {
        CityRoad& road = L_.roads[r];
        if (!((road.from == a && road.to == b) || (road.from == b && road.to == a))) continue;
        if (road.kind != RoadKind::Street) return;
        // Keep every junction at least a T.
        if (L_.nodes[a].roads.size() <= 3 || L_.nodes[b].roads.size() <= 3) return;
        L_.roads.erase(L_.roads.begin() + static_cast<long>(r));
        // Erasing moves later roads down by one, so the ids held by nodes must follow: after road
        // 7 goes, id 8 becomes 7. Road ids kept elsewhere are not adjusted, so call this before
        // any are stored.
        for (CityNode& n : L_.nodes) {
            n.roads.erase(std::remove(n.roads.begin(), n.roads.end(), static_cast<int>(r)), n.roads.end());
            for (int& id : n.roads)
                if (id > static_cast<int>(r)) --id;
        }
        return;
    }
}

// Names the district boxes and sizes the hill. It needs marketRoad_ from Grid and must run before
// MountainRoad, which looks up the "Mountain" zone and the hill's radius and then sets the hill's
// centre.
void Generator::Districts() {
    const float S = L_.size;
    auto box = [](const std::string& name, Vector2 mn, Vector2 mx, float y0, float y1) {
        return CityBox{
            name, {(mn.x + mx.x) * 0.5f, (y0 + y1) * 0.5f, (mn.y + mx.y) * 0.5f}, {mx.x - mn.x, y1 - y0, mx.y - mn.y}};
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
    // The sea lies south, so the zone reaches 5 percent of the city size out into the water: 50 m
    // for a size of 1000.
    L_.zones.push_back(box("Beach", {-half_, L_.shoreZ - 0.05f * S}, {half_, L_.beachTopZ}, -10, 40));
    // Starts 25 m east of the outer street, 5 m beyond the margin of the "City" zone, so the two
    // do not overlap.
    const float mx0 = cityMaxX_ + 25;
    L_.zones.push_back(box("Mountain", {mx0, L_.beachTopZ}, {half_, half_}, -5, 150));
    // The hill.
    const float w = half_ - mx0;
    // At 0.48 of the district's width, a hill centred in it stays inside. With w = 200 and enough
    // depth to the north, the radius is 96 m and the height 28.8 m.
    L_.hill.radius = std::min(w * 0.48f, (half_ - L_.beachTopZ) * 0.3f);
    L_.hill.height = std::min(45.0f, L_.hill.radius * 0.3f);
}

// The part of block (i, j) inside the setback, narrowed by extra on each side; a negative extra
// widens it. The indices name the block's south-west node, so i must be below nx_ and j below nz_.
Rect2 Generator::BlockInner(int i, int j, float extra) const {
    return {{xs_[i] + kSetback + extra, zs_[j] + kSetback + extra},
            {xs_[i + 1] - kSetback - extra, zs_[j + 1] - kSetback - extra}};
}

// The mountain road: from the east side of the ring straight to the hill, then winding up
// to a dead end at the top.
void Generator::MountainRoad() {
    // Districts must have run, as the zone pointer is used directly. The local R is the hill's
    // radius and hides the random R() used elsewhere.
    const CityBox* m = L_.FindZone("Mountain");
    const float R = L_.hill.radius;
    // The ring node on the east side nearest the middle of the district.
    int j = nz_ / 2;
    const float cz = zs_[j];
    const float cx = m->center.x;
    // The centre lies on the line of a cross street, so the approach can run straight east. Hill
    // heights depend on it, so Heights has to come after this.
    L_.hill.center = {cx, cz};
    std::vector<Vector3> pts;
    const Vector3 start = L_.nodes[nodeAt_[nx_][j]].position;
    pts.push_back(start);
    // The spiral starts at this x, which lets the straight approach join it without a jump.
    const float footX = cx - 0.95f * R;
    for (float x = start.x + 20; x < footX; x += 20) pts.push_back({x, 0, cz});
    const int steps = 96;
    for (int k = 0; k <= steps; ++k) {
        // One and a half turns while the radius shrinks from 0.95 R to 0.15 R. For R = 96 it goes
        // from 91.2 m to 14.4 m and ends east of the centre.
        const float phi = 3.0f * Mathf::PI * k / steps;
        const float r = R * (0.95f - 0.8f * phi / (3.0f * Mathf::PI));
        pts.push_back({cx - r * std::cos(phi), 0, cz + r * std::sin(phi)});
    }
    const int top = AddNode(pts.back());
    AddRoad(nodeAt_[nx_][j], top, RoadKind::Mountain, pts);
}

// Road heights: the hill under the mountain road, the bridge decks over the river.
void Generator::Heights() {
    // Needs the finished road list and the hill's centre, and must run before Waypoints and
    // Footpaths, which sample the points and read clearance_ set here.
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
                // The deck is level over the channel plus 3 m on each bank, then eases down. With
                // flatHalf = 18 and 80 m from river centre to junction, rampEnd is 68, and at dx =
                // 43 the road is at half the deck height. The divisor below is held at 1 or more
                // for banks too short for a ramp.
                const float rampEnd = sideLen - 12.0f;
                float h = deck;
                if (dx > flatHalf)
                    h = deck * (1.0f - Mathf::SmoothStep(0, 1, (dx - flatHalf) / std::max(1.0f, rampEnd - flatHalf)));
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
                    // Keeps gaps under 25 m, because a longer straight segment could cut through
                    // the hill between its ends. A 70 m segment gets 2 extra points, about 23 m
                    // apart; one under 25 m gets none.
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
            // A dead end has no other road to keep clear of, so less room is enough.
            clearance_[n] = 3.0f;
            continue;
        }
        for (size_t a = 0; a < node.roads.size(); ++a)
            for (size_t b = a + 1; b < node.roads.size(); ++b) {
                const Vector3 da = Direction(node.roads[a], static_cast<int>(n));
                const Vector3 db = Direction(node.roads[b], static_cast<int>(n));
                const float c = Mathf::Clamp(Vector3::Dot(da, db), -1.0f, 1.0f);
                // The sharper the angle between two roads, the further their footpaths overlap: at
                // a right angle need is kFootpathOuter + 1, at 45 degrees about 2.4 times
                // kFootpathOuter plus 1. The floor of 0.05 avoids dividing by zero for roads in
                // line. The widest pair decides, within 6 to 16 m.
                const float s = std::sqrt(std::max(0.05f, 1 - c * c));
                const float need = (kFootpathOuter + kFootpathOuter * std::abs(c)) / s + 1.0f;
                clearance_[n] = std::max(clearance_[n], std::min(need, 16.0f));
            }
    }
}

// Flat direction of a road leaving a node.
Vector3 Generator::Direction(int road, int node) const {
    const CityRoad& r = L_.roads[road];
    // Uses only the segment next to the node, so a curved road counts by how it leaves the
    // junction. The road needs at least two points.
    if (r.from == node) return Flat(r.points[1] - r.points[0]).normalized();
    const size_t n = r.points.size();
    return Flat(r.points[n - 2] - r.points[n - 1]).normalized();
}

// Turns each road into two one-way chains along its centre line, then links chain ends through the
// junctions. The links come in a second pass because they need the first waypoint of chains that
// may belong to later roads.
void Generator::Waypoints() {
    // chains[road][0] runs from -> to, chains[road][1] to -> from.
    std::vector<std::array<std::vector<int>, 2>> chains(L_.roads.size());
    for (size_t r = 0; r < L_.roads.size(); ++r) {
        const CityRoad& road = L_.roads[r];
        const float len = Length(road.points);
        const float s0 = clearance_[road.from], s1 = len - clearance_[road.to];
        // Rounding up keeps the gaps at or below kWaypointSpacing: a stretch of 2.5 spacings gets
        // 4 waypoints. At least two keeps count - 1 above zero.
        const int count = std::max(2, static_cast<int>(std::ceil((s1 - s0) / kWaypointSpacing)) + 1);
        for (int dir = 0; dir < 2; ++dir) {
            for (int k = 0; k < count; ++k) {
                const float f = k / float(count - 1);
                // The second chain walks the same stretch from the far end, and its tangent is
                // turned round so that waypoints face their direction of travel.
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
                    // Waypoints of a chain are appended one after another, so the one before is
                    // always id - 1.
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
                // Picks the chain that leaves this node. Only next is linked; previous stays -1 at
                // a chain's start, which Spread uses to skip waypoints at junctions.
                const int odir = L_.roads[other].from == node ? 0 : 1;
                L_.waypoints[last].next.push_back(chains[other][odir].front());
            }
        }
    }
}

void Generator::Footpaths() {
    for (size_t r = 0; r < L_.roads.size(); ++r) {
        const CityRoad& road = L_.roads[r];
        const float len = Length(road.points);
        // Footpaths reach 1 m closer to the junction than the waypoints. With clearances of 6 on a
        // 100 m road they run from 5 to 95 m.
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
                // The tangent turned a quarter to the right: heading north (0, 0, 1) gives east
                // (1, 0, 0). side = -1 then puts the strip on the left.
                const Vector3 right = Vector3{t.z, 0, -t.x}.normalized();
                Vector3 q = p + right * (side * (kFootpathInner + kFootpathWidth * 0.5f));
                // Takes the higher of road and hill at the strip's own position, so the uphill
                // side is not buried and a path on a bridge keeps the deck's height.
                q.y = std::max(p.y, L_.hill.HeightAt(q.x, q.z)) + kFootpathRaise;
                f.points.push_back(q);
            }
            L_.footpaths.push_back(std::move(f));
        }
    }
}

}  // namespace kd::content::citygen
