#pragma once
// Builds the city from a seed: the same seed and size give the same city on every machine.
#include <cstdint>

#include "content/city/CityLayout.h"

namespace kd::content {

class CityGenerator {
public:
    static constexpr float kDefaultSize = 1500.0f;
    static constexpr float kMinSize = 600.0f;  // three blocks each way
    static constexpr uint32_t kDefaultSeed = 20240901u;
    // size is the side of the square the city fills (kMinSize to 6 km; other values are clamped).
    static CityLayout Generate(uint32_t seed, float size = kDefaultSize);
};

}  // namespace kd::content
