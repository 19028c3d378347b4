#include "platform/ui/CanvasGroup.h"

#include "platform/base/Mathf.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/UiChanges.h"
#include "platform/ui/UiLookup.h"

namespace kd {

void CanvasGroup::OnEnable() { UiChanges::Note(); }
void CanvasGroup::OnDisable() { UiChanges::Note(); }
void CanvasGroup::OnDestroy() { UiChanges::Note(); }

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
    // Root-first, so that a group ignoring its parents resets what came before it. Recursing up
    // the (shallow) UI branch keeps this free of allocation: the pointer test runs it every frame.
    const Transform* parent = g->transform()->parent();
    return Apply(g, parent ? Effective(parent->gameObject()) : State{});
}

}  // namespace kd
