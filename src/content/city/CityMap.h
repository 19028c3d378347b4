#pragma once
// The top-down map of the city for the full-screen map: north up, east right, the whole square
// the city fills.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "content/city/CityLayout.h"

namespace kd::content {

class CityMap {
public:
    // RGBA pixels, row by row from the north edge; pixels is the side of the square image (8 to 4096).
    static std::vector<uint8_t> Render(const CityLayout& city, int pixels);
    // Pixel (column, row) of a world point on an image of the given side.
    static Vector2 WorldToPixel(const CityLayout& city, int pixels, Vector3 world);
    // Renders and writes a PNG; false (and a log line) when it cannot be written.
    static bool WritePng(const CityLayout& city, int pixels, const std::filesystem::path& file);
};

}  // namespace kd::content
