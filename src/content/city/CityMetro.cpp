// The metro: its two lines over the city and their stations.
#include "content/city/CityGeneratorStages.h"
#include "platform/spline/Spline.h"

namespace kd::content::citygen {

// Lays both loops over the street lines in xs_ and zs_, then places three stations on each and
// records their zones as no-cheat areas and in reserved_. The width of the first column stands for
// the whole grid when corner radius, platform length and stairs are sized.
void Generator::Metro() {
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
            // The middle of a quarter circle lies 1 - 1/sqrt(2), about 0.29, of the radius in from
            // the corner on each axis. With cr = 25 that is 7.25 m.
            const Vector2 m = c + (out - in) * (cr * 0.29f);
            cp.push_back({m.x, h, m.y});
            cp.push_back({c.x + out.x * cr, h, c.y + out.y * cr});
        };
        // Adds the quarter points of a side. Its ends are left out because the rounded corners
        // replace them.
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
        struct S {
            Vector2 p;
            Vector2 dir;
            Vector2 out;
        };
        const int im = (i0 + i1) / 2, jm = (j0 + j1) / 2;
        // Halfway between two cross streets, so the station stays clear of the junction: i0 = 0
        // and i1 = 5 give the middle of columns 2 and 3.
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
            // The platform is 5.3 m wide and centred 4.85 m outside the track, so it spans 2.2 to
            // 7.5 m from the track's centre. Its box is 0.5 m thick with the top at h.
            const Vector2 pc = s.p + s.out * 4.85f;
            const Vector2 along = {std::abs(s.dir.x), std::abs(s.dir.y)};
            const Vector2 across = {std::abs(s.out.x), std::abs(s.out.y)};
            const Vector2 sz2 = along * platLen + across * 5.3f;
            st.platform = {st.name + "_Platform", {pc.x, h - 0.25f, pc.y}, {sz2.x, 0.5f, sz2.y}};
            // Stairs leave the platform's far end and come down beside the footpath.
            const float run = std::min(h * 1.5f, cell * 0.5f - platLen * 0.5f - 16.0f);
            const Vector2 topP = s.p + s.out * 6.5f + s.dir * (platLen * 0.5f);
            // The lower bound wins over the room left in the block, so the stairs run at least
            // 1.05 m for each metre they climb. With h = 16 and cell = 100, run is 16.5 and
            // becomes 16.8.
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
    // TrainA takes the south-west part of the grid and TrainB the north-east. With nx_ = 8 they
    // cover columns 0 to 5 and 3 to 8; where they cross, the different heights keep the tracks
    // apart.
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

}  // namespace kd::content::citygen
