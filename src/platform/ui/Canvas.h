#pragma once
// A screen-space overlay canvas. The root canvas covers the screen and scales its contents from
// a reference layout (1920 x 1080 by default). Canvases draw in order of sortingOrder (ties in
// creation order); a nested canvas draws with its parent unless it overrides the sorting.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace kd {

class Canvas final : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Shrink, Expand };

    int sortingOrder = 0;
    // For a nested canvas: draw as its own layer at sortingOrder instead of with its parent.
    bool overrideSorting = false;

    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1920.0f, 1080.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0 follows the width, 1 the height, 0.5 an even blend (in log space).
    float matchWidthOrHeight = 0.5f;
    // With ConstantPixelSize.
    float constantScaleFactor = 1.0f;

    // Screen pixels per canvas unit for a root canvas (nested canvases use their root's).
    float scaleFactor() const;
    bool isRootCanvas() const;
    // The outermost canvas above (or this one).
    Canvas* rootCanvas() const;
    // The order this canvas draws at: its own when it is a root or overrides, else its parent's.
    int effectiveSortingOrder() const;
    // True when this canvas draws as a layer of its own (a root, or a nested one that overrides).
    bool isSortingLayer() const { return isRootCanvas() || overrideSorting; }

    // Enabled canvases on active objects.
    static std::vector<Canvas*> ActiveCanvases();
    static void ActiveCanvases(std::vector<Canvas*>& out);  // into out, replacing what it held

    // A canvas always has a rectangle (added when missing): the screen, for a root canvas.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Canvas* parentCanvas() const;
};

}  // namespace kd
