/*
 * Finds a UI object through the shared draw-order walk and gives the centre of an object's
 * rectangle.
 */
#include "platform/ui/UiQuery.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiHierarchy.h"

namespace kd {

GameObject* UiQuery::FindActiveByName(const std::string& name) {
    GameObject* found = nullptr;
    UiHierarchy::ForEachObjectInDrawOrder([&](GameObject& g) {
        // Each match replaces the one before, so the walk must run to its end to leave the
        // topmost.
        if (g.name() == name && g.GetComponent<RectTransform>()) found = &g;
    });
    return found;
}

std::optional<Vector2> UiQuery::ScreenCenterOf(const GameObject* g) {
    if (!g) return std::nullopt;
    auto* rt = g->GetComponent<RectTransform>();
    if (!rt) return std::nullopt;
    return rt->GetWorldRect().center();
}

}  // namespace kd
