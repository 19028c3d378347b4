/*
 * Reads and writes the voice language as one stored integer; nothing is cached here, so the store
 * alone decides.
 */
#include "core/AudioLanguageSettings.h"

#include "platform/storage/Prefs.h"

namespace kd {

AudioLanguage AudioLanguageSettings::Get() {
    return Prefs::GetInt(PREF_AUDIO_LANG, 0) > 0 ? AudioLanguage::English : AudioLanguage::Hindi;
}

void AudioLanguageSettings::Set(AudioLanguage language) {
    Prefs::SetInt(PREF_AUDIO_LANG, static_cast<int>(language));
    Prefs::Save();
}

}  // namespace kd
