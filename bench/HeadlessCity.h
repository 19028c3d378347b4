#pragma once
// Starts the gameplay scene "Kodrava" headless for a benchmark, as the game builds it: the
// headless services on the game clock and a data folder of the benchmark's own (the navigation
// mesh is cached there, so later runs start in a fraction of a second). The last run's save and
// settings are cleared first and the random stream starts afresh, so every run starts the same
// game. False, with the run marked as
// skipped, when the scene cannot be built.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/Options.h"
#include "platform/base/Random.h"
#include "platform/scene/Core.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"

namespace kd::bench {

inline bool StartHeadlessCity(benchmark::State& state, const std::string& dataFolderName) {
    Engine::Reset();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / dataFolderName;
    std::error_code ignored;
    std::filesystem::remove_all(folder / "Saves", ignored);
    std::filesystem::remove(folder / "prefs.sqlite", ignored);
    DataFolder::SetOverride(folder.string());
    // The random stream as a fresh process has it, so that a run plays the same game whichever
    // benchmarks ran before it in this process.
    Random::SetSource(nullptr);
    Random::Current() = RandomSource();
    Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    Options o;
    o.headless = true;
    Application::SetUpServices(o, true);
    if (!SceneManager::LoadSceneNow("Kodrava")) {
        state.SkipWithError("the scene Kodrava cannot be built");
        return false;
    }
    return true;
}

}  // namespace kd::bench
