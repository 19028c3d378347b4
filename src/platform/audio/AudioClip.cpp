/*
 * Turns sound files into interleaved 16-bit samples and keeps the resulting clips by name. Load
 * reads a whole file and picks a decoder from its first bytes; both decoders end in FromSamples,
 * which works out the length. AudioClips::Get puts a cache in front of Load, and also remembers
 * names it could not find so that the disk is searched once for each. That cache lasts for the
 * whole process, until Clear.
 */
#include "platform/audio/AudioClip.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "platform/base/Log.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace kd {

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int frequency, int channels,
                                                  std::vector<int16_t> samples) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->frequency = frequency > 0 ? frequency : 44100;
    c->channels = channels > 0 ? channels : 1;
    c->samples = std::move(samples);
    // Frequency and channels must be set by now, since both are divisors here. 88200 stereo
    // samples at 44100 make 44100 frames, so 1 second.
    c->length_ = static_cast<float>(c->sampleCount()) / static_cast<float>(c->frequency);
    return c;
}

// With no samples the length can't be derived, so it is stored as given, negatives as 0. Play
// positions run against length(), so a source still takes that long to finish.
std::shared_ptr<AudioClip> AudioClip::Silent(std::string name, float lengthSeconds, int frequency) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->frequency = frequency;
    c->length_ = lengthSeconds > 0 ? lengthSeconds : 0;
    return c;
}

namespace {
// Little-endian whatever the host. The top byte is widened first, because shifting it as an int
// could reach the sign bit. Bytes 44 AC 00 00 (hex) give 68 + 172 * 256 = 44100.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::DecodeWav(const std::string& name, const std::vector<uint8_t>& b,
                                                std::string* error) {
    // The size test comes first so that the comparisons stay inside the buffer.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        Fail(error, "not a RIFF/WAVE file");
        return nullptr;
    }
    int channels = 0, rate = 0, bits = 0, format = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    // Chunks may come in any order, as decoding waits until the walk is over. A whole 8-byte
    // header must fit, which also keeps the subtraction below from wrapping.
    while (pos + 8 <= b.size()) {
        const uint8_t* chunk = b.data() + pos;
        uint32_t size = U32(chunk + 4);
        size_t body = pos + 8;
        if (size > b.size() - body)
            size = static_cast<uint32_t>(b.size() - body);  // truncated file: take what is there
        // The fields read here end at byte 16 of the body, hence the minimum size.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = U16(b.data() + body);
            channels = U16(b.data() + body + 2);
            rate = static_cast<int>(U32(b.data() + body + 4));
            bits = U16(b.data() + body + 14);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = b.data() + body;
            dataSize = size;
        }
        // Chunks are padded to even sizes: a body at 20 with size 5 puts the next header at 26.
        pos = body + size + (size & 1);
    }
    // Format 1 is plain PCM. A rate too large for an int has turned negative by now and is refused
    // too.
    if (format != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate <= 0 || !data) {
        Fail(error, "unsupported WAV (PCM 8 or 16 bit, mono or stereo only)");
        return nullptr;
    }
    std::vector<int16_t> s;
    if (bits == 16) {
        // An odd last byte is dropped.
        s.resize(dataSize / 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(U16(data + i * 2));
    } else {
        s.resize(dataSize);
        // 8-bit WAV is unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((static_cast<int>(data[i]) - 128) << 8);
    }
    // Drops an incomplete last frame, so 5 stereo samples become 4.
    s.resize(s.size() - s.size() % static_cast<size_t>(channels));
    return FromSamples(name, rate, channels, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::DecodeOgg(const std::string& name, const std::vector<uint8_t>& b,
                                                std::string* error) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    int frames =
        b.empty() ? -1 : stb_vorbis_decode_memory(b.data(), static_cast<int>(b.size()), &channels, &rate, &out);
    // The decoder allocates out with malloc, so each path from here on must free it.
    if (frames < 0 || !out || channels < 1) {
        if (out) free(out);
        Fail(error, "not a readable Ogg Vorbis stream");
        return nullptr;
    }
    std::vector<int16_t> s(out, out + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    free(out);
    if (channels > 2) {  // keep the first two channels
        std::vector<int16_t> st;
        st.reserve(static_cast<size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f) {
            // Frame f starts at f * channels: with six channels, frame 2 takes samples 12 and 13.
            // The others are dropped, not mixed in.
            st.push_back(s[static_cast<size_t>(f * channels)]);
            st.push_back(s[static_cast<size_t>(f * channels + 1)]);
        }
        s = std::move(st);
        channels = 2;
    }
    return FromSamples(name, rate, channels, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Warning("Audio clip not found: {}", path);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = path;
    // The folder goes before the extension, so a dot in a folder name can't cut the name short:
    // "a.b/theme.ogg" gives "theme".
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    std::string error;
    // The content decides, not the extension; anything without the Ogg mark is tried as WAV.
    bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    auto clip = ogg ? DecodeOgg(name, bytes, &error) : DecodeWav(name, bytes, &error);
    if (!clip) Log::Warning("Audio clip {} unreadable: {}", path, error);
    return clip;
}

namespace {
struct Registry {
    std::string folder;
    std::map<std::string, AudioClipPtr> clips;
    std::set<std::string> missing;
};
// Built on first use, so clips can be registered from other static initialisers.
Registry& Reg() {
    static Registry r;
    return r;
}
}  // namespace

void AudioClips::SetAssetFolder(const std::string& dir) { Reg().folder = dir; }
// Replaces an earlier clip of that name. It also works for a name already noted as missing, since
// Get looks at the clips first.
void AudioClips::Register(const std::string& name, AudioClipPtr clip) { Reg().clips[name] = std::move(clip); }
// The folder stays, and missing names are searched for again. Clips still held elsewhere live on.
void AudioClips::Clear() {
    Reg().clips.clear();
    Reg().missing.clear();
}

AudioClipPtr AudioClips::Get(const std::string& name) {
    auto& r = Reg();
    if (auto it = r.clips.find(name); it != r.clips.end()) return it->second;
    // Without a folder the name is not noted as missing, so it can still load once a folder is
    // set.
    if (r.missing.count(name) || r.folder.empty()) return nullptr;
    for (const char* ext : {".ogg", ".wav"}) {
        std::string path = r.folder + "/audio/" + name + ext;
        // Probing first keeps Load from logging an absent .ogg when the .wav is there. A file that
        // exists but can't be decoded is logged, and the next extension is tried.
        if (std::ifstream(path).good()) {
            if (auto c = AudioClip::Load(path)) {
                r.clips[name] = c;
                return c;
            }
        }
    }
    r.missing.insert(name);
    Log::Warning("Audio clip \"{}\" is not in the asset folder", name);
    return nullptr;
}

}  // namespace kd
