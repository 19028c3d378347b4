// Land, beach, sea floor, river bed and the water over them.
#include "content/city/CityGeneratorStages.h"

namespace kd::content::citygen {

// Rises linearly from -0.5 at shoreZ to 0 at beachTopZ, the same slope as the Beach slab in
// Terrain, and stays at those values beyond either end. Halfway up gives -0.25. The divisor is at
// least 1, so a beach of no depth cannot divide by zero.
float Generator::BeachHeight(float z) const {
    return -0.5f + 0.5f * Mathf::Clamp01((z - L_.shoreZ) / std::max(1.0f, L_.beachTopZ - L_.shoreZ));
}

void Generator::Terrain() {
    const float rx0 = L_.riverMinX, rx1 = L_.riverMaxX;
    // Lays a slab on each side of the river, leaving the gap that RiverBed fills.
    auto split = [&](SlabKind kind, float z0, float z1, float y0, float y1) {
        L_.slabs.push_back({kind, {-half_, z0}, {rx0, z1}, y0, y1});
        L_.slabs.push_back({kind, {rx1, z0}, {half_, z1}, y0, y1});
    };
    split(SlabKind::Land, L_.beachTopZ, half_, 0, 0);
    split(SlabKind::Beach, L_.shoreZ, L_.beachTopZ, -0.5f, 0);
    // The shallows take 40% of the sea's depth in z, at most 40: 50 gives 20, 200 gives 40.
    const float shallowZ = L_.shoreZ - std::min(40.0f, (L_.shoreZ + half_) * 0.4f);
    L_.slabs.push_back({SlabKind::ShallowSeaFloor, {-half_, shallowZ}, {half_, L_.shoreZ}, -1.3f, -0.5f});
    L_.slabs.push_back({SlabKind::DeepSeaFloor, {-half_, -half_}, {half_, shallowZ}, -8.0f, -8.0f});
    L_.slabs.push_back({SlabKind::RiverBed, {rx0, L_.shoreZ}, {rx1, half_}, -4.0f, -4.0f});
    const Rect2 pub = BlockInner(publicI_, publicJ_, -3.0f);
    L_.slabs.push_back({SlabKind::Plaza, pub.min, pub.max, 0, 0});
    const float top = L_.waterSurfaceY;
    // Runs 2 past the shore line, over the foot of the sloping beach.
    L_.water.push_back({"Sea", {-half_, -8.0f, -half_}, {half_, top, L_.shoreZ + 2}});
    L_.water.push_back({"River", {rx0, -4.0f, L_.shoreZ}, {rx1, top, half_}});
}

}  // namespace kd::content::citygen
