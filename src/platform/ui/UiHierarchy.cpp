#include "platform/ui/UiHierarchy.h"

#include <algorithm>

#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace kd {

namespace {
// Every canvas above the layer's object is enabled (a switched-off canvas hides what it holds).
bool ParentsShown(const Canvas& c) {
    for (Transform* t = c.transform()->parent(); t; t = t->parent())
        for (Canvas* pc : t->gameObject()->GetComponents<Canvas>())
            if (!pc->enabled()) return false;
    return true;
}

template <typename Visit>
void Walk(GameObject& g, const Canvas& layer, CanvasGroup::State group, const Visit& visit) {
    if (!g.activeInHierarchy()) return;
    if (&g != layer.gameObject()) {
        if (Canvas* c = g.GetComponent<Canvas>()) {
            if (!c->enabled()) return;             // hidden with its canvas
            if (c->overrideSorting) return;        // drawn as its own layer
        }
    }
    group = CanvasGroup::Apply(&g, group);
    visit(g, group);
    for (Transform* ch : g.transform()->children()) Walk(*ch->gameObject(), layer, group, visit);
}
}  // namespace

std::vector<Canvas*> UiHierarchy::SortedLayers() {
    std::vector<Canvas*> layers;
    for (Canvas* c : Canvas::ActiveCanvases())
        if (c->isSortingLayer() && ParentsShown(*c)) layers.push_back(c);
    std::stable_sort(layers.begin(), layers.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->creationSeq() < b->creationSeq();
    });
    return layers;
}

std::vector<UiHierarchy::Entry> UiHierarchy::GraphicsInDrawOrder() {
    std::vector<Entry> out;
    for (Canvas* layer : SortedLayers()) {
        const GameObject* parent =
            layer->transform()->parent() ? layer->transform()->parent()->gameObject() : nullptr;
        CanvasGroup::State start = parent ? CanvasGroup::Effective(parent) : CanvasGroup::State{};
        int order = layer->sortingOrder;
        Walk(*layer->gameObject(), *layer, start, [&](GameObject& g, const CanvasGroup::State& s) {
            for (auto& c : g.components())
                if (auto* gr = dynamic_cast<Graphic*>(c.get()); gr && gr->isActiveAndEnabled())
                    out.push_back({gr, order, s});
        });
    }
    return out;
}

void UiHierarchy::ForEachObjectInDrawOrder(const std::function<void(GameObject&)>& fn) {
    for (Canvas* layer : SortedLayers())
        Walk(*layer->gameObject(), *layer, CanvasGroup::State{},
             [&](GameObject& g, const CanvasGroup::State&) { fn(g); });
}

}  // namespace kd
