/*
 * Turns a seed and a size into a city layout by running a fixed chain of stages over one shared
 * layout. Frame sets the extent, grid lines and river that later stages build on, and plots are
 * reserved before buildings fill the rest. The stages draw from one random source, so reordering
 * them can change the city a seed gives. The finished layout is moved out, so a generator is good
 * for one run.
 */
#include "content/city/CityGenerator.h"

#include "content/city/CityGeneratorStages.h"

namespace kd::content {

float CityHill::HeightAt(float x, float z) const {
    if (radius <= 0) return 0;
    const float d = Vector2{x - center.x, z - center.y}.magnitude();
    if (d >= radius) return 0;
    // Half a cosine wave: full height at the centre, half of it at half the radius, and 0 at the
    // edge, so the hill meets the ground without a step.
    return height * 0.5f * (1.0f + std::cos(Mathf::PI * d / radius));
}

float CityLayout::GroundHeight(float x, float z) const { return hill.HeightAt(x, z); }

const CityBox* CityLayout::FindZone(const std::string& name) const {
    for (const CityBox& z : zones)
        if (z.name == name) return &z;
    return nullptr;
}

namespace citygen {

CityLayout Generator::Run() {
    Frame();
    Grid();
    Districts();
    MountainRoad();
    Heights();
    Waypoints();
    Footpaths();
    Metro();
    Plots();
    Buildings();
    Points();
    Terrain();
    return std::move(L_);
}

void Generator::Frame() {
    const float S = L_.size;
    half_ = S * 0.5f;
    L_.shoreZ = -half_ + 0.12f * S;
    L_.beachTopZ = -half_ + 0.2f * S;
    cityMinX_ = -half_ + 30;
    cityMaxX_ = half_ - 0.22f * S;
    cityMinZ_ = L_.beachTopZ + 25;
    cityMaxZ_ = half_ - 30;
    // Cells come out near 150: at size 1500 the city is 1140 wide, 1140 / 150 = 7.6 rounds to 8,
    // and each cell is 142.5.
    nx_ = std::max(3, static_cast<int>(std::lround((cityMaxX_ - cityMinX_) / 150.0f)));
    nz_ = std::max(3, static_cast<int>(std::lround((cityMaxZ_ - cityMinZ_) / 150.0f)));
    for (int i = 0; i <= nx_; ++i) xs_.push_back(cityMinX_ + (cityMaxX_ - cityMinX_) * i / nx_);
    for (int j = 0; j <= nz_; ++j) zs_.push_back(cityMinZ_ + (cityMaxZ_ - cityMinZ_) * j / nz_);
    riverCol_ = nx_ / 2;
    const float cell = xs_[1] - xs_[0];
    const float riverW = std::min(30.0f, cell * 0.22f);
    const float rc = (xs_[riverCol_] + xs_[riverCol_ + 1]) * 0.5f + R(-0.03f, 0.03f) * cell;
    L_.riverMinX = rc - riverW * 0.5f;
    L_.riverMaxX = rc + riverW * 0.5f;
    reserved_.push_back({{L_.riverMinX - 8, -half_}, {L_.riverMaxX + 8, half_}});
}

}  // namespace citygen

CityLayout CityGenerator::Generate(uint32_t seed, float size) {
    // Written as a negation so that NaN also ends up at the minimum.
    if (!(size >= kMinSize)) size = kMinSize;
    if (size > 6000.0f) size = 6000.0f;
    return citygen::Generator(seed, size).Run();
}

}  // namespace kd::content
