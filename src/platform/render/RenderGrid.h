#pragma once
// A uniform grid over the ground (x, z) of the draw items' world bounds, so that each view tests
// only the items of the cells it can see instead of every item in the city. Cells are about a
// city block. Each item sits in the cell of its centre and a cell's bounds grow to hold all of
// its items, so a cell that misses the view holds no item that meets it. The renderer fills it
// once per frame from the frame's items (a moved or switched-off renderer is simply where the
// frame says); storage is kept between frames, so a steady frame allocates nothing.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/base/Math.h"
#include "platform/render/Frustum.h"

namespace kd {

class RenderGrid {
public:
    explicit RenderGrid(float cellSize = 64.0f) : cellSize_(cellSize) {}

    // Empties every cell, keeping the storage.
    void Clear();
    void Add(uint32_t index, const Bounds& worldBounds);
    // Appends the indices of the items whose bounds meet the frustum, cell by cell.
    void Query(const Frustum& frustum, std::vector<uint32_t>& out) const;
    size_t size() const { return count_; }
    // The world bounds an item was added with.
    const Bounds& bounds(uint32_t index) const { return bounds_[index]; }

private:
    struct Cell {
        Bounds bounds;
        std::vector<uint32_t> items;
    };
    float cellSize_;
    std::unordered_map<int64_t, uint32_t> cellOf_;  // packed cell coordinates -> index in cells_
    std::vector<Cell> cells_;
    std::vector<Bounds> bounds_;  // by item index
    size_t count_ = 0;
};

}  // namespace kd
