#pragma once
// A one-line text entry. A press selects it and starts editing (unless read-only); typed text
// arrives through the event system's text hook while it is focused. onValueChanged is raised on
// every change of the text, onEndEdit when editing ends (Enter, or a press elsewhere).
#include <string>

#include "platform/scene/Event.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Selectable.h"

namespace kd {

class Graphic;
class Text;

class InputField final : public Selectable, public ISelectHandler, public IDeselectHandler {
public:
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Ref<Text> textComponent;   // shows the text
    Ref<Graphic> placeholder;  // enabled while the text is empty
    bool readOnly = false;
    // Most characters (code points) kept; 0 for no limit.
    int characterLimit = 0;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t) { Set(t, true); }
    void SetTextWithoutNotify(const std::string& t) { Set(t, false); }

    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    // Typed input for this frame: UTF-8 text, '\b' removes the last character, '\n' or '\r'
    // ends the edit. Ignored unless focused and editable.
    void ProcessTypedText(const std::string& typed);

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

private:
    void Set(const std::string& t, bool notify);
    void UpdateDisplay();
    std::string text_;
    bool focused_ = false;
};

}  // namespace kd
