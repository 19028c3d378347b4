/*
 * Keeps a back-to-front list of hit rectangles with copies of the fields that shaped it. Refresh
 * asks Holds whether counters, screen size and copies still match, and calls Rebuild when they do
 * not. Top then searches the stored rectangles without any layout work, so Refresh has to come
 * first for a current answer.
 */
#include "platform/ui/UiRaycastTargets.h"

#include <cstring>

#include "platform/render/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiChanges.h"

namespace kd {

namespace {
// Bit for bit, so that a field that is not a number compares equal to its copy.
template <typename T>
bool Same(const T& a, const T& b) {
    // Zero and minus zero differ here, which costs at most a needless rebuild. T must have no
    // padding, as stray bytes would look like a change.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

Vector2 ScaleOf(const RectTransform& r) {
    const Vector3 s = r.transform()->localScale();
    return {s.x, s.y};
}
}  // namespace

bool UiRaycastTargets::Holds() const {
    // These checks come before the loops because the copies hold plain pointers. A destroyed
    // component moves the change count, so the function returns before following a pointer to it.
    if (version_ == 0 || uiChanges_ != UiChanges::count() || hierarchy_ != Transform::hierarchyVersion() ||
        scenes_ != SceneLookups::Generation() || screenWidth_ != Screen::width() || screenHeight_ != Screen::height())
        return false;
    for (const RectCopy& c : rects_) {
        const RectTransform& r = *c.rect;
        if (!Same(c.anchorMin, r.anchorMin) || !Same(c.anchorMax, r.anchorMax) || !Same(c.pivot, r.pivot) ||
            !Same(c.anchoredPosition, r.anchoredPosition) || !Same(c.sizeDelta, r.sizeDelta) ||
            !Same(c.scale, ScaleOf(r)))
            return false;
    }
    for (const GraphicCopy& c : graphics_)
        if (c.raycastTarget != c.graphic->raycastTarget) return false;
    for (const CanvasCopy& c : canvases_) {
        const Canvas& k = *c.canvas;
        if (c.sortingOrder != k.sortingOrder || c.overrideSorting != k.overrideSorting || c.scaleMode != k.scaleMode ||
            c.screenMatchMode != k.screenMatchMode || !Same(c.referenceResolution, k.referenceResolution) ||
            !Same(c.matchWidthOrHeight, k.matchWidthOrHeight) || !Same(c.constantScaleFactor, k.constantScaleFactor))
            return false;
    }
    for (const GroupCopy& c : groups_)
        if (c.blocksRaycasts != c.group->blocksRaycasts || c.ignoreParentGroups != c.group->ignoreParentGroups)
            return false;
    return true;
}

void UiRaycastTargets::Rebuild() {
    // The counters are read before the walk, so a change made during it leaves them behind and the
    // next Refresh rebuilds.
    uiChanges_ = UiChanges::count();
    hierarchy_ = Transform::hierarchyVersion();
    scenes_ = SceneLookups::Generation();
    screenWidth_ = Screen::width();
    screenHeight_ = Screen::height();
    UiHierarchy::GraphicsInDrawOrder(entries_, &reads_);
    targets_.clear();
    // The group state is the one carried down the hierarchy, so a group above the graphic can keep
    // it out of the list.
    for (const UiHierarchy::Entry& e : entries_)
        if (e.graphic->raycastTarget && e.ctx.group.blocksRaycasts) targets_.push_back({e.graphic, e.ctx.frame.rect});
    rects_.clear();
    for (const RectTransform* r : reads_.rects)
        rects_.push_back({r, r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition, r->sizeDelta, ScaleOf(*r)});
    graphics_.clear();
    for (const Graphic* g : reads_.graphics) graphics_.push_back({g, g->raycastTarget});
    canvases_.clear();
    for (const Canvas* c : reads_.canvases)
        canvases_.push_back({c, c->sortingOrder, c->overrideSorting, c->scaleMode, c->screenMatchMode,
                             c->referenceResolution, c->matchWidthOrHeight, c->constantScaleFactor});
    groups_.clear();
    for (const CanvasGroup* g : reads_.groups) groups_.push_back({g, g->blocksRaycasts, g->ignoreParentGroups});
    // Leaves 0 for good on the first build, which Holds takes as never built.
    ++version_;
}

bool UiRaycastTargets::Refresh() {
    if (Holds()) return false;
    Rebuild();
    return true;
}

GameObject* UiRaycastTargets::Top(Vector2 p) const {
    // The list runs back to front, so the search starts at the end and the first hit is the
    // topmost.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
        if (it->graphic->HitTest(p, it->rect)) return it->graphic->gameObject();
    return nullptr;
}

}  // namespace kd
