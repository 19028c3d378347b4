#include "platform/ui/UiHierarchy.h"

#include <algorithm>

#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiLookup.h"

namespace kd {

namespace {
using ui_detail::UiKind;

// Every canvas above the layer's object is enabled (a switched-off canvas hides what it holds).
bool ParentsShown(const Canvas& c) {
    for (Transform* t = c.transform()->parent(); t; t = t->parent())
        for (auto& comp : t->gameObject()->components())
            if (ui_detail::KindOf(*comp) == UiKind::Canvas && !comp->enabled()) return false;
    return true;
}

// What one object holds for the UI, found in one pass over its components.
struct Node {
    RectTransform* rect = nullptr;
    bool hasGroup = false;
    bool skip = false;  // a nested canvas that is off or draws as its own layer
    Graphic* graphics[4] = {};
    int graphicCount = 0;
    bool moreGraphics = false;  // more than fit in the array: collected again when visited
};

Node Inspect(GameObject& g, const Canvas& layer) {
    Node n;
    for (auto& c : g.components()) {
        switch (ui_detail::KindOf(*c)) {
            case UiKind::Rect:
                n.rect = static_cast<RectTransform*>(c.get());
                break;
            case UiKind::Group:
                n.hasGroup = true;
                break;
            case UiKind::Canvas:
                if (&g != layer.gameObject() && (!c->enabled() || static_cast<Canvas*>(c.get())->overrideSorting))
                    n.skip = true;
                break;
            case UiKind::Graphic:
                if (n.graphicCount < 4)
                    n.graphics[n.graphicCount++] = ui_detail::AsGraphic(c.get());
                else
                    n.moreGraphics = true;
                break;
            default:
                break;
        }
    }
    return n;
}

// Depth first from a layer's object, carrying the rectangle frame and the canvas-group state
// down so that each object costs one step, not a walk to the root.
template <typename Visit>
void Walk(GameObject& g, const Canvas& layer, const RectTransform::Frame& parentFrame, CanvasGroup::State group,
          const Visit& visit) {
    if (!g.activeInHierarchy()) return;
    Node n = Inspect(g, layer);
    if (n.skip) return;
    if (n.hasGroup) group = CanvasGroup::Apply(&g, group);
    RectTransform::Frame frame = parentFrame;
    if (n.rect) frame = &g == layer.gameObject() ? n.rect->ComputeFrame() : n.rect->FrameIn(parentFrame);
    visit(g, n, frame, group);
    for (Transform* ch : g.transform()->children()) Walk(*ch->gameObject(), layer, frame, group, visit);
}

RectTransform::Frame StartFrame(const Canvas& layer) {
    RectTransform* parent = nullptr;
    for (Transform* t = layer.transform()->parent(); t && !parent; t = t->parent())
        parent = ui_detail::FindRect(*t->gameObject());
    return parent ? parent->ComputeFrame() : RectTransform::ScreenFrame(1.0f);
}
}  // namespace

std::vector<Canvas*> UiHierarchy::SortedLayers() {
    std::vector<Canvas*> layers;
    SortedLayers(layers);
    return layers;
}

void UiHierarchy::SortedLayers(std::vector<Canvas*>& layers) {
    Canvas::ActiveCanvases(layers);
    layers.erase(std::remove_if(layers.begin(), layers.end(),
                                [](const Canvas* c) { return !c->isSortingLayer() || !ParentsShown(*c); }),
                 layers.end());
    // Insertion sort: stable, in place (std::stable_sort takes a buffer), and the list is short.
    for (size_t i = 1; i < layers.size(); ++i)
        for (size_t j = i; j > 0; --j) {
            const Canvas* a = layers[j - 1];
            const Canvas* b = layers[j];
            const bool before = a->sortingOrder != b->sortingOrder ? b->sortingOrder < a->sortingOrder
                                                                   : b->creationSeq() < a->creationSeq();
            if (!before) break;
            std::swap(layers[j - 1], layers[j]);
        }
}

std::vector<UiHierarchy::Entry> UiHierarchy::GraphicsInDrawOrder() {
    std::vector<Entry> out;
    GraphicsInDrawOrder(out);
    return out;
}

void UiHierarchy::Reads::clear() {
    rects.clear();
    graphics.clear();
    canvases.clear();
    groups.clear();
    objects.clear();
}

void UiHierarchy::Reads::AddChain(const GameObject& g) {
    // Objects met before had their parents added with them.
    for (const Transform* t = g.transform(); t; t = t->parent()) {
        const GameObject* o = t->gameObject();
        if (std::find(objects.begin(), objects.end(), o) != objects.end()) return;
        objects.push_back(o);
        AddAll(*o);
    }
}

void UiHierarchy::Reads::AddAll(const GameObject& g) {
    for (auto& c : g.components()) {
        switch (ui_detail::KindOf(*c)) {
            case UiKind::Rect:
                rects.push_back(static_cast<const RectTransform*>(c.get()));
                break;
            case UiKind::Group:
                groups.push_back(static_cast<const CanvasGroup*>(c.get()));
                break;
            case UiKind::Canvas:
                canvases.push_back(static_cast<const Canvas*>(c.get()));
                break;
            case UiKind::Graphic:
                graphics.push_back(ui_detail::AsGraphic(c.get()));
                break;
            default:
                break;
        }
    }
}

void UiHierarchy::GraphicsInDrawOrder(std::vector<Entry>& out, Reads* reads) {
    out.clear();
    static std::vector<Canvas*> layers;  // kept for its storage; nothing below re-enters
    if (reads) {
        // Which canvases are layers, their order, whether a canvas above hides one, the groups
        // above a layer and the rectangles it sits in: all read from the active canvases'
        // objects and the objects above them.
        reads->clear();
        Canvas::ActiveCanvases(layers);
        for (const Canvas* c : layers) reads->AddChain(*c->gameObject());
    }
    SortedLayers(layers);
    for (Canvas* layer : layers) {
        const GameObject* parent = layer->transform()->parent() ? layer->transform()->parent()->gameObject() : nullptr;
        CanvasGroup::State start = parent ? CanvasGroup::Effective(parent) : CanvasGroup::State{};
        const int order = layer->sortingOrder;
        Walk(*layer->gameObject(), *layer, StartFrame(*layer), start,
             [&](GameObject& g, const Node& n, const RectTransform::Frame& frame, const CanvasGroup::State& s) {
                 if (reads)
                     for (int i = 0; i < n.graphicCount; ++i) reads->graphics.push_back(n.graphics[i]);
                 if (!n.rect) return;  // a graphic needs its own rectangle
                 auto add = [&](Graphic* gr) {
                     if (gr->isActiveAndEnabled()) out.push_back({gr, {frame, order, s}});
                 };
                 if (!n.moreGraphics) {
                     for (int i = 0; i < n.graphicCount; ++i) add(n.graphics[i]);
                     return;
                 }
                 for (auto& c : g.components())
                     if (ui_detail::KindOf(*c) == UiKind::Graphic) {
                         if (reads) reads->graphics.push_back(ui_detail::AsGraphic(c.get()));
                         add(ui_detail::AsGraphic(c.get()));
                     }
             });
    }
    if (reads)
        for (const Entry& e : out)
            if (e.graphic->raycastTarget) reads->AddChain(*e.graphic->gameObject());
}

void UiHierarchy::ForEachObjectInDrawOrder(const std::function<void(GameObject&)>& fn) {
    for (Canvas* layer : SortedLayers())
        Walk(*layer->gameObject(), *layer, StartFrame(*layer), CanvasGroup::State{},
             [&](GameObject& g, const Node&, const RectTransform::Frame&, const CanvasGroup::State&) { fn(g); });
}

}  // namespace kd
