// The local ad network's full-screen card in the window: the ad's network, a countdown and a
// close button (closing before the countdown ends gives no reward).
#include <fmt/format.h>

#include "platform/ads/AdsSystem.h"
#include "platform/app/ServiceGlue.h"
#include "platform/input/InputState.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"

namespace kd {
namespace {

Rect CloseButtonRect(Vector2Int screen) {
    float w = 160, h = 70;
    return Rect(static_cast<float>(screen.x) - w - 30, static_cast<float>(screen.y) - h - 30, w, h);
}

ads::LocalAdNetwork* Network() {
    auto* sys = Engine::GetSystem<ads::AdsSystem>();
    return sys ? &sys->network() : nullptr;
}

void DrawCard(std::vector<OverlayItem>& items, Vector2Int screen) {
    ads::LocalAdNetwork* net = Network();
    if (!net) return;
    auto shown = net->shownAd();
    if (!shown) return;
    float w = static_cast<float>(screen.x), h = static_cast<float>(screen.y);
    items.push_back(OverlayItem::MakeQuad(Rect(0, 0, w, h), {0.05f, 0.05f, 0.08f, 0.97f}));
    items.push_back(OverlayItem::MakeQuad(Rect(w * 0.2f, h * 0.3f, w * 0.6f, h * 0.4f), {0.95f, 0.6f, 0.15f, 1}));
    items.push_back(OverlayItem::MakeText(Rect(w * 0.2f, h * 0.45f, w * 0.6f, h * 0.2f),
                                          "Advertisement\n" + shown->info.networkName, h * 0.06f, Color::white(),
                                          TextAnchor::MiddleCenter));
    std::string count = shown->secondsRemaining > 0
                            ? fmt::format("{}", static_cast<int>(std::ceil(shown->secondsRemaining)))
                            : std::string("Done");
    items.push_back(OverlayItem::MakeText(Rect(w * 0.2f, h * 0.32f, w * 0.6f, h * 0.1f), count, h * 0.05f,
                                          Color::white(), TextAnchor::MiddleCenter));
    Rect close = CloseButtonRect(screen);
    items.push_back(OverlayItem::MakeQuad(close, {0.2f, 0.2f, 0.25f, 1}));
    items.push_back(
        OverlayItem::MakeText(close, "Close", close.height * 0.5f, Color::white(), TextAnchor::MiddleCenter));
}

// Presses on the card's close button close the ad; nothing else reaches the game's UI while it
// is up only because the card covers the screen.
class AdCardInput final : public EngineSystem {
public:
    void BeginFrame() override {
        ads::LocalAdNetwork* net = Network();
        if (!net || !net->shownAd()) return;
        Rect close = CloseButtonRect({Screen::width(), Screen::height()});
        bool pressed = InputState::MouseButton(0).down() && close.Contains(InputState::mousePosition());
        for (const Touch& t : InputState::touches())
            pressed |= t.phase == TouchPhase::Began && close.Contains(t.position);
        if (pressed) net->CloseEarly();
    }
};

}  // namespace

void glue::AddAdCard(RenderSystem& render) {
    Engine::AddSystem(std::make_shared<AdCardInput>());
    render.SetOverlayProvider("zz-ad-card", DrawCard);
}

}  // namespace kd
