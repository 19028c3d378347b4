#pragma once
// The menu music player. The first one lives for the whole run; later ones remove themselves.
#include "core/ExecutionOrder.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Core.h"

namespace kd {

class MenuMusicFader : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::MenuMusicFader;
    static MenuMusicFader* Instance() { return instance_.get(); }

    Ref<AudioSource> source;
    float fadeSeconds = 0.5f;
    float targetVolume = 1.0f;
    SequenceHandle routine;

    void Awake() override;
    void OnDestroy() override;

    // 1 on, anything else off; stops a running fade and starts a new one.
    void FadeTo(int state);
    // Without a fade: on unmutes at targetVolume and plays; off mutes at volume 0.
    void SetImmediate(int state);

private:
    Sequence Fade(int state);
    static Ref<MenuMusicFader> instance_;
};

}  // namespace kd
