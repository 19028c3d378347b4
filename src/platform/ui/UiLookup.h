#pragma once
// Fast look-ups of the UI's own component classes. The draw and hit-test walks visit every UI
// object each frame, so a component's UI role is worked out once per class and remembered,
// rather than cast or compared by type name on every visit.
namespace kd {
class Canvas;
class Component;
class GameObject;
class Graphic;
class RectTransform;
}  // namespace kd

namespace kd::ui_detail {

enum class UiKind : unsigned char { Other, Transform, Rect, Group, Canvas, Graphic };

// The UI role of a component's class.
UiKind KindOf(const Component& c);
// The component as a Graphic; only for one whose kind is Graphic.
Graphic* AsGraphic(Component* c);

RectTransform* FindRect(const GameObject& g);
Canvas* FindCanvas(const GameObject& g);

}  // namespace kd::ui_detail
