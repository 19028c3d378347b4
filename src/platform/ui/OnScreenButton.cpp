/*
 * Merges several pointers into one held button: the button sink is told only when the set of
 * pointer ids stops being empty or becomes empty again.
 */
#include "platform/ui/OnScreenButton.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"

namespace kd {

namespace {
void Send(const std::string& name, bool held) {
    if (EventSystem* events = EventSystem::Current()) events->SendVirtualButton(name, held);
}
}  // namespace

void OnScreenButton::OnDisable() {
    if (pointers_.empty()) return;
    pointers_.clear();
    Send(buttonName, false);
}

void OnScreenButton::OnPointerDown(PointerEventData& e) {
    if (!CanvasGroup::Effective(gameObject()).interactable) return;
    bool first = pointers_.empty();
    pointers_.insert(e.pointerId);
    if (first) Send(buttonName, true);
}

void OnScreenButton::OnPointerUp(PointerEventData& e) {
    // erase returns 0 for an id whose press was not accepted, so its release sends nothing.
    if (pointers_.erase(e.pointerId) && pointers_.empty()) Send(buttonName, false);
}

}  // namespace kd
