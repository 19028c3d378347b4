/*
 * Declares a scene component that holds its panels, sliders, labels and pipeline assets as Ref
 * handles and offers a public handler for each menu action. Four string keys name the stored
 * settings. The music state travels as an int with a separate choice of fading, and the level load
 * is a Sequence, so it can spread over several frames.
 */
#pragma once
// The front end: stored settings applied to the renderer and the menu music, the option panel,
// links, and the start of the game with a music fade and a loading screen.
#include <string>

#include "platform/render/RenderPipeline.h"
#include "platform/scene/Core.h"

namespace kd {

class Slider;
class Text;

class MainMenu : public Component {
public:
    // These strings are the keys of stored values, so renaming one cuts the menu off from what was
    // saved under the old name.
    static constexpr const char* PREF_RENDER_SCALE = "RenderScale";
    static constexpr const char* PREF_MUSIC = "MusicState";
    static constexpr const char* PREF_QUALITY = "QualityLevel";
    static constexpr const char* PREF_SHADOWS = "ShadowsState";

    Ref<GameObject> MainMenuUI, OptionMenuUI, LoadingScreenUI, PrivacyPolicyUI;
    Ref<Slider> loadingBar, renderScaleSlider;
    std::string socialLink = "https://example.org/kodrava";
    std::string privacyPolicyURL = "https://example.org/kodrava/privacy";
    Ref<Text> graphicsLowText, graphicsHighText, musicOnText, musicOffText, shadowsOnText, shadowsOffText,
        audioHindiText, audioEnglishText;
    Color normalTextColor{1, 1, 1, 1};
    Color selectedTextColor{0.55f, 1, 0.55f, 1};
    // Two quality levels times two shadow states give four assets, so neither setting alone is
    // enough to name one.
    RenderPipelineAssetPtr urpLowShadowsOn, urpLowShadowsOff, urpHighShadowsOn, urpHighShadowsOff;
    float musicFadeSeconds = 0.6f;

    void Awake() override;

    void onStartButton();
    void onOptionButton();
    void onBackButton();
    void onQuitButton();
    void OpenSocialLink();
    void OpenPrivacyPolicyLink();
    void OpenPrivacyPolicyPopup();
    void ClosePrivacyPolicy();
    void SetGraphicsLow();
    void SetGraphicsHigh();
    void ShadowsOn();
    void ShadowsOff();
    void MusicOn();
    void MusicOff();
    void AudioHindi();
    void AudioEnglish();
    void SetRenderScale(float value);

    void ApplyPipelineFromPrefs();
    static void ApplyRenderScale(float scale);
    void ApplyMusicState(int state, bool fade);
    void RefreshOptionHighlights();
    static void SetTextColorSafe(Text* label, Color color);
    // The name is taken by value because a coroutine can outlive the caller's string; a reference
    // could dangle after the first suspension.
    Sequence LoadLevelAsync(std::string sceneName);

private:
    static float StoredRenderScale();
    static void SetShown(GameObject* panel, bool shown);
};

}  // namespace kd
