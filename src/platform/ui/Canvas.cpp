/*
 * Answers which canvas governs a nested one by walking up the transform parents on each call, with
 * no cached result. Scale is worked out at the outermost canvas, draw order at the nearest one
 * that forms its own layer. Enabled canvases also sit in a shared registry, in the order they were
 * enabled, from which the active ones are listed. Enabling, disabling and destroying each note a
 * UI change.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiChanges.h"
#include "platform/ui/UiLookup.h"

namespace kd {

namespace {
std::vector<Ref<Canvas>>& Registry() {
    static std::vector<Ref<Canvas>> r;
    return r;
}
}  // namespace

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    if (root != this) return root->scaleFactor();
    if (scaleMode == ScaleMode::ConstantPixelSize) return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
    float rw = referenceResolution.x > 0 ? referenceResolution.x : 1920.0f;
    float rh = referenceResolution.y > 0 ? referenceResolution.y : 1080.0f;
    float sx = static_cast<float>(Screen::width()) / rw;
    float sy = static_cast<float>(Screen::height()) / rh;
    switch (screenMatchMode) {
        case ScreenMatchMode::Shrink:
            return std::min(sx, sy);
        case ScreenMatchMode::Expand:
            return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight:
        default: {
            // A NaN weight counts as the even blend. The blend is done on logarithms so that
            // opposite ratios cancel: with sx = 2, sy = 0.5 and m = 0.5 the logs are 1 and -1,
            // giving a scale of 1, where a plain average would give 1.25.
            float m = std::isnan(matchWidthOrHeight) ? 0.5f : Mathf::Clamp01(matchWidthOrHeight);
            float logScale = std::log2(sx) * (1.0f - m) + std::log2(sy) * m;
            return std::exp2(logScale);
        }
    }
}

Canvas* Canvas::parentCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = ui_detail::FindCanvas(*t->gameObject())) return c;
    return nullptr;
}

bool Canvas::isRootCanvas() const { return parentCanvas() == nullptr; }

Canvas* Canvas::rootCanvas() const {
    Canvas* c = const_cast<Canvas*>(this);
    while (Canvas* p = c->parentCanvas()) c = p;
    return c;
}

int Canvas::effectiveSortingOrder() const {
    const Canvas* c = this;
    while (!c->isSortingLayer()) c = c->parentCanvas();
    return c->sortingOrder;
}

void Canvas::Awake() { RectTransform::Ensure(gameObject()); }

void Canvas::OnEnable() {
    UiChanges::Note();
    Registry().emplace_back(this);
}

void Canvas::OnDestroy() { UiChanges::Note(); }

void Canvas::OnDisable() {
    UiChanges::Note();
    auto& r = Registry();
    // Entries whose canvas is gone are dropped along with this one.
    r.erase(std::remove_if(r.begin(), r.end(), [this](const Ref<Canvas>& c) { return !c || c.get() == this; }),
            r.end());
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    std::vector<Canvas*> out;
    ActiveCanvases(out);
    return out;
}

void Canvas::ActiveCanvases(std::vector<Canvas*>& out) {
    out.clear();
    for (auto& c : Registry())
        if (c && c->isActiveAndEnabled()) out.push_back(c.get());
}

}  // namespace kd
