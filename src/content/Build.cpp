/*
 * Builds interface elements and simple solid shapes in code. Text, buttons, sliders and images all
 * start from MakeRect, which puts an object on the UI layer and anchors it, and then add their own
 * components; panels stretch over their parent instead. Shapes take a primitive mesh and a
 * material shared by colour. The pointers handed back refer to objects and components that belong
 * to the scene.
 */
#include "content/Build.h"

#include <map>
#include <tuple>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace kd::content {
namespace {
// One material per colour, so repeated shapes draw instanced.
MaterialPtr SharedMaterial(Color c) {
    // Lives for the whole run and keeps its materials alive. Changing a material taken from here
    // recolours all the shapes that share it.
    static std::map<std::tuple<int, int, int, int>, MaterialPtr> cache;
    // Each channel is rounded to a step of 1/255, so 0.5 and 0.501 both become 128 and share one
    // material, which keeps the exact colour of the first request.
    auto key = std::make_tuple(static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                               static_cast<int>(c.b * 255 + 0.5f), static_cast<int>(c.a * 255 + 0.5f));
    auto& m = cache[key];
    // A new key starts with a null pointer, so the material is made on the first request only.
    if (!m) m = Material::Create("Shared", c);
    return m;
}
}  // namespace

GameObject* MakeCanvas(const std::string& name, int sortingOrder, Transform* parent) {
    GameObject* g = GameObject::Create(name, parent);
    g->SetLayer(LayerMask::UI);
    RectTransform::Ensure(g);
    auto* c = g->AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    return g;
}

GameObject* MakePanel(Transform* parent, const std::string& name, Color background) {
    GameObject* g = GameObject::Create(name, parent);
    g->SetLayer(LayerMask::UI);
    RectTransform::Ensure(g)->SetStretch();
    // A fully transparent panel gets no Image and serves purely as a container.
    if (background.a > 0) {
        auto* img = g->AddComponent<Image>();
        img->color = background;
    }
    return g;
}

GameObject* MakeRect(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject* g = GameObject::Create(name, parent);
    g->SetLayer(LayerMask::UI);
    RectTransform::Ensure(g)->SetAnchored(anchor, position, size);
    return g;
}

Text* MakeText(Transform* parent, const std::string& name, const std::string& text, Vector2 anchor, Vector2 position,
               Vector2 size, float fontSize, TextAlign align, Color color) {
    GameObject* g = MakeRect(parent, name, anchor, position, size);
    auto* t = g->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = align;
    t->color = color;
    return t;
}

Button* MakeButton(Transform* parent, const std::string& name, const std::string& label, Vector2 anchor,
                   Vector2 position, Vector2 size, std::function<void()> onClick, Color background) {
    GameObject* g = MakeRect(parent, name, anchor, position, size);
    auto* img = g->AddComponent<Image>();
    img->color = background;
    auto* b = g->AddComponent<Button>();
    // An empty function isn't subscribed, since calling one would throw.
    if (onClick) b->onClick.Subscribe(std::move(onClick));
    if (!label.empty()) {
        // The label fills the whole button and its font follows the height: a button 100 high gets
        // size 45.
        Text* t = MakeText(g->transform(), "Text", label, {0.5f, 0.5f}, {0, 0}, size, size.y * 0.45f);
        // The label lies over the button's image and would otherwise take the pointer hits meant
        // for it.
        t->raycastTarget = false;
    }
    return b;
}

Slider* MakeSlider(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                   float minValue, float maxValue, float value) {
    GameObject* g = MakeRect(parent, name, anchor, position, size);
    auto* bg = g->AddComponent<Image>();
    bg->color = {0.1f, 0.1f, 0.1f, 0.85f};
    GameObject* fillArea = MakePanel(g->transform(), "Fill Area");
    GameObject* fill = MakePanel(fillArea->transform(), "Fill", {0.35f, 0.8f, 0.35f, 1});
    auto* s = g->AddComponent<Slider>();
    // The slider needs the rect of the inner panel, not of the area around it, as the part that
    // shows the value.
    s->fillRect = fill->GetComponent<RectTransform>();
    s->SetMinValue(minValue);
    s->SetMaxValue(maxValue);
    // The range is set first so the value is placed within the right limits, and nobody is
    // notified of this starting value.
    s->SetValueWithoutNotify(value);
    return s;
}

Image* MakeImage(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                 Color color) {
    GameObject* g = MakeRect(parent, name, anchor, position, size);
    auto* img = g->AddComponent<Image>();
    img->color = color;
    return img;
}

GameObject* MakeShape(PrimitiveType type, const std::string& name, Vector3 position, Vector3 scale, Color color,
                      Transform* parent) {
    GameObject* g = GameObject::Create(name, parent);
    // Position and scale are relative to the parent, if one is given.
    g->transform()->SetLocalPosition(position);
    g->transform()->SetLocalScale(scale);
    g->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(type);
    g->AddComponent<MeshRenderer>()->SetSharedMaterial(SharedMaterial(color));
    return g;
}

}  // namespace kd::content
