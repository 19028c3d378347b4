// The front end "MainMenu": the menu music, the four panels and their controls.
#include "content/AdsService.h"
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "core/LoadingTips.h"
#include "core/MainMenu.h"
#include "core/MenuMusicFader.h"
#include "core/MobileFrameRate.h"
#include "core/PlayStoreUpdateButton.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderPipeline.h"

namespace kd::content {
namespace {

// Anchor at the middle of the parent. Positions given with it are offsets from there, with y
// upwards: {0, 330} lies above the middle, {0, -190} below it.
constexpr Vector2 kCenter{0.5f, 0.5f};

// Makes the caption of an options button as a text of its own, at the same position as the button,
// which is built with an empty caption. The caller keeps the returned pointer in a MainMenu field,
// so the menu can reach the caption without going through the button.
Text* OptionLabel(Transform* panel, const std::string& name, const std::string& text, Vector2 pos) {
    return MakeText(panel, name, text, kCenter, pos, {260, 60}, 34);
}

// Builds the whole menu in one pass. The MainMenu component is created before the panels because
// the button callbacks capture its pointer; its panel, label and slider fields are then filled in
// as each piece is made. All four panels are built up front, and just the main one is left active
// at the end.
void BuildMainMenu(Scene&) {
    // The music player registers first, so the stored music state reaches it.
    GameObject* music = GameObject::Create("MenuMusic");
    auto* source = music->AddComponent<AudioSource>();
    source->clip = AudioClips::Get("menu_music");
    source->loop = true;
    source->playOnAwake = true;
    music->AddComponent<MenuMusicFader>();

    GameObject::Create("FrameRate")->AddComponent<MobileFrameRate>();

    // The ads service lives here and survives loads.
    EnsureAdsService();

    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    auto* cam = camObj->AddComponent<Camera>();
    // No sky or scenery is drawn behind the menu: the flat orange shows through the main panel,
    // whose alpha is 0.55.
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.93f, 0.55f, 0.2f, 1};

    GameObject* canvas = MakeCanvas("MenuCanvas");
    Transform* root = canvas->transform();
    GameObject* menuObj = GameObject::Create("MainMenuController", root);
    auto* menu = menuObj->AddComponent<MainMenu>();
    // One pipeline for each pair of quality and shadow setting. Quality and shadows are separate
    // rows in the options, so the menu needs all four to change one and keep the other.
    menu->urpLowShadowsOn = RenderPipeline::Find(RenderQuality::Low, true);
    menu->urpLowShadowsOff = RenderPipeline::Find(RenderQuality::Low, false);
    menu->urpHighShadowsOn = RenderPipeline::Find(RenderQuality::High, true);
    menu->urpHighShadowsOff = RenderPipeline::Find(RenderQuality::High, false);

    // Main panel.
    GameObject* main = MakePanel(root, "MainMenuUI", {0.05f, 0.05f, 0.08f, 0.55f});
    MakeText(main->transform(), "Title", "KODRAVA", kCenter, {0, 330}, {1200, 200}, 150, TextAlign::MiddleCenter,
             {1, 0.85f, 0.3f, 1});
    MakeText(main->transform(), "Subtitle", "An open city", kCenter, {0, 210}, {1200, 60}, 40);
    // The callbacks hold menu as a raw pointer. That works because the controller object hangs
    // under the same canvas as the buttons; moving it elsewhere would need a new look at
    // lifetimes.
    MakeButton(main->transform(), "StartButton", "Start", kCenter, {0, 60}, {420, 110},
               [menu] { menu->onStartButton(); });
    MakeButton(main->transform(), "OptionsButton", "Options", kCenter, {0, -70}, {420, 100},
               [menu] { menu->onOptionButton(); });
    MakeButton(main->transform(), "QuitButton", "Quit", kCenter, {0, -190}, {420, 100},
               [menu] { menu->onQuitButton(); });
    // This button and the next are anchored to the bottom corners instead of the middle, so their
    // offsets point inwards: +200 from the left edge here, -200 from the right edge there.
    MakeButton(main->transform(), "PrivacyButton", "Privacy Policy", {0, 0}, {200, 60}, {340, 70},
               [menu] { menu->OpenPrivacyPolicyPopup(); });
    MakeButton(main->transform(), "SocialButton", "Follow us", {1, 0}, {-200, 60}, {340, 70},
               [menu] { menu->OpenSocialLink(); });
    // Built without a click handler, because the handler needs the store component, which can be
    // added only once the button's object exists. The subscription follows below.
    Button* update = MakeButton(main->transform(), "UpdateButton", "Update", {1, 1}, {-180, -70}, {280, 80}, nullptr);
    auto* store = update->gameObject()->AddComponent<PlayStoreUpdateButton>();
    store->newBadgeText = MakeText(update->transform(), "NewBadge", "NEW", {1, 1}, {0, 0}, {90, 44}, 28);
    update->onClick.Subscribe([store] { store->OnUpdateButtonClicked(); });
    menu->MainMenuUI = main;

    // Options.
    GameObject* options = MakePanel(root, "OptionMenuUI", {0.03f, 0.03f, 0.05f, 0.85f});
    Transform* o = options->transform();
    MakeText(o, "Heading", "Options", kCenter, {0, 400}, {800, 100}, 80);
    // Adds just the title at the left of a row; the controls are placed separately and must repeat
    // the same y. The object name comes from the title, so "Graphics" gives "GraphicsTitle".
    auto row = [&](float y, const char* title) {
        MakeText(o, std::string(title) + "Title", title, kCenter, {-520, y}, {360, 60}, 38, TextAlign::MiddleLeft);
    };
    row(250, "Graphics");
    MakeButton(o, "GraphicsLowButton", "", kCenter, {-60, 250}, {260, 70}, [menu] { menu->SetGraphicsLow(); });
    menu->graphicsLowText = OptionLabel(o, "GraphicsLowText", "Low", {-60, 250});
    MakeButton(o, "GraphicsHighButton", "", kCenter, {240, 250}, {260, 70}, [menu] { menu->SetGraphicsHigh(); });
    menu->graphicsHighText = OptionLabel(o, "GraphicsHighText", "High", {240, 250});
    row(150, "Shadows");
    MakeButton(o, "ShadowsOnButton", "", kCenter, {-60, 150}, {260, 70}, [menu] { menu->ShadowsOn(); });
    menu->shadowsOnText = OptionLabel(o, "ShadowsOnText", "On", {-60, 150});
    MakeButton(o, "ShadowsOffButton", "", kCenter, {240, 150}, {260, 70}, [menu] { menu->ShadowsOff(); });
    menu->shadowsOffText = OptionLabel(o, "ShadowsOffText", "Off", {240, 150});
    row(50, "Music");
    MakeButton(o, "MusicOnButton", "", kCenter, {-60, 50}, {260, 70}, [menu] { menu->MusicOn(); });
    menu->musicOnText = OptionLabel(o, "MusicOnText", "On", {-60, 50});
    MakeButton(o, "MusicOffButton", "", kCenter, {240, 50}, {260, 70}, [menu] { menu->MusicOff(); });
    menu->musicOffText = OptionLabel(o, "MusicOffText", "Off", {240, 50});
    row(-50, "Voices");
    MakeButton(o, "AudioHindiButton", "", kCenter, {-60, -50}, {260, 70}, [menu] { menu->AudioHindi(); });
    menu->audioHindiText = OptionLabel(o, "AudioHindiText", "Hindi", {-60, -50});
    MakeButton(o, "AudioEnglishButton", "", kCenter, {240, -50}, {260, 70}, [menu] { menu->AudioEnglish(); });
    menu->audioEnglishText = OptionLabel(o, "AudioEnglishText", "English", {240, -50});
    row(-150, "Render scale");
    // Runs from half to full scale and starts at full. Centred at 90 and 560 wide, it spans -190
    // to 370, the same width as the pair of buttons in the rows above (-60 - 130 to 240 + 130).
    Slider* scale = MakeSlider(o, "RenderScaleSlider", kCenter, {90, -150}, {560, 40}, 0.5f, 1.0f, 1.0f);
    scale->onValueChanged.Subscribe([menu](float v) { menu->SetRenderScale(v); });
    menu->renderScaleSlider = scale;
    MakeButton(o, "BackButton", "Back", kCenter, {0, -330}, {360, 90}, [menu] { menu->onBackButton(); });
    // Hidden only after its controls are built and wired. The menu gets the object itself, so it
    // can show the panel later without searching for it.
    options->SetActive(false);
    menu->OptionMenuUI = options;

    // Privacy policy.
    GameObject* privacy = MakePanel(root, "PrivacyPolicyUI", {0.03f, 0.03f, 0.05f, 0.92f});
    MakeText(privacy->transform(), "Policy",
             "Kodrava keeps your progress and settings on this device only.\n"
             "Saves are signed for this installation. Ads come from the game's ad network.",
             kCenter, {0, 100}, {1500, 400}, 40);
    MakeButton(privacy->transform(), "ClosePrivacyButton", "Close", kCenter, {0, -300}, {360, 90},
               [menu] { menu->ClosePrivacyPolicy(); });
    privacy->SetActive(false);
    menu->PrivacyPolicyUI = privacy;

    // Loading screen.
    GameObject* loading = MakePanel(root, "LoadingScreenUI", {0.02f, 0.02f, 0.03f, 1});
    MakeText(loading->transform(), "LoadingTitle", "Loading Kodrava...", kCenter, {0, 120}, {1200, 100}, 70);
    auto* tips = loading->AddComponent<LoadingTips>();
    // The line starts empty; the component holds both this text and the list of tips to put in it.
    tips->tipText = MakeText(loading->transform(), "TipText", "", kCenter, {0, -20}, {1500, 120}, 38);
    tips->tips = {
        "Hold Shift to sprint.",
        "Press C to change your weapon, E to enter a vehicle.",
        "Auto-rickshaw passengers pay their fare at the drop-off.",
        "Fuel stations refill your tank for rupees or an ad.",
        "The police give up when no car is near you.",
        "Right mouse button aims; left fires.",
    };
    // A fraction from 0 to 1, starting empty. The menu holds the slider so that it can move it
    // during a load.
    menu->loadingBar = MakeSlider(loading->transform(), "LoadingBar", kCenter, {0, -200}, {1100, 40}, 0, 1, 0);
    loading->SetActive(false);
    menu->LoadingScreenUI = loading;
}

}  // namespace

// Hands over the builder under the scene's name without running it, so this must be called before
// "MainMenu" is first loaded.
void RegisterMainMenuScene() { SceneManager::Register("MainMenu", BuildMainMenu); }
}  // namespace kd::content
