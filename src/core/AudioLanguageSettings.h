#pragma once
// The stored voice language. Every Get reads the store, so a change in the menu is heard at the
// next line.
#include "core/AudioLanguage.h"

namespace kd {

class AudioLanguageSettings {
public:
    static constexpr const char* PREF_AUDIO_LANG = "AudioLang";
    // English for any stored value above 0, else (also when absent) Hindi.
    static AudioLanguage Get();
    // Stores the value and flushes the store.
    static void Set(AudioLanguage language);
};

}  // namespace kd
