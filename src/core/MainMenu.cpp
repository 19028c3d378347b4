/*
 * Runs the main menu: its panels, the stored options and the move into the game scene. Awake
 * brings the stored values into range and applies them; after that each option handler stores its
 * value, flushes the store, applies the change and, where a label shows the choice, recolours the
 * labels. The preference store is the only state for the options, so pipeline and highlights are
 * worked out from it each time.
 */
#include "core/MainMenu.h"

#include "core/AudioLanguageSettings.h"
#include "core/MenuMusicFader.h"
#include "platform/input/Cursor.h"
#include "platform/net/Url.h"
#include "platform/storage/Prefs.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace kd {

// An absent value gives 1, and a stored 0.3 comes back as 0.5.
float MainMenu::StoredRenderScale() { return Mathf::Clamp(Prefs::GetFloat(PREF_RENDER_SCALE, 1.0f), 0.5f, 1.0f); }

void MainMenu::SetShown(GameObject* panel, bool shown) {
    if (panel) panel->SetActive(shown);
}

void MainMenu::Awake() {
    Cursor::SetLockState(CursorLockMode::None);
    Cursor::SetVisible(true);

    // Writes the values back as exactly 0 or 1, because ApplyPipelineFromPrefs compares for
    // equality: a stored quality of 3 becomes 1, and -1 becomes 0.
    Prefs::SetInt(PREF_QUALITY, Prefs::GetInt(PREF_QUALITY, 0) > 0 ? 1 : 0);
    Prefs::SetInt(PREF_SHADOWS, Prefs::GetInt(PREF_SHADOWS, 1) != 0 ? 1 : 0);
    Prefs::SetInt(AudioLanguageSettings::PREF_AUDIO_LANG,
                  Prefs::GetInt(AudioLanguageSettings::PREF_AUDIO_LANG, 0) > 0 ? 1 : 0);
    float scale = StoredRenderScale();
    Prefs::SetFloat(PREF_RENDER_SCALE, scale);

    // The pipeline is chosen before the scale is applied, since the scale is set on whichever
    // pipeline is current.
    ApplyPipelineFromPrefs();
    ApplyRenderScale(scale);
    // Moves the handle without raising the slider's change event, so showing the value does not
    // count as a change by the player.
    if (Slider* s = renderScaleSlider.get()) s->SetValueWithoutNotify(scale);
    // At start the music takes its stored state at once; the fade is for changes made in the menu.
    ApplyMusicState(Prefs::GetInt(PREF_MUSIC, 1), false);
    RefreshOptionHighlights();
}

void MainMenu::ApplyPipelineFromPrefs() {
    int q = Prefs::GetInt(PREF_QUALITY, 0);
    int sh = Prefs::GetInt(PREF_SHADOWS, 1);
    RenderPipelineAssetPtr chosen;
    if (q == 0 && sh == 1)
        chosen = urpLowShadowsOn;
    else if (q == 0 && sh == 0)
        chosen = urpLowShadowsOff;
    else if (q == 1 && sh == 1)
        chosen = urpHighShadowsOn;
    else if (q == 1 && sh == 0)
        chosen = urpHighShadowsOff;
    // If the asset for this combination is not assigned, the current pipeline stays.
    if (chosen) RenderPipeline::SetCurrent(chosen);
}

void MainMenu::ApplyRenderScale(float scale) {
    if (const auto& p = RenderPipeline::current()) p->SetRenderScale(scale);
}

// Without a fader nothing happens. The fade length is handed over on each call, so the menu's
// setting is the one in force.
void MainMenu::ApplyMusicState(int state, bool fade) {
    MenuMusicFader* f = MenuMusicFader::Instance();
    if (!f) return;
    f->fadeSeconds = musicFadeSeconds;
    if (fade)
        f->FadeTo(state);
    else
        f->SetImmediate(state);
}

void MainMenu::SetTextColorSafe(Text* label, Color color) {
    if (label) label->color = color;
}

// All eight labels go back to the normal colour first, then one of each pair is marked, so no
// earlier choice stays lit.
void MainMenu::RefreshOptionHighlights() {
    for (Text* t : {graphicsLowText.get(), graphicsHighText.get(), musicOnText.get(), musicOffText.get(),
                    shadowsOnText.get(), shadowsOffText.get(), audioHindiText.get(), audioEnglishText.get()})
        SetTextColorSafe(t, normalTextColor);
    SetTextColorSafe(Prefs::GetInt(PREF_QUALITY, 0) != 0 ? graphicsHighText.get() : graphicsLowText.get(),
                     selectedTextColor);
    SetTextColorSafe(Prefs::GetInt(PREF_MUSIC, 1) == 1 ? musicOnText.get() : musicOffText.get(), selectedTextColor);
    SetTextColorSafe(Prefs::GetInt(PREF_SHADOWS, 1) == 1 ? shadowsOnText.get() : shadowsOffText.get(),
                     selectedTextColor);
    SetTextColorSafe(
        Prefs::GetInt(AudioLanguageSettings::PREF_AUDIO_LANG, 0) < 1 ? audioHindiText.get() : audioEnglishText.get(),
        selectedTextColor);
}

namespace {
// Flushes at once, so the choice does not depend on a later save.
void StoreAndFlush(const char* key, int value) {
    Prefs::SetInt(key, value);
    Prefs::Save();
}
}  // namespace

void MainMenu::SetGraphicsLow() {
    StoreAndFlush(PREF_QUALITY, 0);
    ApplyPipelineFromPrefs();
    // The scale belongs to the pipeline asset, so it has to be set again after every switch; the
    // other quality and shadow handlers do the same.
    ApplyRenderScale(StoredRenderScale());
    RefreshOptionHighlights();
}

void MainMenu::SetGraphicsHigh() {
    StoreAndFlush(PREF_QUALITY, 1);
    ApplyPipelineFromPrefs();
    ApplyRenderScale(StoredRenderScale());
    RefreshOptionHighlights();
}

void MainMenu::ShadowsOn() {
    StoreAndFlush(PREF_SHADOWS, 1);
    ApplyPipelineFromPrefs();
    ApplyRenderScale(StoredRenderScale());
    RefreshOptionHighlights();
}

void MainMenu::ShadowsOff() {
    StoreAndFlush(PREF_SHADOWS, 0);
    ApplyPipelineFromPrefs();
    ApplyRenderScale(StoredRenderScale());
    RefreshOptionHighlights();
}

void MainMenu::SetRenderScale(float value) {
    // Clamped before storing, so a value of 0.2 is both saved and applied as 0.5.
    float v = Mathf::Clamp(value, 0.5f, 1.0f);
    Prefs::SetFloat(PREF_RENDER_SCALE, v);
    Prefs::Save();
    ApplyRenderScale(v);
}

void MainMenu::MusicOn() {
    StoreAndFlush(PREF_MUSIC, 1);
    ApplyMusicState(1, true);
    RefreshOptionHighlights();
}

void MainMenu::MusicOff() {
    StoreAndFlush(PREF_MUSIC, 0);
    ApplyMusicState(0, true);
    RefreshOptionHighlights();
}

void MainMenu::AudioHindi() {
    AudioLanguageSettings::Set(AudioLanguage::Hindi);
    RefreshOptionHighlights();
}

void MainMenu::AudioEnglish() {
    AudioLanguageSettings::Set(AudioLanguage::English);
    RefreshOptionHighlights();
}

void MainMenu::onOptionButton() {
    SetShown(MainMenuUI.get(), false);
    SetShown(OptionMenuUI.get(), true);
    if (Slider* s = renderScaleSlider.get()) s->SetValueWithoutNotify(StoredRenderScale());
    RefreshOptionHighlights();
}

// Serves both sub-panels: whichever was open is closed.
void MainMenu::onBackButton() {
    SetShown(MainMenuUI.get(), true);
    SetShown(OptionMenuUI.get(), false);
    SetShown(PrivacyPolicyUI.get(), false);
}

void MainMenu::OpenPrivacyPolicyPopup() {
    // With no popup panel assigned, the policy opens as a web page and the menu panels stay as
    // they are.
    if (!PrivacyPolicyUI) {
        Url::Open(privacyPolicyURL);
        return;
    }
    SetShown(MainMenuUI.get(), false);
    SetShown(OptionMenuUI.get(), false);
    SetShown(PrivacyPolicyUI.get(), true);
}

void MainMenu::ClosePrivacyPolicy() {
    SetShown(PrivacyPolicyUI.get(), false);
    SetShown(MainMenuUI.get(), true);
}

void MainMenu::OpenSocialLink() { Url::Open(socialLink); }
void MainMenu::OpenPrivacyPolicyLink() { Url::Open(privacyPolicyURL); }
void MainMenu::onQuitButton() { Engine::Quit(); }

void MainMenu::onStartButton() { StartSequence(LoadLevelAsync("Kodrava")); }

// The name is taken by value because the coroutine outlives the call: a reference to the caller's
// temporary string would dangle after the first wait.
Sequence MainMenu::LoadLevelAsync(std::string sceneName) {
    ApplyMusicState(0, true);
    SetShown(MainMenuUI.get(), false);
    SetShown(OptionMenuUI.get(), false);
    SetShown(PrivacyPolicyUI.get(), false);
    SetShown(LoadingScreenUI.get(), true);
    // Loading starts only after the fade has had its full time. Unscaled time keeps the wait
    // running even if the time scale is 0.
    if (musicFadeSeconds > 0) {
        float t = 0;
        while (t < musicFadeSeconds) {
            t += Time::unscaledDeltaTime();
            co_await NextFrame();
        }
    }
    AsyncOperationPtr op = SceneManager::LoadSceneAsync(sceneName);
    while (!op->isDone()) {
        // Progress of 0.9 already fills the bar: 0.45 shows as half, and anything above 0.9 is
        // held at 1.
        if (Slider* bar = loadingBar.get()) bar->SetValue(Mathf::Clamp01(op->progress() / 0.9f));
        co_await NextFrame();
    }
}

}  // namespace kd
