// The --script reader over any text, then the timeline played over a few frames, far times
// included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Log.h"
#include "platform/input/InputState.h"
#include "platform/input/ScriptPlayer.h"

using namespace kd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetMinimumLevel(LogLevel::Error);
        return true;
    }();
    (void)quiet;
    ScriptPlayer player;
    std::string error;
    if (!player.Load(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();  // one line, always
        return 0;
    }
    const double times[] = {0.0, 1.0 / 60, 0.5, 1.0, 2.5, 10.0, 60.0, 3600.0, 1e9};
    for (double t : times) {
        player.Advance(t);
        InputState::BeginFrame();
    }
    return 0;
}
