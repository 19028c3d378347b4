#pragma once
// The result of a navigation build: compressed tile cache layers plus the settings they were
// built with. A world is created from it; it can be written to and read from a binary blob so a
// built city need not be rebuilt on every start.
#include "platform/nav/NavMeshTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kd {

struct NavMeshBakedData {
    NavMeshBuildSettings settings;
    Vector3 origin;        // minimum corner of the tile grid
    int tilesX = 0;        // tiles along x
    int tilesZ = 0;        // tiles along z
    float boundsMaxY = 0;  // top of the input geometry
    std::uint64_t sourceHash = 0;
    // Each entry is one layer of one tile: a tile cache layer header followed by its compressed grid.
    std::vector<std::vector<std::uint8_t>> layers;

    float tileWorldSize() const { return static_cast<float>(settings.tileSize) * settings.cellSize; }

    std::vector<std::uint8_t> Serialize() const;
    // Reads a blob written by Serialize. A damaged or foreign blob fails with a message and leaves
    // out untouched.
    static bool Deserialize(const std::uint8_t* data, std::size_t size, NavMeshBakedData& out, std::string* error);
};

}  // namespace kd
