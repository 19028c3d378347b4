/*
 * Draws the city layout as a flat picture by painting filled shapes into one RGBA buffer. Render
 * sets up a Canvas, whose shapes all end in Canvas::Put, and works from the land up to the
 * markers; later shapes cover earlier ones, so the order of its steps decides what stays visible.
 * WorldToPixel repeats the canvas mapping for callers, and WritePng saves what Render returns.
 */
#include "content/city/CityMap.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/base/Log.h"
#include "platform/render/Png.h"

namespace kd::content {
namespace {

struct Canvas {
    int n;
    float scale;  // pixels per metre
    float half;
    std::vector<uint8_t> px;
    // Blends c over the pixel by its alpha and drops points outside the image, so shapes may hang
    // over the edge. Colour parts must stay within 0 to 1 to fit a byte.
    void Put(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= n || y >= n) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
        const float a = c.a;
        p[0] = static_cast<uint8_t>(p[0] * (1 - a) + 255 * c.r * a);
        p[1] = static_cast<uint8_t>(p[1] * (1 - a) + 255 * c.g * a);
        p[2] = static_cast<uint8_t>(p[2] * (1 - a) + 255 * c.b * a);
        p[3] = 255;
    }
    // Rows grow southwards while z grows north, hence half - z. With half 500 and scale 0.5 the
    // origin lands on (250, 250).
    Vector2 ToPx(float x, float z) const { return {(x + half) * scale, (half - z) * scale}; }
    void Rect(float x0, float z0, float x1, float z1, Color c) {
        const Vector2 a = ToPx(x0, z1), b = ToPx(x1, z0);
        // The range takes in pixels that are only partly covered: edges at 2.3 and 5.0 fill
        // columns 2 to 4.
        for (int y = static_cast<int>(std::floor(a.y)); y <= static_cast<int>(std::ceil(b.y)) - 1; ++y)
            for (int x = static_cast<int>(std::floor(a.x)); x <= static_cast<int>(std::ceil(b.x)) - 1; ++x)
                Put(x, y, c);
    }
    void Disc(Vector2 c, float r, Color col) {
        for (int y = static_cast<int>(c.y - r); y <= static_cast<int>(c.y + r); ++y)
            for (int x = static_cast<int>(c.x - r); x <= static_cast<int>(c.x + r); ++x)
                if ((Vector2{x + 0.5f, y + 0.5f} - c).magnitude() <= r) Put(x, y, col);
    }
    void Line(Vector3 a, Vector3 b, float widthMetres, Color c) {
        const Vector2 pa = ToPx(a.x, a.z), pb = ToPx(b.x, b.z);
        // The least radius of 0.6 pixels keeps roads from fading out on small images. The discs
        // overlap, so a see-through colour would build up along the line.
        const float r = std::max(0.6f, widthMetres * scale * 0.5f);
        const int steps = std::max(1, static_cast<int>((pb - pa).magnitude() / std::max(0.5f, r * 0.5f)));
        for (int k = 0; k <= steps; ++k) Disc(pa + (pb - pa) * (k / float(steps)), r, c);
    }
};

}  // namespace

// pixels must be the side of the image as drawn, after Render's clamp, or points drift away from
// the picture.
Vector2 CityMap::WorldToPixel(const CityLayout& city, int pixels, Vector3 w) {
    const float half = city.size * 0.5f, scale = pixels / city.size;
    return {(w.x + half) * scale, (half - w.z) * scale};
}

std::vector<uint8_t> CityMap::Render(const CityLayout& city, int pixels) {
    pixels = std::clamp(pixels, 8, 4096);
    Canvas c{pixels, pixels / std::max(1.0f, city.size), city.size * 0.5f, {}};
    c.px.assign(static_cast<size_t>(pixels) * pixels * 4, 0);
    const float h = c.half;
    c.Rect(-h, -h, h, h, {0.55f, 0.62f, 0.45f, 1});  // land
    for (const CitySlab& s : city.slabs) {
        if (s.kind == SlabKind::Beach) c.Rect(s.min.x, s.min.y, s.max.x, s.max.y, {0.9f, 0.83f, 0.6f, 1});
        if (s.kind == SlabKind::Plaza) c.Rect(s.min.x, s.min.y, s.max.x, s.max.y, {0.8f, 0.76f, 0.7f, 1});
    }
    // The hill in rings of height.
    if (city.hill.radius > 0)
        for (int k = 1; k <= 5; ++k) {
            // The discs shrink from 5/6 to 1/6 of the radius and are half transparent, so their
            // layers add up towards the top.
            const float r = city.hill.radius * (1 - k / 6.0f);
            const Vector2 p = c.ToPx(city.hill.center.x, city.hill.center.y);
            c.Disc(p, r * c.scale, {0.45f - 0.03f * k, 0.5f - 0.02f * k, 0.35f, 0.5f});
        }
    for (const CityWater& w : city.water) c.Rect(w.min.x, w.min.z, w.max.x, w.max.z, {0.2f, 0.45f, 0.7f, 1});
    for (const CityBox& b : city.buildings) {
        const float t = std::clamp(b.size.y / 80.0f, 0.0f, 1.0f);
        c.Rect(b.min().x, b.min().z, b.max().x, b.max().z, {0.72f - 0.3f * t, 0.7f - 0.3f * t, 0.68f - 0.25f * t, 1});
    }
    // Two passes over the roads: all the light edging first, then the dark roadway. Done road by
    // road, a later road's edging would cut across an earlier roadway at junctions.
    for (const CityRoad& r : city.roads)
        for (size_t k = 1; k < r.points.size(); ++k)
            c.Line(r.points[k - 1], r.points[k], 9.0f, {0.92f, 0.92f, 0.9f, 1});
    for (const CityRoad& r : city.roads)
        for (size_t k = 1; k < r.points.size(); ++k) c.Line(r.points[k - 1], r.points[k], 5.0f, {0.3f, 0.3f, 0.32f, 1});
    for (const CityMetroLine& m : city.metroLines) {
        const Color col = m.name == "TrainA" ? Color{0.85f, 0.2f, 0.2f, 1} : Color{0.2f, 0.35f, 0.85f, 1};
        const auto& p = m.controlPoints;
        for (size_t k = 0; k < p.size(); ++k) c.Line(p[k], p[(k + 1) % p.size()], 3.0f, col);
        for (const CityStation& s : m.stations) c.Disc(c.ToPx(s.trackPoint.x, s.trackPoint.z), 8.0f * c.scale + 1, col);
    }
    for (const CityBox& f : city.fuelStations)
        c.Disc(c.ToPx(f.center.x, f.center.z), 10 * c.scale + 1, {1, 0.6f, 0.1f, 1});
    c.Disc(c.ToPx(city.policeStation.center.x, city.policeStation.center.z), 10 * c.scale + 1, {0.1f, 0.2f, 0.8f, 1});
    c.Disc(c.ToPx(city.weaponShop.center.x, city.weaponShop.center.z), 10 * c.scale + 1, {0.6f, 0.1f, 0.1f, 1});
    return std::move(c.px);
}

bool CityMap::WritePng(const CityLayout& city, int pixels, const std::filesystem::path& file) {
    // Clamped here as well, since the size given to Png::Write must match the buffer from Render.
    pixels = std::clamp(pixels, 8, 4096);
    const std::vector<uint8_t> px = Render(city, pixels);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!Png::Write(file.string(), pixels, pixels, px)) {
        Log::Warning("city: could not write the map image {}", file.string());
        return false;
    }
    return true;
}

}  // namespace kd::content
