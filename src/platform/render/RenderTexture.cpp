#include "platform/render/RenderTexture.h"

#include <atomic>
#include <mutex>

namespace kd {
namespace {
std::atomic<uint64_t> gNextId{1};
std::mutex& DestroyedMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::vector<uint64_t>& Destroyed() {
    static auto* d = new std::vector<uint64_t>();
    return *d;
}
int ClampSize(int v) { return v < 1 ? 1 : (v > 8192 ? 8192 : v); }
}  // namespace

RenderTexture::RenderTexture(int width, int height)
    : width_(ClampSize(width)), height_(ClampSize(height)), id_(gNextId++) {}

RenderTexture::~RenderTexture() {
    std::lock_guard<std::mutex> lock(DestroyedMutex());
    Destroyed().push_back(id_);
}

std::vector<uint64_t> RenderTexture::TakeDestroyedIds() {
    std::lock_guard<std::mutex> lock(DestroyedMutex());
    std::vector<uint64_t> out;
    out.swap(Destroyed());
    return out;
}

void RenderTexture::SetSize(int width, int height) {
    width = ClampSize(width);
    height = ClampSize(height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    ++version_;
}

}  // namespace kd
