/*
 * Takes each reported pointer through a hit test, hover changes and then a press, drag or release,
 * keeping its state by pointer id between frames. Events go to the nearest handler at or above the
 * hit object, and the handlers chosen at the press stay in charge until the release. Objects are
 * held through Ref because a handler may remove them between two steps. Pointers absent from the
 * samples are released and forgotten, and typed text is delivered after all pointers.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/scene/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiHierarchy.h"

namespace kd {

namespace {
// Set by the latest constructor. The destructor clears it only if it still points at that
// instance, so destroying an older system leaves a newer one current.
EventSystem* g_current = nullptr;

template <typename H>
bool Handles(const GameObject& g) {
    for (auto& c : g.components())
        if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
    return false;
}

// Calls fn on every enabled handler of H on g (a handler may switch others off meanwhile).
template <typename H, typename F>
bool Execute(GameObject* g, F&& fn) {
    if (!g || !g->activeInHierarchy()) return false;
    // Targets are gathered before the first call, since a handler may add or remove components
    // while the list is being walked. Each is checked again just before its own call. The result
    // tells whether handlers were found, even if an earlier one switched the rest off.
    std::vector<Ref<Component>> targets;
    for (auto& c : g->components())
        if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
    for (auto& t : targets)
        if (Component* c = t.get(); c && c->isActiveAndEnabled()) fn(*dynamic_cast<H*>(c));
    return !targets.empty();
}

// The nearest object at or above g with an enabled handler of H.
template <typename H>
GameObject* FindHandler(GameObject* g) {
    for (; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
        if (g->activeInHierarchy() && Handles<H>(*g)) return g;
    return nullptr;
}

// The object itself comes first and its root last; hover relies on this order. A null object gives
// an empty chain.
std::vector<GameObject*> Chain(GameObject* g) {
    std::vector<GameObject*> out;
    for (; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr) out.push_back(g);
    return out;
}
}  // namespace

EventSystem::EventSystem() { g_current = this; }

EventSystem::~EventSystem() {
    if (g_current == this) g_current = nullptr;
}

EventSystem* EventSystem::Current() { return g_current; }

GameObject* EventSystem::RaycastTop(Vector2 p) {
    static UiRaycastTargets targets;  // kept between calls; Top calls out to nothing
    targets.Refresh();
    return targets.Top(p);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const { return PointerOverObject(pointerId) != nullptr; }

GameObject* EventSystem::PointerOverObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second.current.get();
}

void EventSystem::SetSelectedGameObject(GameObject* g) {
    GameObject* old = selected_.get();
    if (old == g) return;
    // The new selection is stored before OnDeselect runs, so handlers already see it. If one of
    // them selects something else, the nested call has sent its own events, and the check below
    // keeps g from getting a stale OnSelect.
    selected_ = g;
    Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (selected_.get() == g) Execute<ISelectHandler>(g, [](ISelectHandler& h) { h.OnSelect(); });
}

PointerEventData EventSystem::MakeData(int id, const PointerState& s) const {
    PointerEventData e;
    e.pointerId = id;
    e.position = s.position;
    e.delta = s.delta;
    e.pressPosition = s.pressPosition;
    e.pointerEnter = s.hovered.empty() ? nullptr : s.hovered.front().get();
    e.pointerPress = s.press.get();
    e.rawPointerPress = s.rawPress.get();
    e.pointerDrag = s.drag.get();
    e.pointerCurrentRaycast = s.current.get();
    e.dragging = s.dragging;
    e.eligibleForClick = s.pressed && s.click.get() != nullptr;
    e.useDragThreshold = s.useDragThreshold;
    return e;
}

void EventSystem::UpdateHover(int id, PointerState& s, GameObject* hit) {
    GameObject* oldLeaf = s.hovered.empty() ? nullptr : s.hovered.front().get();
    // A null leaf can also mean that the hovered object was destroyed. With nothing hit now, the
    // list must still be worked through, so that its surviving parents get their exit.
    if (oldLeaf == hit && !(hit == nullptr && !s.hovered.empty())) return;
    std::vector<GameObject*> newChain = Chain(hit);
    std::set<const GameObject*> inNew(newChain.begin(), newChain.end());
    std::set<const GameObject*> inOld;
    std::vector<Ref<GameObject>> old = std::move(s.hovered);
    // The new chain is stored before any event is sent, so the event data names the new leaf in
    // pointerEnter. Exits then run from the leaf up and enters from the root down, skipping
    // objects in both chains: moving from child B to child C of the same parent A exits B and
    // enters C, while A hears nothing.
    s.hovered.clear();
    for (GameObject* g : newChain) s.hovered.emplace_back(g);
    PointerEventData e = MakeData(id, s);
    for (auto& r : old) {
        GameObject* g = r.get();
        if (!g) continue;
        inOld.insert(g);
        if (!inNew.count(g)) Execute<IPointerExitHandler>(g, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    }
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (!inOld.count(*it))
            Execute<IPointerEnterHandler>(*it, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void EventSystem::Press(int id, PointerState& s, GameObject* hit) {
    s.pressed = true;
    s.dragging = false;
    s.useDragThreshold = true;
    s.pressPosition = s.position;
    s.rawPress = hit;
    GameObject* down = FindHandler<IPointerDownHandler>(hit);
    GameObject* click = FindHandler<IPointerClickHandler>(hit);
    // Without a pointer-down handler the click handler counts as the pressed object, so it still
    // gets the pointer-up.
    s.press = down ? down : click;
    s.click = click;
    s.drag = FindHandler<IDragHandler>(hit);

    // Selection follows presses: the selectable under the press, or none.
    GameObject* sel = FindHandler<Selectable>(hit);
    // Done before the pointer-down is sent: the field selected before ends its edit first, and the
    // new one is already selected when its OnPointerDown runs.
    SetSelectedGameObject(sel);

    PointerEventData e = MakeData(id, s);
    if (down) Execute<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    // Read from the Ref again, as the handlers above may have destroyed the drag target. It gets
    // its own copy of the event data, and only the useDragThreshold it leaves there is carried
    // back into the state.
    if (GameObject* d = s.drag.get()) {
        PointerEventData de = MakeData(id, s);
        Execute<IInitializePotentialDragHandler>(
            d, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(de); });
        s.useDragThreshold = de.useDragThreshold;
    }
}

void EventSystem::Release(int id, PointerState& s, GameObject* hit) {
    PointerEventData e = MakeData(id, s);
    e.eligibleForClick = false;
    Execute<IPointerUpHandler>(s.press.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    GameObject* clickNow = FindHandler<IPointerClickHandler>(hit);
    // The click handler is looked up again from what lies under the pointer now and must be the
    // one found at the press. Pressing a button's label and releasing on its background still
    // clicks, since both lead up to the same button.
    if (clickNow && clickNow == s.click.get()) {
        e.clickCount = 1;
        Execute<IPointerClickHandler>(clickNow, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    if (s.dragging) Execute<IEndDragHandler>(s.drag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    // The state is cleared only after all events are out, because the end of the drag still needs
    // dragging and drag.
    s.pressed = false;
    s.dragging = false;
    s.press = nullptr;
    s.rawPress = nullptr;
    s.click = nullptr;
    s.drag = nullptr;
}

void EventSystem::Process(int id, PointerState& s, Vector2 position, bool pressed) {
    s.delta = position - s.position;
    // Handlers of an earlier pointer this frame may have changed the UI: checked for each pointer.
    targets_.Refresh();
    GameObject* hit = nullptr;
    if (s.hitVersion == targets_.version() && position.x == s.position.x && position.y == s.position.y) {
        hit = s.current.get();  // at rest over the same UI: the same hit
    } else {
        hit = targets_.Top(position);
        s.current = hit;
        s.hitVersion = targets_.version();
    }
    s.position = position;
    UpdateHover(id, s, hit);
    if (pressed && !s.pressed) {
        // Movement in the frame of the press is not part of the gesture, so the press reports a
        // zero delta.
        s.delta = Vector2{};
        Press(id, s, hit);
    } else if (pressed && s.pressed) {
        GameObject* d = s.drag.get();
        // The distance is measured from the press position, not from the last frame. With the
        // default threshold of 10, a press at (100, 100) starts dragging at (106, 108), exactly 10
        // pixels away. OnDrag can follow in the same frame, as dragging is then already set.
        if (d && !s.dragging && (!s.useDragThreshold || (position - s.pressPosition).magnitude() >= dragThreshold)) {
            s.dragging = true;
            PointerEventData e = MakeData(id, s);
            Execute<IBeginDragHandler>(d, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        }
        if (s.dragging && s.delta != Vector2{}) {
            PointerEventData e = MakeData(id, s);
            Execute<IDragHandler>(s.drag.get(), [&](IDragHandler& h) { h.OnDrag(e); });
        }
    } else if (!pressed && s.pressed) {
        Release(id, s, hit);
    }
}

void EventSystem::Forget(int id, PointerState& s) {
    // Must come before current is cleared: the release uses the last hit, so a finger lifted over
    // the button it pressed still clicks although it is no longer reported. The hover update then
    // sends the remaining exits.
    if (s.pressed) Release(id, s, s.current.get());
    s.current = nullptr;
    UpdateHover(id, s, nullptr);
}

void EventSystem::ProcessSamples(const std::vector<PointerSample>& samples) {
    std::vector<int>& seen = seenScratch_;
    seen.clear();
    auto wasSeen = [&](int id) { return std::find(seen.begin(), seen.end(), id) != seen.end(); };
    for (const PointerSample& p : samples) {
        if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y)) continue;  // broken: as if not reported
        if (wasSeen(p.id)) continue;                                                 // one sample per pointer and frame
        seen.push_back(p.id);
        auto [it, fresh] = pointers_.try_emplace(p.id);
        // A new pointer starts where it first appears, which makes its first delta zero instead of
        // a jump from the origin.
        if (fresh) it->second.position = p.position;
        Process(p.id, it->second, p.position, p.pressed);
    }
    // Advances by the iterator that erase returns, since the erased one is no longer valid.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        if (wasSeen(it->first)) {
            ++it;
            continue;
        }
        Forget(it->first, it->second);
        it = pointers_.erase(it);
    }
}

void EventSystem::BeginFrame() {
    std::vector<PointerSample>& samples = samplesScratch_;
    samples.clear();
    if (pointerSource_) pointerSource_(samples);
    ProcessSamples(samples);
    if (textSource_) {
        // Read after the pointers, so a field pressed in this frame already receives this frame's
        // text. The source is asked even when no field is selected, and such text is dropped.
        std::string typed = textSource_();
        if (!typed.empty())
            if (GameObject* sel = selected_.get())
                if (auto* field = sel->GetComponent<InputField>(); field && field->isActiveAndEnabled())
                    field->ProcessTypedText(typed);
    }
}

}  // namespace kd
