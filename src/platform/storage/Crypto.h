#pragma once
// Hashing, signing, Base64 and random identifiers (OpenSSL underneath).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

using Bytes = std::vector<std::uint8_t>;

class Crypto {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // The bytes of a text, unchanged (UTF-8 in, UTF-8 out).
    static std::span<const std::uint8_t> AsBytes(std::string_view text);

    static Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
    static Digest HmacSha256(std::string_view key, std::string_view message);

    static Digest Sha256(std::span<const std::uint8_t> data);
    // 64 lower-case hexadecimal digits.
    static std::string Sha256Hex(std::span<const std::uint8_t> data);
    static std::string Sha256Hex(std::string_view text);

    // Standard alphabet (A-Z a-z 0-9 + /) with "=" padding, no line breaks.
    static std::string Base64Encode(std::span<const std::uint8_t> data);
    // Strict: only the standard alphabet, a length that is a multiple of four, padding only at the
    // end and unused bits zero (so every byte string has exactly one accepted text). No white
    // space. On false `out` is empty.
    static bool Base64Decode(std::string_view text, Bytes& out);

    // A random version-4 GUID as 32 lower-case hexadecimal digits without separators.
    static std::string NewGuidHex();

    // Lower-case hexadecimal of bytes.
    static std::string ToHex(std::span<const std::uint8_t> data);
    // Fills `out` with random bytes from OpenSSL's generator. False when it failed.
    static bool RandomBytes(std::span<std::uint8_t> out);
};

}  // namespace kd
