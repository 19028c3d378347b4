#pragma once
// PNG files of RGBA pictures (captured frames, the city map).
#include <cstdint>
#include <string>
#include <vector>

namespace kd {

class Png {
public:
    // rgba: width * height * 4 bytes, rows from the top. False with a reason on failure.
    static bool Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                      std::string* error = nullptr);
};

}  // namespace kd
