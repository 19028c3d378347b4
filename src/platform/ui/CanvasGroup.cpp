#include "platform/ui/CanvasGroup.h"

#include <vector>

#include "platform/base/Mathf.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/UiLookup.h"

namespace kd {

CanvasGroup::State CanvasGroup::Apply(const GameObject* g, State s) {
    if (!g) return s;
    for (auto& c : g->components()) {
        if (ui_detail::KindOf(*c) != ui_detail::UiKind::Group) continue;
        auto* group = static_cast<CanvasGroup*>(c.get());
        if (!group->isActiveAndEnabled()) continue;
        if (group->ignoreParentGroups) s = State{};
        s.alpha *= Mathf::Clamp01(group->alpha);
        s.interactable = s.interactable && group->interactable;
        s.blocksRaycasts = s.blocksRaycasts && group->blocksRaycasts;
    }
    return s;
}

CanvasGroup::State CanvasGroup::Effective(const GameObject* g) {
    if (!g) return {};
    // Walk root-first so that a group ignoring its parents resets what came before it.
    std::vector<const GameObject*> chain;
    for (const Transform* t = g->transform(); t; t = t->parent()) chain.push_back(t->gameObject());
    State s;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s = Apply(*it, s);
    return s;
}

}  // namespace kd
