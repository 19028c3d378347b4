/*
 * Drives audio sources through a test world in simulated time, so play positions and endings can
 * be checked without a sound device. The playback tests share a fixture that installs a null
 * backend, while the one-shot cap test installs its own recording backend to see which voices are
 * started and stopped. The decoding tests need no world: they build WAV bytes in memory, then
 * damage some of them. In the playback tests a source gets its clip first, then starts, and its
 * state is read after the world has been stepped.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
class Audio : public ::testing::Test {
protected:
    // The world member is already constructed when this runs, so the audio system is added after
    // it. The pause flag is static and outlives a test, hence the reset both here and in TearDown.
    void SetUp() override {
        Engine::AddSystem(std::make_shared<AudioSystem>(MakeNullAudioBackend()));
        AudioListener::pause = false;
    }
    void TearDown() override { AudioListener::pause = false; }
    TestWorld world;
};

// Builds a PCM WAV image with a 44-byte header. The samples are interleaved, so s.size() counts
// all channels together: 4410 stereo values are 2205 frames.
std::vector<uint8_t> Wav(int channels, int rate, int bits, const std::vector<int16_t>& s) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        // WAV numbers are little-endian, so the low byte goes first whatever the host's byte
        // order.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    uint32_t dataBytes = static_cast<uint32_t>(s.size() * (bits / 8));
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    u32(36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * bits / 8));
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(static_cast<uint16_t>(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (int16_t v : s) {
        // 8-bit WAV samples are unsigned with silence at 128, so the high byte is kept and shifted
        // up: 0 becomes 128, and 1000 becomes 3 + 128 = 131.
        if (bits == 16)
            u16(static_cast<uint16_t>(v));
        else
            b.push_back(static_cast<uint8_t>((v >> 8) + 128));
    }
    return b;
}
}  // namespace

TEST_F(Audio, PlaysForTheClipLengthOnTheEngineClock) {
    auto* s = world.Make()->AddComponent<AudioSource>();
    s->clip = AudioClip::Silent("beep", 0.5f);
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    world.StepSeconds(0.45f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.45f, 0.02f);
    world.StepSeconds(0.1f);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, TimeScaleDoesNotStopSoundListenerPauseDoes) {
    auto* s = world.Make()->AddComponent<AudioSource>();
    s->clip = AudioClip::Silent("music", 1.0f);
    s->loop = true;
    s->Play();
    Time::SetTimeScale(0);
    world.StepSeconds(0.5f);
    EXPECT_NEAR(s->time(), 0.5f, 0.02f);
    AudioListener::pause = true;
    world.StepSeconds(2.0f);
    EXPECT_NEAR(s->time(), 0.5f, 0.02f);
    EXPECT_TRUE(s->isPlaying());
    AudioListener::pause = false;
    // 0.5 s held through the pause plus 0.75 s is 1.25 s, which wraps to 0.25 s in the 1 s clip.
    world.StepSeconds(0.75f);
    EXPECT_NEAR(s->time(), 0.25f, 0.03f);  // looped round
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(Audio, PlayOnAwakeOneShotsAndDisable) {
    GameObject* g = world.Make();
    // Kept inactive until the clip is assigned, so that activation has something to start; Play is
    // not called here.
    g->SetActive(false);
    auto* s = g->AddComponent<AudioSource>();
    s->clip = AudioClip::Silent("loop", 2.0f);
    g->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    s->PlayOneShot(AudioClip::Silent("shot", 0.2f));
    EXPECT_EQ(s->oneShots().size(), 1u);
    world.StepSeconds(0.3f);
    EXPECT_TRUE(s->oneShots().empty());
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
}

// Starts a voice for each new one-shot (numbered from 1) and stops those it is told were replaced.
struct VoiceBackend : AudioBackend {
    const char* name() const override { return "voices"; }
    void Sync(AudioListener*) override {
        for (AudioSource* s : AudioSource::All()) {
            for (unsigned v : s->stolenVoices()) stopped.push_back(v);
            s->ClearStolenVoices();
            // Taken by reference because the voice number is written back. Zero marks a one-shot
            // without a voice, which is why numbering starts at 1.
            for (auto& o : s->oneShots())
                if (!o.backendSource) o.backendSource = ++started;
        }
    }
    unsigned started = 0;
    std::vector<unsigned> stopped;
};

TEST(AudioOneShots, OnePastTheCapTakesThePlaceOfTheOldestAndStopsItsVoice) {
    TestWorld world;
    auto owned = std::make_unique<VoiceBackend>();
    // Taken before the move below, which leaves owned empty.
    VoiceBackend* voices = owned.get();
    Engine::AddSystem(std::make_shared<AudioSystem>(std::move(owned)));
    auto* s = world.Make()->AddComponent<AudioSource>();
    const int cap = AudioSource::kMaxOneShots;
    // Runs cap + 1 times. Stepping after each shot gives shot0 voice 1 before the last shot
    // displaces it, and 5 s clips are meant to outlast the loop.
    for (int i = 0; i <= cap; ++i) {
        s->PlayOneShot(AudioClip::Silent("shot" + std::to_string(i), 5.0f), 0.5f);
        world.Step();
    }
    ASSERT_EQ(s->oneShots().size(), static_cast<size_t>(cap));
    EXPECT_EQ(s->oneShots()[0].clip->name, "shot1") << "the oldest went";
    EXPECT_EQ(s->oneShots().back().clip->name, "shot" + std::to_string(cap));
    EXPECT_GT(s->oneShots()[0].position, s->oneShots().back().position) << "the others play on where they were";
    EXPECT_EQ(voices->stopped, (std::vector<unsigned>{1})) << "the first voice is stopped";
    EXPECT_EQ(voices->started, static_cast<unsigned>(cap + 1));
    // Under the cap nothing is replaced.
    world.StepSeconds(6);
    EXPECT_TRUE(s->oneShots().empty());
    s->PlayOneShot(AudioClip::Silent("again", 1.0f));
    world.Step();
    EXPECT_EQ(voices->stopped.size(), 1u);
}

TEST_F(Audio, PitchSpeedsPlaybackAndPauseHolds) {
    auto* s = world.Make()->AddComponent<AudioSource>();
    s->clip = AudioClip::Silent("x", 10.0f);
    s->pitch = 2.0f;
    s->Play();
    world.StepSeconds(1.0f);
    EXPECT_NEAR(s->time(), 2.0f, 0.05f);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    world.StepSeconds(1.0f);
    s->UnPause();
    EXPECT_NEAR(s->time(), 2.0f, 0.05f);
    EXPECT_TRUE(s->isPlaying());
}

TEST(AudioClipDecode, WavFormsAndDamage) {
    std::vector<int16_t> samples(2205 * 2, 1000);
    auto clip = AudioClip::DecodeWav("s", Wav(2, 22050, 16, samples));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_NEAR(clip->length(), 0.1f, 1e-4f);
    auto clip8 = AudioClip::DecodeWav("m", Wav(1, 8000, 8, std::vector<int16_t>(800, 0)));
    ASSERT_TRUE(clip8);
    EXPECT_NEAR(clip8->length(), 0.1f, 1e-4f);

    auto bytes = Wav(1, 8000, 16, std::vector<int16_t>(800, 5));
    std::string err;
    EXPECT_FALSE(AudioClip::DecodeWav("bad", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), &err));
    EXPECT_FALSE(err.empty());
    // Removes 400 of the 1600 data bytes while the header still claims them all; the remaining 600
    // samples would last 0.075 s.
    auto truncated = std::vector<uint8_t>(bytes.begin(), bytes.end() - 400);
    auto t = AudioClip::DecodeWav("trunc", truncated);  // takes what is there
    ASSERT_TRUE(t);
    EXPECT_LT(t->length(), 0.1f);
    EXPECT_FALSE(AudioClip::DecodeOgg("junk", std::vector<uint8_t>(100, 7)));
    EXPECT_FALSE(AudioClip::DecodeOgg("empty", {}));
}
