#include "city/Birds.h"

#include <cmath>
#include <cstring>

namespace kd {

void Birds::Start() {
    // Decoration draws from a stream of its own, seeded by where the bird circles: adding or
    // moving birds changes no other draw of the game.
    uint32_t seed = 0x9E3779B9u;
    for (float v : {center.x, center.y, center.z, radius, speed}) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        seed = (seed ^ bits) * 0x01000193u;
    }
    RandomSource r(seed);
    angle = r.Range(0.0f, 360.0f);
    radius += r.Range(-5.0f, 5.0f);
    heightOffset += r.Range(-2.0f, 2.0f);
}

void Birds::Update() {
    const float dir = clockwise ? -1.0f : 1.0f;
    angle += dir * speed * Time::deltaTime();
    const float a = angle * Mathf::Deg2Rad;
    const float y = center.y + heightOffset + bobAmplitude * std::sin(Time::time() * bobFrequency);
    const Vector3 p{center.x + radius * std::cos(a), y, center.z + radius * std::sin(a)};
    transform()->SetPosition(p);
    if (!lookForward) return;
    const float b = (angle + dir) * Mathf::Deg2Rad;
    const Vector3 ahead{center.x + radius * std::cos(b), y, center.z + radius * std::sin(b)};
    const Vector3 d = ahead - p;
    if (d.sqrMagnitude() > 0.0001f) transform()->SetRotation(Quaternion::LookRotation(d, Vector3::up()));
}

}  // namespace kd
