/*
 * Keeps UTF-8 text, edits it from typed input while focused, and mirrors it into the text and
 * placeholder components. Changes go through one setter that applies the length limit and decides
 * whether to notify. Selection or a press starts the edit; Enter or losing the selection ends it.
 */
#include "platform/ui/InputField.h"

#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"

namespace kd {

namespace {
// In UTF-8, bytes of the form 10xxxxxx continue a character, so counting the other bytes counts
// code points.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

void PopCodePoint(std::string& s) {
    while (!s.empty() && IsContinuation(s.back())) s.pop_back();
    if (!s.empty()) s.pop_back();
}

// Cuts s to at most n code points.
std::string Limit(const std::string& s, int n) {
    if (n <= 0) return s;
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation(s[i])) {
            // Cuts at the lead byte of the first code point too many, never inside one: "héllo"
            // limited to 2 stops at byte 3 and keeps "hé".
            if (count == static_cast<size_t>(n)) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}
}  // namespace

void InputField::Awake() {
    Selectable::Awake();
    UpdateDisplay();
}

void InputField::Start() { UpdateDisplay(); }

void InputField::OnDisable() {
    Selectable::OnDisable();
    // Focus is dropped directly, so disabling a field does not raise onEndEdit.
    focused_ = false;
}

void InputField::Set(const std::string& t, bool notify) {
    std::string nt = Limit(t, characterLimit);
    if (nt == text_) {
        // The display is refreshed even for equal text, as the shown components may be out of
        // step.
        UpdateDisplay();
        return;
    }
    text_ = std::move(nt);
    UpdateDisplay();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::UpdateDisplay() {
    if (Text* t = textComponent.get()) t->text = text_;
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    if (IsInteractable()) focused_ = true;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that moves the selection, and so calls this again,
    // does not raise onEndEdit twice.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

// A press on a field that stayed selected after Enter starts editing again.
void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    ActivateInputField();
}

void InputField::OnSelect() { ActivateInputField(); }
void InputField::OnDeselect() { DeactivateInputField(); }

void InputField::ProcessTypedText(const std::string& typed) {
    if (!focused_ || readOnly || !IsInteractable() || typed.empty()) return;
    // Edits gather in a copy, so a whole batch raises onValueChanged at most once.
    std::string t = text_;
    for (size_t i = 0; i < typed.size();) {
        // One code point: a lead byte and its continuation bytes.
        size_t j = i + 1;
        while (j < typed.size() && IsContinuation(typed[j])) ++j;
        const char c = typed[i];
        std::string cp = typed.substr(i, j - i);
        i = j;
        if (c == '\n' || c == '\r') {
            // The change is reported before the end of the edit, and anything typed after the line
            // break is discarded.
            Set(t, true);
            DeactivateInputField();
            return;
        }
        if (c == '\b') {
            PopCodePoint(t);
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 || IsContinuation(c)) continue;
        // Checked per character, so a backspace makes room again: with a limit of 3 and "abc",
        // typing d, backspace, e skips d, removes c and gives "abe".
        if (characterLimit > 0 && CodePoints(t) >= static_cast<size_t>(characterLimit)) continue;
        t += cp;
    }
    Set(t, true);
}

}  // namespace kd
