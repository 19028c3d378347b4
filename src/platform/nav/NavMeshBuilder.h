#pragma once
// Builds the tiled navigation data from a triangle soup. Tiles are voxelised in parallel; each
// tile becomes one or more compressed tile cache layers (one per floor level), from which a
// NavMeshWorld builds its polygons and later re-carves them around obstacles.
#include "platform/nav/NavMeshBakedData.h"
#include "platform/nav/NavMeshTypes.h"

#include <cstdint>
#include <string>

namespace kd {

struct NavMeshBuildStats {
    int tiles = 0;
    int layers = 0;
    int triangles = 0;
    int threads = 0;
    double seconds = 0;       // the whole build
    double voxelSeconds = 0;  // of which on the worker threads
};

class NavMeshBuilder {
public:
    // Fills out from the input. Bad input (indices out of range, a wrong number of areas, an
    // unknown area, non-finite vertices, settings out of range) fails with a message.
    static bool Build(const NavMeshBuildInput& input, NavMeshBakedData& out, std::string* error = nullptr,
                      NavMeshBuildStats* stats = nullptr);

    // A hash of the geometry, the areas and the settings that shape the mesh; the key of a cache.
    static std::uint64_t Hash(const NavMeshBuildInput& input);

    // Checks the input without building; the message names the first problem.
    static bool Validate(const NavMeshBuildInput& input, std::string* error);
};

}  // namespace kd
