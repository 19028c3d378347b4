/*
 * Refuses a pixel buffer too small for its image, otherwise leaves the writing to Png::Write.
 */
#include "platform/render/Screenshot.h"

#include "platform/render/Png.h"

namespace kd {

bool Screenshot::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                          std::string* error) {
    // Four bytes a pixel: 2 x 2 needs 16, and a longer buffer passes.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (error) *error = "screenshot has no pixels";
        return false;
    }
    return Png::Write(path, width, height, rgba, error);
}

}  // namespace kd
