#pragma once
// A status line that shows a message for a while (real time, so it also runs while the game is
// paused), then clears and hides itself: the fuel station's and the metro gate's "no internet" and
// "ad not ready" lines. Kept as a member of the component that owns the sequence.
#include <string>

#include "platform/scene/Core.h"

namespace kd {

class Text;

class TimedStatusLine {
public:
    void Show(Component& owner, Text* text, const std::string& message, float seconds);
    void Clear(Component& owner, Text* text);

private:
    static Sequence HideAfter(TimedStatusLine* line, Ref<Text> text, float seconds);
    SequenceHandle routine_;
};

}  // namespace kd
