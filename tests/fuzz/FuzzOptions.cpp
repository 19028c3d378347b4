// The command line reader: the input is the arguments, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/app/Options.h"

using namespace kd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    Options o;
    std::string error;
    if (!ParseOptions(args, o, error) && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    return 0;
}
