// The input action map reader over any JSON text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Log.h"
#include "platform/input/InputActionAsset.h"

using namespace kd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetMinimumLevel(LogLevel::Error);
        return true;
    }();
    (void)quiet;
    std::string error;
    auto asset = InputActionAsset::TryFromJson(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!asset && error.empty()) __builtin_trap();  // a refusal says why
    return 0;
}
