#pragma once
// A scene built in code on a fixed clock: step frames or seconds, seeded random. Input starts
// and ends with nothing held: no key, button or pointer, no virtual button.
#include <cstdint>
#include <string>

#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/scene/Core.h"
#include "support/TempDataFolder.h"

namespace kd::test {

class TestWorld {
public:
    explicit TestWorld(uint32_t seed = 12345, float frameStep = 1.0f / 60.0f) : step_(frameStep) {
        Engine::Reset();
        InputState::Reset();
        VirtualInput::Clear();
        Random::InitState(seed);
        Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    }
    ~TestWorld() {
        Engine::Reset();
        InputState::Reset();
        VirtualInput::Clear();
        Time::SetRealClock(nullptr);
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) Engine::Frame(step_);
    }
    // Steps whole frames until at least s seconds of unscaled time have passed.
    void StepSeconds(float s) {
        int frames = static_cast<int>(s / step_ + 0.5f);
        Step(frames < 1 ? 1 : frames);
    }
    GameObject* Make(const std::string& name = "Object", Transform* parent = nullptr) {
        return GameObject::Create(name, parent);
    }
    float frameStep() const { return step_; }

private:
    float step_;
};

}  // namespace kd::test
