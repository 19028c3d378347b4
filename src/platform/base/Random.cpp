#include "platform/base/Random.h"

namespace kd {

void RandomSource::Seed(uint32_t seed) {
    // Spread the seed over the state with splitmix-style steps; the state is never all zero.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    for (auto& s : s_) {
        z += 0x9E3779B97F4A7C15ull;
        uint64_t t = z;
        t = (t ^ (t >> 30)) * 0xBF58476D1CE4E5B9ull;
        t = (t ^ (t >> 27)) * 0x94D049BB133111EBull;
        t ^= t >> 31;
        s = static_cast<uint32_t>(t) | 1u;
    }
}

uint32_t RandomSource::NextU32() {
    uint32_t t = s_[0] ^ (s_[0] << 11);
    s_[0] = s_[1];
    s_[1] = s_[2];
    s_[2] = s_[3];
    s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
    return s_[3];
}

float RandomSource::value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
    return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}

int RandomSource::Range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    return static_cast<int>(a + static_cast<int64_t>(NextU32() % span));
}

float RandomSource::Range(float a, float b) {
    // Rounding in a + (b - a) * v can land one step past an end; keep both ends inclusive and no further.
    return Mathf::Clamp(a + (b - a) * value(), Mathf::Min(a, b), Mathf::Max(a, b));
}

Vector3 RandomSource::insideUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 RandomSource::onUnitSphere() {
    for (;;) {
        Vector3 p = insideUnitSphere();
        float m = p.magnitude();
        if (m > 1e-4f) return p / m;
    }
}

Vector2 RandomSource::insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Quaternion RandomSource::rotation() {
    // Uniform random rotation (Shoemake).
    float u1 = value(), u2 = value() * 2 * Mathf::PI, u3 = value() * 2 * Mathf::PI;
    float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return Quaternion::Normalize({a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)});
}

namespace {
RandomSource& EngineSource() {
    static RandomSource s;
    return s;
}
RandomSource*& Injected() {
    static RandomSource* p = nullptr;
    return p;
}
}  // namespace

RandomSource& Random::Current() { return Injected() ? *Injected() : EngineSource(); }
void Random::SetSource(RandomSource* source) { Injected() = source; }

}  // namespace kd
