#pragma once
// Sound data: 16-bit PCM, mono or stereo, with its length. Clips are shared and immutable.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kd {

class AudioClip {
public:
    std::string name;
    int frequency = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved; may be empty for a silent clip of a given length

    float length() const { return length_; }
    int sampleCount() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }

    // A clip from samples (the length follows from them).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int frequency, int channels,
                                                  std::vector<int16_t> samples);
    // A silent clip of the given length (tests and placeholders).
    static std::shared_ptr<AudioClip> Silent(std::string name, float lengthSeconds, int frequency = 22050);
    // Decodes a WAV (PCM 8/16-bit) or Ogg Vorbis file; nullptr and a log line on failure.
    static std::shared_ptr<AudioClip> Load(const std::string& path);
    static std::shared_ptr<AudioClip> DecodeWav(const std::string& name, const std::vector<uint8_t>& bytes,
                                                std::string* error = nullptr);
    static std::shared_ptr<AudioClip> DecodeOgg(const std::string& name, const std::vector<uint8_t>& bytes,
                                                std::string* error = nullptr);

    // Backend handle (an OpenAL buffer), made on first play.
    mutable unsigned backendBuffer = 0;

private:
    float length_ = 0;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// Clips by name: registered ones, else loaded from the asset folder's "audio" directory
// (name.ogg, then name.wav). Unknown names give nullptr once, with a log line.
class AudioClips {
public:
    static void SetAssetFolder(const std::string& dir);
    static void Register(const std::string& name, AudioClipPtr clip);
    static AudioClipPtr Get(const std::string& name);
    static void Clear();
};

}  // namespace kd
