#pragma once
// Seedable random numbers. One engine-wide source (Random::...), replaceable by tests.
#include <cstdint>

#include "platform/base/Math.h"

namespace kd {

// xorshift128: fast, small state, the same sequence for the same seed on every machine.
class RandomSource {
public:
    explicit RandomSource(uint32_t seed = 0x4B6F6472u) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t NextU32();
    // [0, 1] inclusive.
    float value();
    // b exclusive; returns a when b <= a.
    int Range(int a, int b);
    // Both ends inclusive.
    float Range(float a, float b);
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Vector2 insideUnitCircle();
    Quaternion rotation();

private:
    uint32_t s_[4];
};

class Random {
public:
    static void InitState(uint32_t seed) { Current().Seed(seed); }
    static float value() { return Current().value(); }
    static int Range(int a, int b) { return Current().Range(a, b); }
    static float Range(float a, float b) { return Current().Range(a, b); }
    static Vector3 insideUnitSphere() { return Current().insideUnitSphere(); }
    static Vector3 onUnitSphere() { return Current().onUnitSphere(); }
    static Vector2 insideUnitCircle() { return Current().insideUnitCircle(); }
    static Quaternion rotation() { return Current().rotation(); }

    static RandomSource& Current();
    // Injects a source (nullptr restores the engine's own). The caller keeps it alive.
    static void SetSource(RandomSource* source);
};

}  // namespace kd
