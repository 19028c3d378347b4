#include "platform/render/ParticleSystem.h"

#include <algorithm>

#include "platform/scene/GameObject.h"

namespace kd {
namespace {
std::vector<ParticleSystem*>& Registry() {
    static std::vector<ParticleSystem*> r = [] {
        std::vector<ParticleSystem*> v;
        v.reserve(256);  // the most a city has on at once, so switching one on rarely grows it
        return v;
    }();
    return r;
}

// Particle lists handed from system to system: one switched off gives its (emptied) list back
// with its room, one switched on takes the smallest that is big enough. Once the game has had as
// many systems on at once as it will have, switching them on and off allocates nothing, however
// many systems were made and never used.
std::vector<std::vector<ParticleSystem::Particle>>& Spare() {
    static std::vector<std::vector<ParticleSystem::Particle>> s = [] {
        std::vector<std::vector<ParticleSystem::Particle>> v;
        v.reserve(256);
        return v;
    }();
    return s;
}

void TakeSpare(std::vector<ParticleSystem::Particle>& list, size_t room) {
    auto& spare = Spare();
    size_t best = spare.size();
    for (size_t i = 0; i < spare.size(); ++i)
        if (spare[i].capacity() >= room && (best == spare.size() || spare[i].capacity() < spare[best].capacity()))
            best = i;
    if (best == spare.size()) {
        list.reserve(room);
        return;
    }
    std::swap(list, spare[best]);
    if (spare[best].capacity() == 0) {
        std::swap(spare[best], spare.back());
        spare.pop_back();
    }
}

void GiveSpare(std::vector<ParticleSystem::Particle>& list) {
    if (list.capacity() == 0) return;
    list.clear();
    auto& spare = Spare();
    spare.emplace_back();
    std::swap(spare.back(), list);
}
}  // namespace

float ParticleSystem::NextFloat() {
    if (rng_ == 0) {
        uint64_t seed = randomSeed ? randomSeed : GetInstanceID() * 0x9E3779B97F4A7C15ull;
        rng_ = seed ? seed : 0x2545F4914F6CDD1Dull;
    }
    // xorshift64*
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    uint64_t r = rng_ * 0x2545F4914F6CDD1Dull;
    return static_cast<float>(r >> 40) / static_cast<float>(1u << 24);
}

void ParticleSystem::OnEnable() {
    Registry().push_back(this);
    // Room for all it may hold: emitting then never allocates. The list comes from those that
    // systems switched off gave back, and is made only when none is big enough.
    if (particles_.capacity() < static_cast<size_t>(std::max(0, maxParticles)))
        TakeSpare(particles_, static_cast<size_t>(std::max(0, maxParticles)));
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
    GiveSpare(particles_);
}

const std::vector<ParticleSystem*>& ParticleSystem::All() { return Registry(); }

void ParticleSystem::Play() {
    if (paused_) {
        paused_ = false;
        if (playing_) return;
    }
    if (playing_ && emitting_) return;
    playing_ = true;
    emitting_ = true;
    time_ = 0;
    owed_ = 0;
}

void ParticleSystem::Stop(ParticleSystemStopBehavior behavior) {
    playing_ = false;
    paused_ = false;
    emitting_ = false;
    owed_ = 0;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) particles_.clear();
}

void ParticleSystem::Pause() { paused_ = true; }

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < std::max(0, maxParticles); ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    Transform* t = transform();
    // A direction inside the cone around forward.
    float angle = Mathf::Clamp(shapeAngle, 0.0f, 180.0f) * Mathf::Deg2Rad;
    float cosA = 1.0f - NextFloat() * (1.0f - std::cos(angle));
    float sinA = std::sqrt(Mathf::Max(0.0f, 1.0f - cosA * cosA));
    float phi = NextFloat() * 2.0f * Mathf::PI;
    Vector3 local{sinA * std::cos(phi), sinA * std::sin(phi), cosA};
    Vector3 dir = t->rotation() * local;
    Particle p;
    p.position = t->position();
    if (shapeRadius > 0.0f) {
        Vector3 r{NextFloat() * 2 - 1, NextFloat() * 2 - 1, NextFloat() * 2 - 1};
        p.position += r.normalized() * (shapeRadius * NextFloat());
    }
    p.velocity = dir * startSpeed;
    p.lifetime = Mathf::Max(startLifetime, 1e-3f);
    p.size = startSize;
    p.color = startColor;
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0.0f || paused_) return;
    const Vector3 gravity = Vector3{0, -9.81f, 0} * gravityModifier;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(
        std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
        particles_.end());
    if (!playing_) return;
    if (emitting_) {
        float step = dt;
        if (!loop && time_ + step > duration) step = Mathf::Max(0.0f, duration - time_);
        owed_ += Mathf::Max(0.0f, rateOverTime) * step;
        int n = static_cast<int>(owed_);
        owed_ -= static_cast<float>(n);
        Emit(n);
        time_ += dt;
        if (!loop && time_ >= duration) {
            emitting_ = false;
            time_ = duration;
        } else if (loop && duration > 0.0f) {
            time_ = std::fmod(time_, duration);
        }
    }
    // A finished one-shot stops playing once its last particle is gone.
    if (!emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace kd
