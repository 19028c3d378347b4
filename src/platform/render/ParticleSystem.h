#pragma once
// A CPU particle emitter simulated on game (scaled) time, drawn as billboards. Particles live in
// world space and leave the emitter behind when it moves. Emission goes out of a cone around the
// object's forward axis (180 degrees is every direction). Each system has its own random stream,
// so effects never disturb the game's random numbers.
#include <cstdint>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace kd {

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

class ParticleSystem : public Component {
public:
    struct Particle {
        Vector3 position, velocity;
        float age = 0, lifetime = 1, size = 1;
        Color color;
    };

    // Main settings.
    float duration = 5.0f;
    bool loop = true;
    bool playOnAwake = true;
    float startLifetime = 2.0f;
    float startSpeed = 3.0f;
    float startSize = 0.3f;
    Color startColor = Color::white();
    float gravityModifier = 0.0f;
    int maxParticles = 500;
    // Emission and shape.
    float rateOverTime = 10.0f;  // particles per second
    float shapeAngle = 25.0f;    // cone half-angle in degrees
    float shapeRadius = 0.0f;    // start points spread over a sphere of this radius
    // Over each particle's life: size and colour go from the start values to these factors.
    float endSizeMultiplier = 1.0f;
    Color endColorMultiplier{1, 1, 1, 0};
    bool additive = false;
    uint32_t randomSeed = 0;  // 0: from the object's id

    void Play();
    void Stop(ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    // Freezes emission and every particle until Play.
    void Pause();
    void Clear();
    // Emits now, whether playing or not.
    void Emit(int count);
    // Moves the system on by dt seconds (the render system does this once a frame).
    void Simulate(float dt);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return playing_ && !paused_ && emitting_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
    // Still emitting or showing particles.
    bool IsAlive() const { return isEmitting() || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }

    // Switching the object on plays a playOnAwake system from the start; switching it off
    // stops it and clears its particles.
    void OnEnable() override;
    void OnDisable() override;
    static const std::vector<ParticleSystem*>& All();

private:
    float NextFloat();  // [0, 1)
    void EmitOne();
    std::vector<Particle> particles_;
    bool playing_ = false, paused_ = false, emitting_ = false;
    float time_ = 0, owed_ = 0;
    uint64_t rng_ = 0;
};

}  // namespace kd
