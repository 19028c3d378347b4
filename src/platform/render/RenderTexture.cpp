/*
 * Clamps sizes to 1..8192 and records the ids of destroyed textures for TakeDestroyedIds to hand
 * over. A resize changes only the numbers and version_.
 */
#include "platform/render/RenderTexture.h"

#include "platform/render/GpuIds.h"

namespace kd {
namespace {
// Outlives every static texture.
GpuIds& Ids() {
    static auto* ids = new GpuIds();
    return *ids;
}
int ClampSize(int v) { return v < 1 ? 1 : (v > 8192 ? 8192 : v); }
}  // namespace

RenderTexture::RenderTexture(int width, int height)
    : width_(ClampSize(width)), height_(ClampSize(height)), id_(Ids().Next()) {}

RenderTexture::~RenderTexture() { Ids().Destroyed(id_); }

std::vector<uint64_t> RenderTexture::TakeDestroyedIds() { return Ids().TakeDestroyed(); }

void RenderTexture::SetSize(int width, int height) {
    width = ClampSize(width);
    height = ClampSize(height);
    // Compared after clamping, so asking 9000 of an 8192 texture changes nothing.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    ++version_;
}

}  // namespace kd
