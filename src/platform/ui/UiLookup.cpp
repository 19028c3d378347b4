/*
 * Sorts components into UI roles by their run-time type and keeps each answer in a table keyed by
 * type. FindRect and FindCanvas go through the same table and return the first match, or null.
 */
#include "platform/ui/UiLookup.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace kd::ui_detail {

namespace {
UiKind Classify(const Component& c) {
    const std::type_info& t = typeid(c);
    if (t == typeid(kd::Transform)) return UiKind::Transform;
    if (t == typeid(kd::RectTransform)) return UiKind::Rect;
    if (t == typeid(kd::CanvasGroup)) return UiKind::Group;
    if (t == typeid(kd::Canvas)) return UiKind::Canvas;
    // Graphic is matched through its subclasses too. The roles above need the exact class, so a
    // class derived from one of them gets another role.
    if (dynamic_cast<const kd::Graphic*>(&c)) return UiKind::Graphic;
    return UiKind::Other;
}
}  // namespace

UiKind KindOf(const Component& c) {
    // One entry per class met so far (a few dozen): pointer comparisons only.
    static std::vector<std::pair<const std::type_info*, UiKind>> known;
    const std::type_info* t = &typeid(c);
    // If one class has type information at two addresses, it gets two entries with the same role.
    for (const auto& k : known)
        if (k.first == t) return k.second;
    UiKind kind = Classify(c);
    known.emplace_back(t, kind);
    return kind;
}

Graphic* AsGraphic(Component* c) { return static_cast<Graphic*>(c); }

RectTransform* FindRect(const GameObject& g) {
    for (auto& c : g.components())
        if (KindOf(*c) == UiKind::Rect) return static_cast<RectTransform*>(c.get());
    return nullptr;
}

Canvas* FindCanvas(const GameObject& g) {
    for (auto& c : g.components())
        if (KindOf(*c) == UiKind::Canvas) return static_cast<Canvas*>(c.get());
    return nullptr;
}

}  // namespace kd::ui_detail
