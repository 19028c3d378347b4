#pragma once
// Fades and locks a whole branch of UI. The effective values at an object multiply (alpha) and
// AND (interactable, blocksRaycasts) over every enabled group on it and its parents, up to a
// group that ignores its parents.
#include "platform/scene/Component.h"

namespace kd {

class GameObject;

class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    struct State {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // The combined state at g (g itself included).
    static State Effective(const GameObject* g);
    // The state after applying the groups on g itself to the state inherited from its parents.
    static State Apply(const GameObject* g, State inherited);

    // Counted as changes of the UI (UiChanges).
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace kd
