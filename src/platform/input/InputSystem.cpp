/*
 * Advances the script before latching, so input it writes counts in the same frame, and releases
 * virtual buttons when a scene unloads.
 */
#include "platform/input/InputSystem.h"

#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/scene/Time.h"

namespace kd {
InputSystem::InputSystem(std::unique_ptr<ScriptPlayer> script) : script_(std::move(script)) {}

void InputSystem::BeginFrame() {
    if (script_) script_->Advance(Time::unscaledTimeAsDouble());
    InputState::BeginFrame();
}

void InputSystem::OnSceneUnloading(Scene&) { VirtualInput::ReleaseAll(); }

}  // namespace kd
