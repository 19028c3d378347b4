#pragma once
// One short message line on the phone at a time: shown at full strength for 1.2 s, then faded
// out over 0.15 s, on real time so it also runs while the game is paused. A new message
// restarts the full time.
#include <string>

#include "platform/scene/Core.h"
#include "platform/ui/CanvasGroup.h"

namespace kd {

class CanvasGroup;
class Text;

class MobilePhoneToast : public Component {
public:
    Ref<Text> label;
    Ref<CanvasGroup> cg;
    float showTime = 1.2f;
    float fadeTime = 0.15f;

    void Awake() override;
    void Show(const std::string& message);

    // The line shown now, empty once faded out.
    std::string Current() const;
    float alpha() const;

private:
    Sequence Run();
    SequenceHandle running_;
    std::string lastMessage_;
};

}  // namespace kd
