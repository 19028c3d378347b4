/*
 * Holds the list of engine systems and the quit flag, and passes frames and resets on to World.
 * Application-wide notices go to the components that are active and enabled when the notice is
 * sent.
 */
#include "platform/scene/Engine.h"

#include "platform/scene/World.h"

namespace kd {
namespace {
std::vector<std::shared_ptr<EngineSystem>>& SystemList() {
    static std::vector<std::shared_ptr<EngineSystem>> s;
    return s;
}
void SendToAll(const std::function<void(Component&)>& fn) {
    // Targets are gathered before any callback runs, since a callback may create or destroy
    // objects and upset the walk. A reference that has become null by its turn is skipped.
    std::vector<Ref<Component>> targets;
    ForEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        for (auto& c : g.components())
            if (c->isActiveAndEnabled()) targets.emplace_back(c.get());
    });
    for (auto& r : targets)
        if (Component* c = r.get()) fn(*c);
}
}  // namespace

void Engine::AddSystem(std::shared_ptr<EngineSystem> system) { SystemList().push_back(std::move(system)); }
void Engine::RemoveAllSystems() { SystemList().clear(); }
const std::vector<std::shared_ptr<EngineSystem>>& Engine::Systems() { return SystemList(); }
void Engine::Frame(float unscaledDelta) { World::Get().Frame(unscaledDelta); }

void Engine::Reset() {
    // The world goes first, while the systems are still listed and can hear of the scenes being
    // unloaded.
    World::Get().Reset();
    SystemList().clear();
    ClearQuit();
}

void Engine::SendApplicationPause(bool paused) {
    SendToAll([&](Component& c) { c.OnApplicationPause(paused); });
}
void Engine::SendApplicationFocus(bool focused) {
    SendToAll([&](Component& c) { c.OnApplicationFocus(focused); });
}
void Engine::SendApplicationQuit() {
    SendToAll([](Component& c) { c.OnApplicationQuit(); });
}

bool& Engine::QuitFlag() {
    static bool q = false;
    return q;
}

}  // namespace kd
