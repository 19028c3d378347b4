// OpenAL Soft backend: one AL source per playing audio source and per one-shot, one buffer per clip.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/base/Log.h"
#include "platform/scene/GameObject.h"

namespace kd {
namespace {

// The sound libraries report every device they fail to open on the error stream, a screen of
// lines on a machine without a sound card. Unless the player asked for the library's own log
// (ALSOFT_LOGLEVEL), its log is switched off and what it prints while the device opens is
// dropped; the game says what happened in one line of its own.
class QuietOpen {
public:
    // Points the error stream at /dev/null for the lifetime of the object.
    QuietOpen() {
        if (std::getenv("ALSOFT_LOGLEVEL")) return;
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // Text already buffered must reach the real stream before the switch.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If either step fails the error stream stays as it is, and Restore closes the spare copy.
        if (saved_ < 0 || sink < 0) {
            if (sink >= 0) close(sink);
            Restore();
            return;
        }
        dup2(sink, STDERR_FILENO);
        // The error stream now refers to the sink itself, so this descriptor is no longer needed.
        close(sink);
    }
    ~QuietOpen() { Restore(); }
    QuietOpen(const QuietOpen&) = delete;
    QuietOpen& operator=(const QuietOpen&) = delete;

private:
    // Flushes first, so that text still buffered goes to the sink and not to the restored stream.
    // Does nothing when nothing was saved.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
};

// Each source carries the handle of its main voice in backendSource, and SyncSource makes it and
// keeps it for later plays. One-shot voices are listed here instead, because they may outlast
// their entry in the source.
class OpenAlBackend final : public AudioBackend {
public:
    // On failure, whatever was opened so far is left to the destructor.
    bool Open() {
        {
            // The inner scope brings the error stream back before anything else can report on it.
            QuietOpen quiet;
            device_ = alcOpenDevice(nullptr);
        }
        if (!device_) return false;
        context_ = alcCreateContext(device_, nullptr);
        if (!context_ || !alcMakeContextCurrent(context_)) return false;
        // Without the extension all voices share the linear model set below, whatever their
        // rolloffMode.
        perSourceModel_ = alIsExtensionPresent("AL_EXT_source_distance_model");
        if (perSourceModel_) alEnable(AL_SOURCE_DISTANCE_MODEL);
        alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
        return true;
    }
    // Voices go before buffers, because OpenAL refuses to delete a buffer still attached to one.
    // The context must stop being current before it is destroyed, and the device closes last.
    ~OpenAlBackend() override {
        for (AudioSource* s : AudioSource::All()) Release(*s);
        for (ALuint src : oneShots_) alDeleteSources(1, &src);
        for (ALuint b : buffers_) alDeleteBuffers(1, &b);
        if (context_) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context_);
        }
        if (device_) alcCloseDevice(device_);
    }
    const char* name() const override { return "openal"; }

    void OnSourceGone(AudioSource& s) override { Release(s); }

    void Sync(AudioListener* listener) override {
        if (listener) {
            Transform* t = listener->transform();
            Vector3 p = t->position(), f = t->forward(), u = t->up();
            // OpenAL is right-handed with z towards the viewer, so z is flipped for positions and
            // directions alike: (1, 2, 3) becomes (1, 2, -3).
            alListener3f(AL_POSITION, p.x, p.y, -p.z);
            ALfloat ori[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
            alListenerfv(AL_ORIENTATION, ori);
        }
        // With no listener everything is silent, though voices keep running so they stay in step.
        alListenerf(AL_GAIN, listener ? AudioListener::volume : 0.0f);
        for (AudioSource* s : AudioSource::All()) SyncSource(*s);
        // Finished one-shot voices.
        oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                       [](ALuint src) {
                                           ALint state = 0;
                                           alGetSourcei(src, AL_SOURCE_STATE, &state);
                                           if (state == AL_STOPPED) {
                                               alDeleteSources(1, &src);
                                               return true;
                                           }
                                           return false;
                                       }),
                        oneShots_.end());
    }

private:
    // Uploads a clip on first use and stores the handle in the clip, so all sources playing it
    // share one buffer. Returns 0 for a clip without samples, which callers take as nothing to
    // play.
    ALuint BufferOf(const AudioClip& clip) {
        if (clip.backendBuffer) return clip.backendBuffer;
        if (clip.samples.empty()) return 0;
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.samples.data(),
                     static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.frequency);
        clip.backendBuffer = b;
        buffers_.push_back(b);
        return b;
    }

    // Settings shared by main voices and one-shots; gainScale carries a one-shot's own volume.
    void Apply(ALuint src, const AudioSource& s, float gainScale) {
        // There is no blending between flat and positional: 0.49 is fully flat, 0.5 fully
        // positional.
        bool spatial = s.spatialBlend >= 0.5f;
        alSourcef(src, AL_GAIN, s.effectiveVolume() * gainScale);
        // OpenAL accepts only a pitch above zero.
        alSourcef(src, AL_PITCH, std::clamp(s.pitch, 0.01f, 3.0f));
        // A flat sound is placed relative to the listener, so it stays put as the listener moves.
        alSourcei(src, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
        if (spatial) {
            Vector3 p = s.transform()->position();
            alSource3f(src, AL_POSITION, p.x, p.y, -p.z);
            alSourcef(src, AL_REFERENCE_DISTANCE, std::max(0.01f, s.minDistance));
            // Linear falloff divides by the gap between the two distances, so the far one is kept
            // beyond the near one: 5 and 3 give 5.01.
            alSourcef(src, AL_MAX_DISTANCE, std::max(s.minDistance + 0.01f, s.maxDistance));
            alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
            // Custom falls back to the inverse curve, like Logarithmic.
            if (perSourceModel_)
                alSourcei(src, AL_DISTANCE_MODEL,
                          s.rolloffMode == AudioRolloffMode::Linear ? AL_LINEAR_DISTANCE_CLAMPED
                                                                    : AL_INVERSE_DISTANCE_CLAMPED);
        } else {
            // Panning is a shift along x, -1 being left. OpenAL positions only mono buffers, so
            // stereo clips are unaffected.
            alSource3f(src, AL_POSITION, s.panStereo, 0, 0);
        }
    }

    // Compares what the source should be doing with what its voice is doing, and changes the voice
    // only where they differ. One-shots are started afterwards, whether or not the main clip
    // plays.
    void SyncSource(AudioSource& s) {
        bool want = s.isPlaying() && s.delay_ <= 0 && (!AudioListener::pause || s.ignoreListenerPause);
        ALuint buffer = s.clip ? BufferOf(*s.clip) : 0;
        if (!buffer) want = false;
        if (want && !s.backendSource) alGenSources(1, &s.backendSource);
        if (s.backendSource) {
            ALuint src = s.backendSource;
            ALint state = 0;
            alGetSourcei(src, AL_SOURCE_STATE, &state);
            if (!want) {
                if (state == AL_PLAYING) {
                    // A paused voice keeps its place for the resume below; a stopped one starts
                    // afresh from time().
                    if (s.isPaused() || AudioListener::pause)
                        alSourcePause(src);
                    else
                        alSourceStop(src);
                }
            } else {
                Apply(src, s, 1.0f);
                alSourcei(src, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
                // A new or finished voice needs a full start even without a request, for instance
                // when a delay has just run out.
                if (s.restartRequested || (state != AL_PLAYING && state != AL_PAUSED)) {
                    // OpenAL changes the buffer only on a voice that is not playing or paused, so
                    // the stop comes first. The offset needs the buffer in place, and takes effect
                    // with the play call.
                    alSourceStop(src);
                    alSourcei(src, AL_BUFFER, static_cast<ALint>(buffer));
                    alSourcef(src, AL_SEC_OFFSET, s.time());
                    alSourcePlay(src);
                } else if (state == AL_PAUSED) {
                    alSourcePlay(src);
                }
            }
        }
        s.restartRequested = false;
        // Voices whose one-shots newer ones replaced stop now (the clean-up deletes them); one
        // that already ended and was deleted is no longer in the list.
        for (unsigned v : s.stolenVoices())
            if (v != kSilentVoice && std::find(oneShots_.begin(), oneShots_.end(), v) != oneShots_.end())
                alSourceStop(v);
        s.ClearStolenVoices();
        for (auto& o : s.oneShots()) {
            // A handle is set once, so each one-shot starts a single time.
            if (o.backendSource) continue;
            ALuint b = BufferOf(*o.clip);
            // Set before the buffer test so that a silent clip is not tried again each frame.
            // Advance still ends it by its length.
            o.backendSource = kSilentVoice;  // started, or silent without a buffer
            if (!b) continue;
            ALuint src = 0;
            alGenSources(1, &src);
            // Applied once at the start: later changes to the source's volume or position don't
            // reach this voice.
            Apply(src, s, o.volumeScale);
            alSourcei(src, AL_BUFFER, static_cast<ALint>(b));
            alSourcePlay(src);
            oneShots_.push_back(src);
            o.backendSource = src;
        }
    }

    // Frees the main voice only. One-shots already sounding play to their end, and Sync then
    // deletes them. The zeroed handle makes a second call harmless and lets a later play create a
    // new voice.
    void Release(AudioSource& s) {
        if (!s.backendSource) return;
        alSourceStop(s.backendSource);
        alDeleteSources(1, &s.backendSource);
        s.backendSource = 0;
    }

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    bool perSourceModel_ = false;
    std::vector<ALuint> buffers_;
    // Differs from 0, which means not started yet.
    static constexpr unsigned kSilentVoice = ~0u;
    std::vector<ALuint> oneShots_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeOpenAlBackend() {
    auto b = std::make_unique<OpenAlBackend>();
    // Dropping b on failure closes what Open had managed to open, and the caller gets a working
    // backend either way.
    if (!b->Open()) {
        Log::Warning("No sound device could be opened; the game runs silent");
        return MakeNullAudioBackend();
    }
    return b;
}

}  // namespace kd
