#pragma once
// A UI scene built in code: a test world with an event system whose pointers the test sets frame
// by frame, and small builders for canvases and rectangles.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Ui.h"
#include "support/TestWorld.h"

namespace kd::test {

class UiTestWorld {
public:
    explicit UiTestWorld(int screenW = 1920, int screenH = 1080) {
        Screen::SetSize(screenW, screenH);
        events_ = std::make_shared<EventSystem>();
        events_->SetPointerSource([this](std::vector<PointerSample>& out) { out = samples_; });
        Engine::AddSystem(events_);
    }
    ~UiTestWorld() { Screen::ResetSize(); }

    EventSystem& events() { return *events_; }
    TestWorld& world() { return world_; }

    // One frame with exactly these pointers down or hovering.
    void Frame(std::vector<PointerSample> samples) {
        samples_ = std::move(samples);
        world_.Step();
    }
    void Down(Vector2 p, int id = 0) { Frame({{id, p, true}}); }
    // No pointer at all this frame: every finger seen before is released where it was.
    void Lift() { Frame({}); }
    void Tap(Vector2 p, int id = 0) {
        Down(p, id);
        Lift();
    }

    Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        GameObject* g = GameObject::Create(name);
        RectTransform::Ensure(g);
        auto* c = g->AddComponent<Canvas>();
        c->sortingOrder = sortingOrder;
        return c;
    }
    // A rectangle of the given size at an anchor point of its parent (pivot at the same point).
    RectTransform* MakeRect(const std::string& name, Component* parent, Vector2 anchor, Vector2 position,
                            Vector2 size) {
        GameObject* g = GameObject::Create(name, parent->transform());
        RectTransform* rt = RectTransform::Ensure(g);
        rt->SetAnchored(anchor, position, size);
        return rt;
    }
    // An image whose lower-left corner sits at (x, y) of a root canvas, in reference units.
    Image* MakeImage(const std::string& name, Component* parent, float x, float y, float w, float h) {
        RectTransform* rt = MakeRect(name, parent, {0, 0}, {x, y}, {w, h});
        return rt->gameObject()->AddComponent<Image>();
    }

private:
    TestWorld world_;
    std::shared_ptr<EventSystem> events_;
    std::vector<PointerSample> samples_;
};

}  // namespace kd::test
