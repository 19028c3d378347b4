#pragma once
// Hands the UI's draw list to the renderer's 2D overlay. Both use screen pixels with the origin
// at the bottom-left. Radial fills are drawn whole: the overlay has no pie shape yet.
#include <functional>
#include <string>
#include <vector>

#include "platform/render/RenderFrame.h"
#include "platform/ui/UiDrawList.h"

namespace kd {

class RenderSystem;

class UiOverlay {
public:
    // Texture id for a sprite name; 0 (plain white) for a name it does not know.
    using TextureResolver = std::function<TextureId(const std::string& name)>;

    static void Append(const UiDrawList& list, std::vector<OverlayItem>& out, const TextureResolver& resolve = {});
    // Makes the UI the render system's overlay provider "ui", rebuilt every frame.
    static void Install(RenderSystem& render, TextureResolver resolve = {});
};

}  // namespace kd
