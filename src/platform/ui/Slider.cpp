/*
 * Keeps a value inside a range and shows it by moving the anchors of the fill and handle. Pointer
 * positions become a fraction of the sliding area, then a value through SetNormalizedValue, and
 * end in Set like other value changes. Set clamps, stores, redraws and only then notifies, so
 * listeners find the slider already up to date.
 */
#include "platform/ui/Slider.h"

#include <cmath>

#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace kd {

float Slider::Clamp(float v) const {
    // NaN equals nothing, itself included, so letting it through would make Set see a change on
    // every call.
    if (std::isnan(v)) v = minValue_;
    // The limits are sorted because minValue_ may be the larger one, for instance while both are
    // being changed one after the other.
    float lo = Mathf::Min(minValue_, maxValue_);
    float hi = Mathf::Max(minValue_, maxValue_);
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers_) v = Mathf::Round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    float nv = Clamp(v);
    if (nv == value_) return;
    value_ = nv;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetMinValue(float v) {
    if (std::isnan(v) || v == minValue_) return;
    minValue_ = v;
    Set(value_, true);
    // Set redraws only when the value changes, but a new limit moves the fraction even if the
    // value stays: 0.5 in 0..1 is half way, in -1..1 three quarters.
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    if (std::isnan(v) || v == maxValue_) return;
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool on) {
    if (on == wholeNumbers_) return;
    wholeNumbers_ = on;
    Set(value_, true);
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    if (minValue_ == maxValue_) return 0.0f;
    return Mathf::InverseLerp(minValue_, maxValue_, value_);
}

void Slider::SetNormalizedValue(float t) { SetValue(Mathf::Lerp(minValue_, maxValue_, t)); }

void Slider::Awake() {
    Selectable::Awake();
    UpdateVisuals();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Slider::Start() { UpdateVisuals(); }

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    int axis = vertical ? 1 : 0;
    if (RectTransform* fill = fillRect.get()) {
        Vector2 mn = fill->anchorMin, mx = fill->anchorMax;
        // At t = 0.3 the fill spans anchors 0 to 0.3, or 0.7 to 1 when reversed. The other axis
        // keeps its anchors.
        mn[axis] = reversed ? 1.0f - t : 0.0f;
        mx[axis] = reversed ? 1.0f : t;
        fill->anchorMin = mn;
        fill->anchorMax = mx;
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 mn = handle->anchorMin, mx = handle->anchorMax;
        mn[axis] = mx[axis] = reversed ? 1.0f - t : t;
        handle->anchorMin = mn;
        handle->anchorMax = mx;
    }
}

void Slider::SetFromPointer(Vector2 p) {
    // The area the handle slides in: the handle's parent, else the fill's, else the slider.
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.get()) area = h->parentRect();
    if (!area)
        if (RectTransform* f = fillRect.get()) area = f->parentRect();
    if (!area) area = GetComponent<RectTransform>();
    if (!area) return;
    Rect r = area->GetWorldRect();
    bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    float len = vertical ? r.height : r.width;
    if (len <= 0) return;
    // For an area 200 pixels wide starting at x = 100, a pointer at 150 gives 0.25, which a
    // reversed slider reads as 0.75.
    float t = Mathf::Clamp01(vertical ? (p.y - r.y) / len : (p.x - r.x) / len);
    SetNormalizedValue(reversed ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

}  // namespace kd
