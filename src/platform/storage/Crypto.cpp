/*
 * Turns bytes into digests, Base64 text, hexadecimal text and random identifiers, keeping no state
 * between calls. The text overloads pass through AsBytes to the byte versions, so both forms agree
 * for the same bytes. Hex digests and GUIDs share ToHex as their last step, and a GUID first draws
 * its bytes from RandomBytes. Base64Decode builds its result in a local buffer and hands it over
 * only once the whole text has been accepted.
 */
#include "platform/storage/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <random>

#include "platform/base/Log.h"

namespace kd {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The reverse of kBase64Alphabet. The padding sign also gives -1, which is how Base64Decode
// refuses "=" in a wrong place.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// OpenSSL wants a non-null pointer even for empty input.
const unsigned char* DataOrEmpty(std::span<const std::uint8_t> bytes) {
    static const unsigned char empty = 0;
    return bytes.empty() ? &empty : bytes.data();
}

}  // namespace

// The span points into the storage behind `text`, so it must not be kept longer than that storage
// lives.
std::span<const std::uint8_t> Crypto::AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Crypto::Digest Crypto::HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    Digest digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), DataOrEmpty(key), static_cast<int>(key.size()), DataOrEmpty(message), message.size(),
             digest.data(), &length) == nullptr ||
        length != digest.size()) {
        Log::Error("Crypto: HMAC-SHA256 failed");
        digest.fill(0);
    }
    return digest;
}

Crypto::Digest Crypto::HmacSha256(std::string_view key, std::string_view message) {
    return HmacSha256(AsBytes(key), AsBytes(message));
}

Crypto::Digest Crypto::Sha256(std::span<const std::uint8_t> data) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(DataOrEmpty(data), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        Log::Error("Crypto: SHA-256 failed");
        digest.fill(0);
    }
    return digest;
}

std::string Crypto::Sha256Hex(std::span<const std::uint8_t> data) { return ToHex(Sha256(data)); }

std::string Crypto::Sha256Hex(std::string_view text) { return Sha256Hex(AsBytes(text)); }

std::string Crypto::Base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    // Every started group of three bytes becomes four characters: 4 bytes reserve (4 + 2) / 3 * 4
    // = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indexes from the top. "Man"
        // is 0x4D616E, which gives 19, 22, 5 and 46, the text "TWFu".
        std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    std::size_t rest = data.size() - i;
    if (rest > 0) {
        // One or two bytes remain. They keep their high positions in the 24-bit number and the
        // missing ones count as zero, so one byte needs two characters plus "==", and two bytes
        // need three plus "=".
        std::uint32_t n = std::uint32_t{data[i]} << 16;
        if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Crypto::Base64Decode(std::string_view text, Bytes& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        // Only the last group may be padded. In "TQ=A" the last character is no "=", so pad stays
        // 0 and the "=" before it is refused as an ordinary character.
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            int v = k >= 4 - pad ? 0 : Base64Value(text[i + k]);
            if (v < 0) return false;
            n = (n << 6) | static_cast<std::uint32_t>(v);
        }
        // Bits that no output byte uses must be zero.
        if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) return false;
        // "TQ==" gives n = 0x4D0000 and so the single byte 0x4D. "TR==" would give the same byte
        // from n = 0x4D1000, but the check above has already refused it.
        bytes.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) bytes.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) bytes.push_back(static_cast<std::uint8_t>(n));
    }
    out = std::move(bytes);
    return true;
}

bool Crypto::RandomBytes(std::span<std::uint8_t> out) {
    return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::string Crypto::NewGuidHex() {
    std::array<std::uint8_t, 16> bytes{};
    if (!RandomBytes(bytes)) {
        // Not expected on a working system; an id from the OS generator is still unique enough.
        Log::Error("Crypto: the random generator failed; using std::random_device for a GUID");
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    // The version takes the high four bits and the low four stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Two bits are fixed here and six stay random, so this byte's first hex digit is 8, 9, a or b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return ToHex(bytes);
}

std::string Crypto::ToHex(std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace kd
