/*
 * Checks that the pixel buffer covers the whole picture, then has stb_image_write encode it.
 */
#include "platform/render/Png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kd {

bool Png::Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    // Widening before multiplying keeps large sizes from overflowing int. A longer buffer passes,
    // and its extra bytes are not written.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (error) *error = "the picture has no pixels";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace kd
