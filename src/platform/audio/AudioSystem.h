#pragma once
// Moves play positions on every frame and hands the sources to the backend.
#include <memory>

#include "platform/scene/Engine.h"

namespace kd {

class AudioSource;
class AudioListener;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // Called once a frame after play positions moved, with the active listener (may be null).
    virtual void Sync(AudioListener* listener) = 0;
    virtual void OnSourceGone(AudioSource&) {}
};

class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend);
    ~AudioSystem() override;
    void Present() override;
    FramePhase presentPhase() const override { return FramePhase::Audio; }
    void OnSceneUnloading(Scene&) override;
    AudioBackend& backend() { return *backend_; }

    // The first enabled listener of the loaded scenes.
    static AudioListener* ActiveListener();
    // The backend of the running audio system, if any.
    static AudioBackend* CurrentBackend();

private:
    std::unique_ptr<AudioBackend> backend_;
};

std::unique_ptr<AudioBackend> MakeNullAudioBackend();
// OpenAL Soft; falls back to the null backend (with one log line) when no device opens.
std::unique_ptr<AudioBackend> MakeOpenAlBackend();

}  // namespace kd
