#include "city/Birds.h"

#include <cmath>

namespace kd {

void Birds::Start() {
    angle = Random::Range(0.0f, 360.0f);
    radius += Random::Range(-5.0f, 5.0f);
    heightOffset += Random::Range(-2.0f, 2.0f);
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
