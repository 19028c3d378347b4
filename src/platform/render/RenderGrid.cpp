/*
 * Sorts item bounds into cells under a packed 64-bit key and answers a query in two tests, first
 * the cell's merged bounds, then the item's own. Add only appends, so refilling without Clear
 * would report items twice.
 */
#include "platform/render/RenderGrid.h"

#include <cmath>

namespace kd {

void RenderGrid::Clear() {
    for (Cell& c : cells_) c.items.clear();
    count_ = 0;
}

void RenderGrid::Add(uint32_t index, const Bounds& b) {
    // Far-off or broken bounds still land in a cell: the coordinates are clamped.
    auto coord = [this](float v) {
        float c = std::floor(v / cellSize_);
        // Negated so that NaN, which fails the comparison, becomes -1e6 too.
        if (!(c > -1e6f)) c = -1e6f;
        if (c > 1e6f) c = 1e6f;
        return static_cast<int64_t>(c);
    };
    // The mask keeps a negative z from sign-extending over x's half.
    const int64_t key = (coord(b.center.x) << 32) ^ (coord(b.center.z) & 0xffffffff);
    auto [it, added] = cellOf_.try_emplace(key, static_cast<uint32_t>(cells_.size()));
    if (added) cells_.emplace_back();
    Cell& cell = cells_[it->second];
    // An emptied cell still has its old bounds, so the first item replaces them.
    if (cell.items.empty())
        cell.bounds = b;
    else
        cell.bounds.Encapsulate(b);
    cell.items.push_back(index);
    if (bounds_.size() <= index) bounds_.resize(static_cast<size_t>(index) + 1);
    bounds_[index] = b;
    ++count_;
}

void RenderGrid::Query(const Frustum& frustum, std::vector<uint32_t>& out) const {
    for (const Cell& c : cells_) {
        if (c.items.empty() || !frustum.Intersects(c.bounds)) continue;
        for (uint32_t i : c.items)
            if (frustum.Intersects(bounds_[i])) out.push_back(i);
    }
}

}  // namespace kd
