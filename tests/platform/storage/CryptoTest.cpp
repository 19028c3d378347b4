/*
 * Checks digests, message authentication codes, Base64 and GUIDs against known vectors and against
 * properties that hold for other input. Small helpers turn hex digits, a repeated byte or plain
 * text into Bytes for the calls, and digests come back as hex text, so a failed comparison prints
 * something readable. The tests share no state and can run in any order. Random test data comes
 * from a generator with a constant seed, so a failing length fails again on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/storage/Crypto.h"

using namespace kd;

namespace {

// Takes two digits at a time, so "fbff" becomes the bytes 0xfb and 0xff. An odd digit at the end
// is dropped, and a pair that does not start with a number makes std::stoi throw, so the literals
// must be well formed.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// The parentheses pick the constructor that takes a count and a value; braces would ask for a list
// of two elements.
Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

// Copies the characters without a terminating zero, which would otherwise be hashed too:
// Text("Jefe") is four bytes.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// RFC 4231, section 4 (case 5 is a truncated MAC and does not apply).
TEST(Crypto, HmacSha256MatchesRfc4231) {
    // SHA-256 works on 64-byte blocks. HMAC pads a shorter key to one block but first hashes a
    // longer one, so the 20-byte and 131-byte keys take different paths.
    struct Case {
        const char* name;
        Bytes key;
        Bytes message;
        const char* mac;
    } cases[] = {
        {"case 1", Repeat(0x0b, 20), Text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", Repeat(0xaa, 20), Repeat(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 6 (key longer than a block)", Repeat(0xaa, 131),
         Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", Repeat(0xaa, 131),
         Text("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
              "to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crypto::ToHex(Crypto::HmacSha256(c.key, c.message)), c.mac) << c.name;
    }
    // The text overload signs the same bytes.
    EXPECT_EQ(Crypto::ToHex(Crypto::HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, Sha256HexMatchesKnownDigests) {
    EXPECT_EQ(Crypto::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Crypto::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// RFC 4648, section 10.
TEST(Crypto, Base64MatchesRfc4648BothWays) {
    // The lengths run from 0 to 6, so each remainder modulo three comes up: one byte left over
    // gives two pad characters, two give one, and none gives no padding.
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Crypto::Base64Encode(Crypto::AsBytes(c.plain)), c.encoded) << c.plain;
        Bytes decoded;
        ASSERT_TRUE(Crypto::Base64Decode(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.plain);
    }
}

TEST(Crypto, Base64UsesTheStandardAlphabetAndRoundTripsEveryLength) {
    // The 16 bits split into 111110, 111111 and 1111 filled up with two zero bits: 62, 63 and 60,
    // which are '+', '/' and '8'. These are the two characters in which the URL-safe alphabet
    // differs.
    EXPECT_EQ(Crypto::Base64Encode(FromHex("fbff")), "+/8=");
    std::mt19937 rng(7);
    for (std::size_t length = 0; length <= 40; ++length) {
        Bytes data(length);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        std::string text = Crypto::Base64Encode(data);
        // Integer division rounds up to whole groups of three bytes: a length of 4 gives 6 / 3 * 4
        // = 8 characters, and 0 gives 0.
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        Bytes back;
        ASSERT_TRUE(Crypto::Base64Decode(text, back)) << text;
        EXPECT_EQ(back, data) << text;
    }
    // A 32-byte signature is 44 characters ending in one pad character.
    std::string mac = Crypto::Base64Encode(Crypto::HmacSha256("k", "m"));
    EXPECT_EQ(mac.size(), 44u);
    EXPECT_EQ(mac.back(), '=');
    // 32 bytes are ten groups of three and two bytes over. Those two fill three characters, so
    // index 42 still carries data and only index 43 is padding.
    EXPECT_NE(mac[42], '=');
}

TEST(Crypto, Base64DecodeRejectsBadInput) {
    const char* bad[] = {
        "Zg=",        // length not a multiple of four
        "Zg===",      // too much padding
        "Z===",       // three pad characters
        "====",       // only padding
        "Zm9v YmFy",  // white space
        "Zm9vYmFy\n",
        "Zh==",      // unused bits set (only "Zg==" encodes "f")
        "Zm9=",      // unused bits set
        "Zm=v",      // padding in the middle of a group
        "Zg==Zm9v",  // padding before the end
        "Zm9v-_8A",  // URL-safe alphabet
        "@@@@",
    };
    for (const char* text : bad) {
        // Starts out filled, so the check for empty shows that a failed decode clears old content.
        Bytes out{1, 2, 3};
        EXPECT_FALSE(Crypto::Base64Decode(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
    // Built as a std::string so that the length stays four with a zero byte inside. As a C string
    // it would end after "Z" and be refused for its length alone.
    std::string withNul("Zm9v", 4);
    withNul[1] = '\0';
    Bytes out;
    EXPECT_FALSE(Crypto::Base64Decode(withNul, out));
}

TEST(Crypto, NewGuidHexIsARandomVersion4Guid) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string guid = Crypto::NewGuidHex();
        ASSERT_EQ(guid.size(), 32u);
        EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos) << guid;
        // Index 12 is the high half of byte 6, which holds the version.
        EXPECT_EQ(guid[12], '4') << guid;                                               // version
        // The top two bits of byte 8 are fixed at binary 10, which leaves 8, 9, a and b as its
        // first digit.
        EXPECT_NE(std::string_view("89ab").find(guid[16]), std::string::npos) << guid;  // variant
        seen.insert(guid);
    }
    // The set drops repeats, so a full count means that all the GUIDs differ.
    EXPECT_EQ(seen.size(), 64u);
}
