#pragma once
// What the UI asks the renderer to draw this frame: plain quads and text runs in screen pixels
// (bottom-left origin, y up), back to front.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Math.h"

namespace kd {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Same names and order as the renderer's text anchors (TextAnchor).
enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

struct UiDrawCommand {
    enum class Kind { Quad, Text };
    Kind kind = Kind::Quad;
    // Quads: the visible part (already cut for horizontal and vertical fills). Text: the box.
    Rect rect;
    Color color = Color::white();  // canvas-group alpha included
    int sortingOrder = 0;          // of the canvas layer it belongs to
    uint64_t sourceId = 0;         // instance id of the graphic's object

    // Quads.
    std::string texture;  // empty for a plain colour
    Rect uv{0, 0, 1, 1};  // texture coordinates matching rect
    Rect fullRect;        // the whole element before any fill cut
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // For Radial360 the renderer draws a pie of fillAmount turns inside rect, starting at
    // fillOrigin (0 bottom, 1 right, 2 top, 3 left) and turning clockwise when asked.
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool fillClockwise = true;

    // Text runs.
    std::string text;    // rich-text tags kept when richText
    float fontSize = 0;  // screen pixels
    TextAlign alignment = TextAlign::UpperLeft;
    bool richText = true;
};

struct UiDrawList {
    std::vector<UiDrawCommand> commands;
    void Clear() { commands.clear(); }
};

// Walks the active canvases in sorting order and their graphics in hierarchy order.
UiDrawList BuildUiDrawList();

}  // namespace kd
