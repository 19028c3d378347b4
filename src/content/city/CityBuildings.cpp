// Blocks, plots and buildings: the lots kept for the game's places and the buildings that fill
// the rest.
#include "content/city/CityGeneratorStages.h"

namespace kd::content::citygen {

// Corner plot of a block: 0 south-west, 1 south-east, 2 north-west, 3 north-east.
Rect2 Generator::CornerPlot(int i, int j, int corner, float w, float d) const {
    const Rect2 in = BlockInner(i, j, -1.5f);
    // Bit 0 of corner picks east and bit 1 picks north, so 2 (binary 10) is west and north. The
    // plot sits flush in that corner and is not cut to the block if w or d is larger.
    const bool east = corner & 1, north = corner & 2;
    Vector2 mn{east ? in.max.x - w : in.min.x, north ? in.max.y - d : in.min.y};
    return {mn, mn + Vector2{w, d}};
}

// Tells whether a rectangle keeps 2 units from every reserved area and stays clear of all roads.
// It isn't const because it fills the cache of road bounds on the way.
bool Generator::Free(const Rect2& r) {
    for (const Rect2& o : reserved_)
        if (r.Overlaps(o, 2)) return false;
    // The cache is rebuilt only when the number of roads differs, so the shapes of the roads must
    // be settled before the first call. Each road needs at least one point.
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
    // 4.5 to the outer edge of the footpath plus 1 gives 5.5 from the road's centre line. The
    // bounding box rules out distant roads cheaply before the sampled distance is taken.
    const float clear = kFootpathOuter + 1.0f;
    for (size_t i = 0; i < L_.roads.size(); ++i) {
        if (!r.Overlaps(roadBounds_[i], clear)) continue;
        if (PolylineRectDistance(L_.roads[i].points, r) < clear) return false;
    }
    return true;
}

// The first free corner plot, searched outward from a block.
Rect2 Generator::FindPlot(int i0, int j0, float w, float d, int skipI) {
    // Ring 0 is the starting block, ring 1 the blocks around it, and so on. The largest possible
    // ring is one less than the longer side of the grid, so the whole grid is covered.
    for (int ring = 0; ring <= std::max(nx_, nz_); ++ring)
        for (int i = 0; i < nx_; ++i)
            for (int j = 0; j < nz_; ++j) {
                if (std::max(std::abs(i - i0), std::abs(j - j0)) != ring || i == skipI) continue;
                if (i == publicI_ && j == publicJ_) continue;
                for (int c = 0; c < 4; ++c) {
                    const Rect2 p = CornerPlot(i, j, c, w, d);
                    if (Free(p)) {
                        // Reserved at once, so the next search can't hand out the same ground.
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

// Boxes are stored as centre and full size, so y0 is the underside: y0 = 0 and h = 10 put the
// centre at 5. The rectangle's y is the world's z.
CityBox Generator::BoxOn(const std::string& name, const Rect2& r, float y0, float h) {
    const Vector2 c = r.center(), s = r.size();
    return {name, {c.x, y0 + h * 0.5f, c.y}, {s.x, h, s.y}};
}

// Order matters here: each place takes the first free plot and reserves it, so earlier ones get
// the better choice, and Buildings later fills only what is left.
void Generator::Plots() {
    const float cell = std::min(xs_[1] - xs_[0], zs_[1] - zs_[0]);
    // A cell of 150 gives (150 - 16) * 0.42 = 56.28, which is capped at 30; the cap applies to
    // cells of about 87.5 and up.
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
        // The building takes the northern half of the plot and the zone the southern half. On a
        // plot 30 deep, the centres lie 7.5 either side of the middle and each is 15 deep.
        L_.weaponShop = {"WeaponShop", {c.x, 3.0f, c.y + s.y * 0.25f}, {s.x, 6.0f, s.y * 0.5f}};
        L_.weaponShopZone = {"WeaponShopZone", {c.x, 1.5f, c.y - s.y * 0.25f}, {s.x, 3.0f, s.y * 0.5f}};
    }
    const Rect2 police = FindPlot(std::min(nx_ - 1, publicI_ + 2), std::max(0, publicJ_ - 1), ps, ps, riverCol_);
    L_.policeStation = BoxOn("PoliceStation", police, 0, 10.0f);
    {
        CityBox nc = BoxOn("PoliceStation_NoCheat", police, 0, 14.0f);
        // The centre stays put, so 16 more in x and z adds 8 on each side of the station.
        nc.size = nc.size + Vector3{16, 0, 16};
        L_.noCheatAreas.push_back(nc);
    }
    // South-west, north-east and north-west corners of the grid; the search for the first extra
    // lot below starts from the fourth.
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
        // Only x is read from both ends, with z taken from the first, so the market road must run
        // straight along x. Min and max make its direction irrelevant, and 16 is kept free at each
        // end.
        const float x0 = std::min(a.x, b.x) + 16, x1 = std::max(a.x, b.x) - 16;
        for (int side = -1; side <= 1; side += 2) {
            for (float x = x0; x <= x1; x += 9.0f) {
                // Stalls are 3 deep, so their near edge is 6 from the road's centre line, beyond
                // the footpath's outer edge at 4.5.
                const float z = a.z + side * 7.5f;
                // Not under a metro station or on another plot.
                const Rect2 footprint{{x - 2, z - 1.5f}, {x + 2, z + 1.5f}};
                bool clear = true;
                for (const Rect2& o : reserved_) clear = clear && !footprint.Overlaps(o, 1);
                if (!clear) continue;
                L_.marketStalls.push_back(
                    {"Stall_" + std::to_string(L_.marketStalls.size() + 1), {x, 1.4f, z}, {4.0f, 2.8f, 3.0f}});
            }
            // Reserved only after this side's stalls are placed; done earlier, the strip would
            // reject every one of them.
            reserved_.push_back({{x0 - 3, a.z + side * 7.5f - 3}, {x1 + 3, a.z + side * 7.5f + 3}});
        }
    }
}

void Generator::Buildings() {
    const Vector2 mid{(cityMinX_ + cityMaxX_) * 0.5f, (cityMinZ_ + cityMaxZ_) * 0.5f};
    const float maxD = Vector2{cityMaxX_ - mid.x, cityMaxZ_ - mid.y}.magnitude();
    for (int i = 0; i < nx_; ++i)
        for (int j = 0; j < nz_; ++j) {
            const Rect2 in = BlockInner(i, j, 0);
            const Vector2 sz = in.size();
            // Lots are about 26 wide: a block side of 134 gives 5 lots of 26.8. Sides shorter than
            // 26 still get one lot.
            const int cx = std::max(1, static_cast<int>(sz.x / 26.0f));
            const int cz = std::max(1, static_cast<int>(sz.y / 26.0f));
            const float lx = sz.x / cx, lz = sz.y / cz;
            for (int a = 0; a < cx; ++a)
                for (int b = 0; b < cz; ++b) {
                    // The block's edge only: courtyards stay open.
                    if (a > 0 && a < cx - 1 && b > 0 && b < cz - 1) continue;
                    // Half of each amount comes off each side, leaving 1 to 3 free there. The
                    // draws come before the Free test, so a rejected lot uses them up too; moving
                    // them would change every later building for the same seed.
                    const float shrinkX = R(2.0f, 6.0f), shrinkZ = R(2.0f, 6.0f);
                    Rect2 r{{in.min.x + a * lx + shrinkX * 0.5f, in.min.y + b * lz + shrinkZ * 0.5f},
                            {in.min.x + (a + 1) * lx - shrinkX * 0.5f, in.min.y + (b + 1) * lz - shrinkZ * 0.5f}};
                    if (!Free(r)) continue;
                    const float d = (r.center() - mid).magnitude() / std::max(1.0f, maxD);
                    // Heights fall away from the centre, where d is 0: up to 61 there and up to 16
                    // at d = 1. About one building in twelve gets 30 more.
                    const float h =
                        6.0f + R(0.0f, 1.0f) * (10.0f + 45.0f * (1.0f - d)) + (R(0.0f, 1.0f) < 0.08f ? 30.0f : 0.0f);
                    L_.buildings.push_back(
                        BoxOn("Building_" + std::to_string(L_.buildings.size() + 1), r, 0, std::round(h)));
                }
        }
}

}  // namespace kd::content::citygen
