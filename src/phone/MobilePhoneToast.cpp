/*
 * Drives a canvas group's alpha from one running sequence: Show stores the text, stops the
 * previous sequence and starts a new one. The alpha in turn decides whether Current reports the
 * stored text, so there is no separate "visible" flag.
 */
#include "phone/MobilePhoneToast.h"

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"

namespace kd {

void MobilePhoneToast::Awake() {
    if (!cg) {
        cg = GetComponent<CanvasGroup>();
        if (!cg) cg = gameObject()->AddComponent<CanvasGroup>();
    }
    cg->alpha = 0;
}

void MobilePhoneToast::Show(const std::string& message) {
    lastMessage_ = message;
    if (label) label->text = message;
    StopSequence(running_);
    running_ = StartSequence(Run());
}

Sequence MobilePhoneToast::Run() {
    if (cg) cg->alpha = 1;
    co_await WaitRealSeconds(showTime);
    float t = 0;
    while (t < fadeTime) {
        co_await NextFrame();
        t += Time::unscaledDeltaTime();
        // With fadeTime 0.15 and t at 0.06 the alpha is 0.6; once t passes fadeTime the clamp
        // holds it at 0.
        if (cg) cg->alpha = 1 - Mathf::Clamp01(fadeTime > 0 ? t / fadeTime : 1);
    }
    if (cg) cg->alpha = 0;
}

float MobilePhoneToast::alpha() const { return cg ? cg->alpha : 0; }

std::string MobilePhoneToast::Current() const { return alpha() > 0 ? lastMessage_ : std::string(); }

}  // namespace kd
