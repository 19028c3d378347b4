#pragma once
// A scene built in code on a fixed clock: step frames or seconds, seeded random.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/scene/Core.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Prefs.h"

namespace kd::test {

class TestWorld {
public:
    explicit TestWorld(uint32_t seed = 12345, float frameStep = 1.0f / 60.0f) : step_(frameStep) {
        Engine::Reset();
        Random::InitState(seed);
        Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    }
    ~TestWorld() {
        Engine::Reset();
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

// A fresh, empty persistent data folder for one test, removed afterwards.
class TempDataFolder {
public:
    TempDataFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kodrava-test-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        path_ = made ? made : tmpl;
        Prefs::Close();
        DataFolder::SetOverride(path_);
    }
    ~TempDataFolder() {
        Prefs::Close();
        DataFolder::Reset();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kd::test
