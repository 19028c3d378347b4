#pragma once
// Turns pointer samples into UI events. Each frame (BeginFrame) it reads the pointers from the
// source hook, hit-tests the topmost raycast target under each, and sends enter/exit, down, up,
// click (only when released over the object that took the press) and drag events. Headless runs
// and tests feed the same hook. The raycast targets are kept between frames and made again only
// when the UI changed (UiRaycastTargets); a pointer that has not moved over an unchanged UI keeps
// its last hit, and a frame without pointers costs nothing.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRaycastTargets.h"

namespace kd {

class GameObject;

struct PointerSample {
    int id = PointerEventData::kMouse;  // -1 the mouse, 0.. finger ids
    Vector2 position;                   // screen pixels, bottom-left origin
    bool pressed = false;
};

// The pointers of this frame. The mouse may be reported every frame (pressed or not) so that it
// hovers; a finger is reported while it touches. A pointer that stops being reported is released
// where it was last seen.
// Fills the list (handed over empty) with this frame's pointers.
using UiPointerSource = std::function<void(std::vector<PointerSample>& out)>;
// The text typed this frame, for the focused input field (see InputField::ProcessTypedText).
using UiTextSource = std::function<std::string()>;
// Where on-screen buttons hold and release their named virtual buttons (the input service's).
using VirtualButtonSink = std::function<void(const std::string& name, bool held)>;

class EventSystem final : public EngineSystem {
public:
    EventSystem();
    ~EventSystem() override;

    // The most recently made event system, or nullptr once it is gone.
    static EventSystem* Current();

    void SetPointerSource(UiPointerSource source) { pointerSource_ = std::move(source); }
    void SetTextSource(UiTextSource source) { textSource_ = std::move(source); }
    // Without a sink on-screen buttons press nothing.
    void SetButtonSink(VirtualButtonSink sink) { buttonSink_ = std::move(sink); }
    // An on-screen button's named virtual button held or released.
    void SendVirtualButton(const std::string& name, bool held) const {
        if (!name.empty() && buttonSink_) buttonSink_(name, held);
    }
    // Pixels a press must move before a drag begins (handlers may waive it at the press).
    float dragThreshold = 10.0f;

    void BeginFrame() override;

    // True while the pointer was over a raycast target at the last update.
    bool IsPointerOverGameObject(int pointerId = PointerEventData::kMouse) const;
    // The object under the pointer at the last update, or nullptr.
    GameObject* PointerOverObject(int pointerId = PointerEventData::kMouse) const;

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(GameObject* g);

    // The topmost raycast target at a screen point, or nullptr: an enabled graphic with
    // raycastTarget on an active object, inside its rectangle, with no canvas group above that
    // lets hits through; highest canvas layer first, then the last drawn. A control that is not
    // interactable still takes (and so blocks) the hit; it ignores the events itself.
    static GameObject* RaycastTop(Vector2 screenPoint);

    // Processes one set of samples now, as BeginFrame would (used by BeginFrame; handy in tests).
    void ProcessSamples(const std::vector<PointerSample>& samples);

private:
    struct PointerState {
        Vector2 position;
        Vector2 delta;
        Vector2 pressPosition;
        bool pressed = false;
        bool dragging = false;
        bool useDragThreshold = true;
        Ref<GameObject> current;               // hit this frame
        std::uint64_t hitVersion = 0;          // the targets' version that current was found in
        std::vector<Ref<GameObject>> hovered;  // entered objects, hit object first
        Ref<GameObject> press;                 // took the pointer-down
        Ref<GameObject> rawPress;
        Ref<GameObject> click;  // would take the click
        Ref<GameObject> drag;   // takes the drag
    };
    PointerEventData MakeData(int id, const PointerState& s) const;
    void Process(int id, PointerState& s, Vector2 position, bool pressed);
    void UpdateHover(int id, PointerState& s, GameObject* hit);
    void Press(int id, PointerState& s, GameObject* hit);
    void Release(int id, PointerState& s, GameObject* hit);
    void Forget(int id, PointerState& s);

    UiPointerSource pointerSource_;
    std::vector<PointerSample> samplesScratch_;  // kept between frames for their storage
    std::vector<int> seenScratch_;
    UiTextSource textSource_;
    VirtualButtonSink buttonSink_;
    std::map<int, PointerState> pointers_;
    UiRaycastTargets targets_;
    Ref<GameObject> selected_;
};

}  // namespace kd
