/*
 * Moves the menu music between silence and targetVolume, at once or over time, on a single player
 * that survives scene loads. FadeTo keeps the handle of the running Fade, which clears it on
 * finishing.
 */
#include "core/MenuMusicFader.h"

namespace kd {

Ref<MenuMusicFader> MenuMusicFader::instance_;

void MenuMusicFader::Awake() {
    // A later copy leaves before it can claim the instance or survive a load.
    if (instance_ && instance_.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance_ = this;
    DontDestroyOnLoad(gameObject());
    if (!source) source = GetComponent<AudioSource>();
}

void MenuMusicFader::OnDestroy() {
    if (instance_.get() == this) instance_ = nullptr;
}

void MenuMusicFader::FadeTo(int state) {
    if (!source) return;
    // Two fades at once would both write the volume.
    StopSequence(routine);
    routine = StartSequence(Fade(state));
}

void MenuMusicFader::SetImmediate(int state) {
    AudioSource* s = source.get();
    if (!s) return;
    if (state == 1) {
        s->mute = false;
        s->volume = targetVolume;
        if (s->clip && !s->isPlaying()) s->Play();
    } else {
        s->volume = 0;
        s->mute = true;
    }
}

Sequence MenuMusicFader::Fade(int state) {
    AudioSource* s = source.get();
    if (!s) co_return;
    float start = s->volume;
    bool on = state == 1;
    float end = 0.0f;
    if (on) {
        s->mute = false;
        if (s->clip && !s->isPlaying()) s->Play();
        end = targetVolume;
    }
    float t = 0;
    while (t < 1.0f) {
        // Unscaled time keeps the fade moving at time scale 0. A frame of 0.05 s with fadeSeconds
        // 0.5 adds 0.1; the floor of 0.01 prevents division by zero.
        t += Time::unscaledDeltaTime() / Mathf::Max(fadeSeconds, 0.01f);
        if (AudioSource* src = source.get()) src->volume = start + Mathf::Clamp01(t) * (end - start);
        co_await NextFrame();
    }
    if (AudioSource* src = source.get()) {
        src->volume = end;
        if (!on) src->mute = true;
    }
    routine = {};
}

}  // namespace kd
