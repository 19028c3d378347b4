// Cost of the UI each frame for a touch HUD of 300 graphics (60 panels of 5, three levels deep):
// building the draw list and hit-testing one pointer, against the baseline of asking each of the
// 300 elements for its screen rectangle on its own (what a naive per-element walk would cost).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/scene/Core.h"
#include "platform/ui/Ui.h"

using namespace kd;

namespace {

std::vector<RectTransform*> BuildHud() {
    Engine::Reset();
    Screen::SetSize(1920, 1080);
    std::vector<RectTransform*> rects;
    GameObject* root = GameObject::Create("Canvas");
    RectTransform::Ensure(root);
    root->AddComponent<Canvas>();
    for (int p = 0; p < 60; ++p) {
        GameObject* panel = GameObject::Create("panel", root->transform());
        RectTransform* pr = RectTransform::Ensure(panel);
        pr->SetAnchored({0, 0}, {static_cast<float>(p % 10) * 190, static_cast<float>(p / 10) * 170}, {180, 160});
        panel->AddComponent<Image>();
        rects.push_back(pr);
        for (int i = 0; i < 4; ++i) {
            GameObject* item = GameObject::Create("item", panel->transform());
            RectTransform* ir = RectTransform::Ensure(item);
            ir->SetAnchored({0, 0}, {10.0f + static_cast<float>(i) * 40, 10}, {36, 36});
            if (i == 3) {
                item->AddComponent<Text>()->text = "₹ 500";
            } else {
                item->AddComponent<Image>();
                item->AddComponent<Button>();
            }
            rects.push_back(ir);
        }
    }
    return rects;
}

void BM_UiDrawList300(benchmark::State& state) {
    BuildHud();
    for (auto _ : state) {
        UiDrawList list = BuildUiDrawList();
        benchmark::DoNotOptimize(list.commands.data());
    }
    Engine::Reset();
}
BENCHMARK(BM_UiDrawList300);

void BM_UiRaycast300(benchmark::State& state) {
    BuildHud();
    for (auto _ : state) benchmark::DoNotOptimize(EventSystem::RaycastTop({975, 855}));
    Engine::Reset();
}
BENCHMARK(BM_UiRaycast300);

// One mouse at rest over the HUD, each frame, as the event system sees it: the kept targets are
// checked, not hit-tested again.
void BM_UiPointerAtRest300(benchmark::State& state) {
    BuildHud();
    EventSystem events;
    const std::vector<PointerSample> mouse{{PointerEventData::kMouse, {975, 855}, false}};
    for (auto _ : state) events.ProcessSamples(mouse);
    benchmark::DoNotOptimize(events.PointerOverObject());
    Engine::Reset();
}
BENCHMARK(BM_UiPointerAtRest300);

// The baseline: the 300 world rectangles alone.
void BM_UiRectsOnly300(benchmark::State& state) {
    std::vector<RectTransform*> rects = BuildHud();
    for (auto _ : state)
        for (RectTransform* r : rects) benchmark::DoNotOptimize(r->GetWorldRect());
    Engine::Reset();
}
BENCHMARK(BM_UiRectsOnly300);

}  // namespace
