#pragma once
// A colour texture that a camera renders into (the full-screen map) and the UI can show.
// The GL backend makes the GPU side on first use; headless it is only a size.
#include <memory>
#include <vector>

#include "platform/render/RenderFrame.h"

namespace kd {

class RenderTexture {
public:
    RenderTexture(int width, int height);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;
    static std::shared_ptr<RenderTexture> Create(int width, int height) {
        return std::make_shared<RenderTexture>(width, height);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // The GPU side is remade at the new size on the next frame.
    void SetSize(int width, int height);
    uint64_t id() const { return id_; }
    uint64_t version() const { return version_; }

    // Ids of render textures destroyed since the last call (backends free their GPU side).
    static std::vector<uint64_t> TakeDestroyedIds();

    // Backend side: the texture to draw this render texture with (0 until the GL backend makes it).
    TextureId textureId = 0;
    uint64_t uploadedVersion = 0;

private:
    int width_, height_;
    uint64_t id_;
    uint64_t version_ = 1;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

}  // namespace kd
