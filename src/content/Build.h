#pragma once
// Small builders the scenes are made of: UI panels, texts, buttons and sliders, and simple
// solid shapes.
#include <functional>
#include <string>

#include "platform/render/Primitives.h"
#include "platform/scene/Core.h"
#include "platform/ui/Ui.h"

namespace kd::content {

// A screen-space canvas scaled from 1920 x 1080.
GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0, Transform* parent = nullptr);
// A full-screen (or inset) panel with a background colour.
GameObject* MakePanel(Transform* parent, const std::string& name, Color background = Color::clear());
// A UI object anchored at anchor (0..1 of the parent) with a position and size in canvas units.
GameObject* MakeRect(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size);
Text* MakeText(Transform* parent, const std::string& name, const std::string& text, Vector2 anchor, Vector2 position,
               Vector2 size, float fontSize = 36, TextAlign align = TextAlign::MiddleCenter,
               Color color = Color::white());
// A button with a background and a centred label (the label is the child "Text").
Button* MakeButton(Transform* parent, const std::string& name, const std::string& label, Vector2 anchor,
                   Vector2 position, Vector2 size, std::function<void()> onClick,
                   Color background = {0.12f, 0.12f, 0.16f, 0.9f});
Slider* MakeSlider(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                   float minValue, float maxValue, float value);
Image* MakeImage(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                 Color color);

// A coloured solid shape (no collider), for scenery and placeholders.
GameObject* MakeShape(PrimitiveType type, const std::string& name, Vector3 position, Vector3 scale, Color color,
                      Transform* parent = nullptr);

}  // namespace kd::content
