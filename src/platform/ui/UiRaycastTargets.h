#pragma once
// The UI's raycast targets in draw order, kept between pointer events: the walk over the canvases
// runs again only when the UI changed since it last ran. A change is a rectangle, graphic, canvas
// or canvas group switched on, off, added or destroyed (UiChanges), a transform moved to another
// parent or sibling place, a scene loaded or unloaded, the screen resized, or a field the walk
// read written since (rectangle layout and local scale, raycastTarget, canvas sorting and
// scaling, canvas groups' blocksRaycasts and ignoreParentGroups): those are kept as copied and
// compared, one flat pass over what the walk met.
#include <cstdint>
#include <vector>

#include "platform/base/Math.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiHierarchy.h"

namespace kd {

class CanvasGroup;
class GameObject;
class Graphic;
class RectTransform;

class UiRaycastTargets {
public:
    // Brings the list up to date; true when it was made again.
    bool Refresh();
    // The topmost target at a screen point, or nullptr (as of the last Refresh).
    GameObject* Top(Vector2 screenPoint) const;
    // Moves on each time the list is made again (0 before the first time).
    std::uint64_t version() const { return version_; }
    int targetCount() const { return static_cast<int>(targets_.size()); }

private:
    struct Target {
        const Graphic* graphic;
        Rect rect;
    };
    struct RectCopy {
        const RectTransform* rect;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Vector2 scale;  // the transform's local x and y scale
    };
    struct GraphicCopy {
        const Graphic* graphic;
        bool raycastTarget;
    };
    struct CanvasCopy {
        const Canvas* canvas;
        int sortingOrder;
        bool overrideSorting;
        Canvas::ScaleMode scaleMode;
        Canvas::ScreenMatchMode screenMatchMode;
        Vector2 referenceResolution;
        float matchWidthOrHeight, constantScaleFactor;
    };
    struct GroupCopy {
        const CanvasGroup* group;
        bool blocksRaycasts, ignoreParentGroups;
    };
    bool Holds() const;
    void Rebuild();

    std::vector<Target> targets_;
    std::vector<UiHierarchy::Entry> entries_;
    UiHierarchy::Reads reads_;
    std::vector<RectCopy> rects_;
    std::vector<GraphicCopy> graphics_;
    std::vector<CanvasCopy> canvases_;
    std::vector<GroupCopy> groups_;
    std::uint64_t version_ = 0;
    std::uint64_t uiChanges_ = 0, hierarchy_ = 0, scenes_ = 0;
    int screenWidth_ = -1, screenHeight_ = -1;
};

}  // namespace kd
