#pragma once
// The engine's GL render system in a small hidden window without vsync, for the tests that draw
// real frames. Null, with the reason in `error`, where the machine gives no GL context (the tests
// then skip).
#include <memory>
#include <string>

#include "platform/render/RenderBackend.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/scene/Engine.h"

namespace kd::test {

inline std::shared_ptr<RenderSystem> StartHiddenRenderSystem(int width, int height, std::string& error) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vSyncCount = 0;
    auto backend = MakeGlRenderBackend(o, &error);
    if (!backend) return nullptr;
    auto system = std::make_shared<RenderSystem>(std::move(backend));
    Engine::AddSystem(system);
    return system;
}

}  // namespace kd::test
