#pragma once
// The source a person speaks or cries through: the one set in the scene, else the object's own,
// else a new one; heard in the world (fully positional, linear fall-off from minDistance to
// maxDistance, at least 0.01 m apart, no Doppler), played on demand, never looping.
#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/scene/Core.h"

namespace kd {

inline AudioSource* SetUpPositionalVoice(Component& owner, Ref<AudioSource>& field, float minDistance,
                                         float maxDistance) {
    AudioSource* s = field.get();
    if (!s) s = owner.GetComponent<AudioSource>();
    if (!s) s = owner.gameObject()->AddComponent<AudioSource>();
    field = s;
    s->playOnAwake = false;
    s->loop = false;
    s->spatialBlend = 1;
    s->rolloffMode = AudioRolloffMode::Linear;
    s->minDistance = std::max(minDistance, 0.01f);
    s->maxDistance = std::max(s->minDistance + 0.01f, maxDistance);
    s->dopplerLevel = 0;
    return s;
}

}  // namespace kd
