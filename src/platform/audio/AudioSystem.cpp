/*
 * Drives sound once a frame: every enabled source moves on first, then the backend matches its
 * voices to the new positions. The system owns its backend and also publishes it through a static
 * pointer, so a source being disabled can reach it without knowing the system.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Time.h"

namespace kd {
namespace {
AudioBackend*& Current() {
    static AudioBackend* b = nullptr;
    return b;
}

class NullAudioBackend final : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    // Nothing is played, so a restart request just counts as done.
    void Sync(AudioListener*) override {
        for (AudioSource* s : AudioSource::All()) s->restartRequested = false;
    }
};
}  // namespace

std::unique_ptr<AudioBackend> MakeNullAudioBackend() { return std::make_unique<NullAudioBackend>(); }

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
    Current() = backend_.get();
}

AudioSystem::~AudioSystem() {
    // If a newer system has taken over, its backend stays current.
    if (Current() == backend_.get()) Current() = nullptr;
}

AudioBackend* AudioSystem::CurrentBackend() { return Current(); }

AudioListener* AudioSystem::ActiveListener() {
    for (AudioListener* l : AudioListener::All())
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

void AudioSystem::Present() {
    float dt = Time::unscaledDeltaTime();
    // By index over the live list: no copy each frame, and safe if one is switched off meanwhile.
    const std::vector<AudioSource*>& sources = AudioSource::All();
    for (size_t i = 0; i < sources.size(); ++i) sources[i]->Advance(dt, AudioListener::pause);
    backend_->Sync(ActiveListener());
}

void AudioSystem::OnSceneUnloading(Scene&) {}

}  // namespace kd
