/*
 * Renders a generated city to a pixel buffer and to a PNG file and checks both. World positions
 * taken from the layout are turned into pixels with the map's own WorldToPixel, and the colours
 * there are compared loosely by channel, so exact shades may change. The file test reads the
 * header bytes back.
 */
#include "support/TestWorld.h"

#include "content/city/CityGenerator.h"
#include "content/city/CityMap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kd::content {
namespace {

TEST(CityMap, ShowsRoadsWaterAndLandWhereTheyAre) {
    const CityLayout city = CityGenerator::Generate(5, CityGenerator::kMinSize);
    const int n = 600;
    const std::vector<uint8_t> px = CityMap::Render(city, n);
    ASSERT_EQ(px.size(), static_cast<size_t>(n * n * 4));
    auto at = [&](Vector3 w) {
        const Vector2 p = CityMap::WorldToPixel(city, n, w);
        // Rows follow one another with four bytes to a pixel: pixel (10, 2) of a 600-wide map
        // starts at (2 * 600 + 10) * 4 = 4840.
        const size_t i = (static_cast<size_t>(p.y) * n + static_cast<size_t>(p.x)) * 4;
        return Color{px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f, 1};
    };
    const Color road = at(city.waypoints.back().position);  // on the mountain road, clear of the metro
    EXPECT_LT(road.r, 0.4f);
    const Color sea = at({0, 0, -city.size * 0.48f});
    EXPECT_GT(sea.b, sea.r + 0.2f);
    const Color hill = at({city.hill.center.x, 0, city.hill.center.y});
    EXPECT_GT(hill.g, hill.b);
    // North is up: the sea (south) is at the bottom rows.
    EXPECT_GT(CityMap::WorldToPixel(city, n, {0, 0, -100}).y, CityMap::WorldToPixel(city, n, {0, 0, 100}).y);
}

TEST(CityMap, WritesAReadablePngAndRefusesAnUnwritablePath) {
    test::TempDataFolder folder;
    const CityLayout city = CityGenerator::Generate(5, CityGenerator::kMinSize);
    const auto file = folder.path() / "map" / "m.png";
    ASSERT_TRUE(CityMap::WritePng(city, 64, file));
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG's 8-byte signature and 25-byte IHDR chunk make 33 bytes, so the reads below stay in
    // range.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    // PNG stores its integers with the highest byte first.
    auto be32 = [&](size_t o) { return (bytes[o] << 24) | (bytes[o + 1] << 16) | (bytes[o + 2] << 8) | bytes[o + 3]; };
    EXPECT_EQ(be32(16), 64);  // IHDR width and height
    EXPECT_EQ(be32(20), 64);
    // The parent of this path is the file just written, so it cannot serve as a folder.
    EXPECT_FALSE(CityMap::WritePng(city, 64, file / "inside-a-file.png"));
}

}  // namespace
}  // namespace kd::content
