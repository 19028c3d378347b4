/*
 * Shows a message and starts a timed sequence that blanks it, with routine_ holding the one timer
 * that may be running.
 */
#include "core/TimedStatusLine.h"

#include "platform/ui/Text.h"

namespace kd {

namespace {
void Blank(Text* t) {
    if (!t) return;
    t->text.clear();
    t->SetEnabled(false);
}
}  // namespace

void TimedStatusLine::Show(Component& owner, Text* text, const std::string& message, float seconds) {
    if (!text) return;
    text->SetEnabled(true);
    // The earlier timer must stop first, or it would blank the new message at its own, earlier
    // deadline.
    if (routine_) owner.StopSequence(routine_);
    text->text = message;
    routine_ = owner.StartSequence(HideAfter(this, text, seconds));
}

void TimedStatusLine::Clear(Component& owner, Text* text) {
    if (routine_) owner.StopSequence(routine_);
    routine_ = {};
    Blank(text);
}

Sequence TimedStatusLine::HideAfter(TimedStatusLine* line, Ref<Text> text, float seconds) {
    co_await WaitRealSeconds(seconds);
    line->routine_ = {};
    Blank(text.get());
}

}  // namespace kd
