/*
 * Checks the main menu by pressing its handlers directly and then looking at where each choice
 * ends up: the stored preferences, the render pipeline, the music source and the colour that marks
 * the selected text. The order matters: a test stores its preferences first and then opens the
 * menu, which applies and corrects them as it is built. Two tests follow a press of Start through
 * the music fade and the scene load, and a third comes back to the menu. The rest cover the
 * loading tips and the screen layout around the ad status line.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/AudioLanguageSettings.h"
#include "core/LoadingTips.h"
#include "core/MainMenu.h"
#include "core/MenuMusicFader.h"
#include "platform/audio/AudioSystem.h"
#include "platform/render/RenderPipeline.h"
#include "platform/storage/Prefs.h"
#include "platform/ui/Ui.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
class FrontEnd : public ::testing::Test {
protected:
    // The render pipeline is static and outlives a test, so it is reset on both sides of each one.
    // The audio system gets a null backend, so no sound device is needed, and must be in place
    // before a menu scene makes its music source.
    void SetUp() override {
        RenderPipeline::Reset();
        Engine::AddSystem(std::make_shared<AudioSystem>(MakeNullAudioBackend()));
    }
    void TearDown() override { RenderPipeline::Reset(); }
    // The menu scene, built after the stored settings of the case.
    void OpenMenu() {
        ASSERT_TRUE(SceneManager::LoadSceneNow("MainMenu"));
        menu = FindObjectOfType<MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
    // Goes through the singleton at each call, so there must be a live fader: use it after
    // OpenMenu().
    AudioSource* Music() { return MenuMusicFader::Instance()->source.get(); }
    TestWorld world;
    TempDataFolder data;
    MainMenu* menu = nullptr;
};
}  // namespace

TEST_F(FrontEnd, FirstStartDefaultsAndWhichKeysAreWritten) {
    OpenMenu();
    EXPECT_EQ(RenderPipeline::current(), RenderPipeline::Find(RenderQuality::Low, true));
    EXPECT_FLOAT_EQ(RenderPipeline::renderScale(), 1.0f);
    EXPECT_FALSE(Music()->mute);
    EXPECT_FLOAT_EQ(Music()->volume, 1.0f);
    EXPECT_EQ(AudioLanguageSettings::Get(), AudioLanguage::Hindi);
    // Saving and reopening makes the key checks below read what reached the store, not what was
    // still in memory.
    Prefs::Save();
    Prefs::Reopen();
    for (const char* k : {"QualityLevel", "ShadowsState", "AudioLang", "RenderScale"})
        EXPECT_TRUE(Prefs::HasKey(k)) << k;
    // Music is on by default without a stored key, while the other four choices are written out on
    // the first start.
    EXPECT_FALSE(Prefs::HasKey("MusicState"));
    EXPECT_EQ(menu->graphicsLowText->color, menu->selectedTextColor);
    EXPECT_EQ(menu->audioHindiText->color, menu->selectedTextColor);
    EXPECT_EQ(menu->musicOnText->color, menu->selectedTextColor);
}

TEST_F(FrontEnd, StoredValuesAreNormalised) {
    // Quality is clamped to 0..1 (5 gives 1, -3 gives 0) and scale to 0.5..1 (0.2 gives 0.5, 1.7
    // gives 1, 0.75 stays). For music, 1 means on; 0 and 2 both mute.
    struct Case {
        int quality, music;
        float scale;
        int wantQuality;
        float wantScale;
        bool muted;
    } cases[] = {{5, 1, 0.2f, 1, 0.5f, false}, {-3, 2, 1.7f, 0, 1.0f, true}, {0, 0, 0.75f, 0, 0.75f, true}};
    for (auto& c : cases) {
        Prefs::SetInt("QualityLevel", c.quality);
        Prefs::SetInt("MusicState", c.music);
        Prefs::SetFloat("RenderScale", c.scale);
        OpenMenu();
        EXPECT_EQ(Prefs::GetInt("QualityLevel"), c.wantQuality);
        EXPECT_EQ(Prefs::GetInt("MusicState"), c.music);  // only read
        EXPECT_FLOAT_EQ(Prefs::GetFloat("RenderScale"), c.wantScale);
        EXPECT_FLOAT_EQ(menu->renderScaleSlider->value(), c.wantScale);
        EXPECT_EQ(RenderPipeline::current()->quality, c.wantQuality ? RenderQuality::High : RenderQuality::Low);
        EXPECT_EQ(Music()->mute, c.muted);
        EXPECT_EQ(menu->musicOffText->color == menu->selectedTextColor, c.music != 1);
    }
}

TEST_F(FrontEnd, HighGraphicsKeepsTheRenderScale) {
    OpenMenu();
    // The scale is set before the quality so that two pipeline switches follow it, and each must
    // carry 0.7 over.
    menu->SetRenderScale(0.7f);
    menu->SetGraphicsHigh();
    EXPECT_EQ(RenderPipeline::current(), RenderPipeline::Find(RenderQuality::High, true));
    EXPECT_FLOAT_EQ(RenderPipeline::renderScale(), 0.7f);
    menu->ShadowsOff();
    EXPECT_EQ(RenderPipeline::current(), RenderPipeline::Find(RenderQuality::High, false));
    EXPECT_FLOAT_EQ(RenderPipeline::renderScale(), 0.7f);
    Prefs::Reopen();  // each setter flushed at once
    EXPECT_EQ(Prefs::GetInt("QualityLevel"), 1);
    EXPECT_EQ(Prefs::GetInt("ShadowsState"), 0);
    menu->AudioEnglish();
    EXPECT_EQ(AudioLanguageSettings::Get(), AudioLanguage::English);
    EXPECT_EQ(menu->audioEnglishText->color, menu->selectedTextColor);
}

TEST_F(FrontEnd, StartFadesMusicThenLoadsWithTheBarAtProgressOverPointNine) {
    OpenMenu();
    world.Step();
    menu->onStartButton();
    EXPECT_TRUE(menu->LoadingScreenUI->activeSelf());
    EXPECT_FALSE(menu->MainMenuUI->activeSelf());
    float seenBar = 0;
    menu->loadingBar->onValueChanged.Subscribe([&](float v) { seenBar = v; });
    // Half of the fade puts the volume near 0.5; the wide bounds leave room for frame steps and
    // the shape of the fade.
    world.StepSeconds(0.3f);
    EXPECT_GT(Music()->volume, 0.2f);  // half-way through the 0.6 s fade
    EXPECT_LT(Music()->volume, 0.8f);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");
    // The frame limit turns a load that never finishes into a failed check below instead of an
    // endless loop.
    for (int i = 0; i < 120 && SceneManager::GetActiveScene().name() == "MainMenu"; ++i) world.Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Kodrava");
    EXPECT_FLOAT_EQ(seenBar, 1.0f);  // 0.9 / 0.9 before activation
    // The fader is still reachable here, so it has outlived the menu scene that made it.
    EXPECT_TRUE(Music()->mute);
    EXPECT_EQ(Prefs::GetInt("MusicState", 1), 1);  // the music setting is not changed
}

// Two frames are enough because none is spent on fading; a fade that waited even one frame would
// miss the last check.
TEST_F(FrontEnd, ZeroFadeStartsLoadingInTheFrameOfThePress) {
    OpenMenu();
    menu->musicFadeSeconds = 0;
    world.Step();
    menu->onStartButton();
    world.Step();  // builds the scene (0.9)
    world.Step();  // activates it
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Kodrava");
}

TEST_F(FrontEnd, ReturningToTheMenuKeepsOneFaderAndRestoresVolumeAtOnce) {
    OpenMenu();
    menu->musicFadeSeconds = 0;
    world.Step();
    menu->onStartButton();
    world.Step(3);
    ASSERT_EQ(SceneManager::GetActiveScene().name(), "Kodrava");
    MenuMusicFader* first = MenuMusicFader::Instance();
    SceneManager::LoadScene("MainMenu");
    world.Step();
    world.Step();
    EXPECT_EQ(MenuMusicFader::Instance(), first);
    EXPECT_EQ(FindObjectsOfType<MenuMusicFader>().size(), 1u);
    // Leaving the menu muted the source, so the return has to undo that and put the volume back
    // without a fade in.
    EXPECT_FALSE(Music()->mute);
    EXPECT_FLOAT_EQ(Music()->volume, first->targetVolume);
}

TEST_F(FrontEnd, TipsDoNotRepeatUntilAllWereShown) {
    GameObject* g = world.Make("Loading");
    // Kept inactive while it is filled in, because a tip is picked each time the object is
    // switched on.
    g->SetActive(false);
    auto* tips = g->AddComponent<LoadingTips>();
    GameObject* t = world.Make("Tip");
    tips->tipText = t->AddComponent<Text>();
    tips->tips = {"a", "b", "c", "d", "e"};
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        g->SetActive(true);
        seen.insert(tips->tipText->text);
        g->SetActive(false);
    }
    // Five showings of five tips give five different texts only if none came twice; one repeat
    // would leave four.
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(FrontEnd, AdStatusLineStaysClearOfEveryButtonOfMenuAndOptions) {
    OpenMenu();
    GameObject* status = GameObject::Find("AdsStatus");
    ASSERT_NE(status, nullptr);
    auto frame = [](GameObject* g) { return g->GetComponent<RectTransform>()->ComputeFrame().rect; };
    // The comparisons are strict, so frames that merely share an edge do not count as overlapping.
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
    };
    for (bool options : {false, true}) {
        if (options) menu->onOptionButton();
        world.Step();
        int buttons = 0;
        for (Button* b : FindObjectsOfType<Button>()) {
            if (!b->gameObject()->activeInHierarchy()) continue;
            ++buttons;
            EXPECT_FALSE(overlap(frame(status), frame(b->gameObject()))) << b->gameObject()->name();
        }
        // Guards against an empty pass: with no active buttons the loop above would check nothing
        // and still succeed.
        EXPECT_GT(buttons, 2) << options;
    }
    // Shows that the second pass really ran with the options panel open.
    EXPECT_TRUE(GameObject::Find("BackButton")->activeInHierarchy());
}
