/*
 * Checks that floats, key order and text survive the trip through the Json helpers, and that bad
 * input is reported through return values. The float tests build a record, dump it, parse it, read
 * the floats back and build it again, then compare both the bits and the text. The remaining tests
 * compare dumps with literal strings or feed the parser input it must refuse.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "platform/storage/Json.h"

using namespace kd;

namespace {

// A record with float fields, built the way the game builds its save records.
Json MakeRecord(float x, std::span<const float> pose) {
    Json record;
    record["version"] = 3;
    // JsonFloat keeps the short text: 0.1f widened to a plain double would be about 0.10000000149
    // and would be written with those extra digits.
    record["x"] = JsonFloat(x);
    // Setting an array first makes an empty pose an array even when the loop adds nothing.
    record["pose"] = Json::array();
    for (float v : pose) record["pose"].push_back(JsonFloat(v));
    return record;
}

// Reads the record back into floats and builds it again.
Json RebuildRecord(const Json& parsed) {
    float x = 0;
    // A null written for an infinity or NaN must be accepted here too; it comes back as NaN.
    EXPECT_TRUE(JsonGetFloat(parsed["x"], x));
    std::vector<float> pose;
    for (const Json& v : parsed["pose"]) {
        float f = 0;
        EXPECT_TRUE(JsonGetFloat(v, f));
        pose.push_back(f);
    }
    return MakeRecord(x, pose);
}

TEST(Json, FloatFieldsReadBackToTheSameFloatAndTheSameText) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* text;  // as written; null when only the round trip matters
    } cases[] = {
        {0.1f, "0.1"},
        {1e-7f, "1e-07"},
        {123456.789f, "123456.79"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {16777217.0f, "16777216.0"},  // not a float; the nearest one is written
        {0.3f, "0.3"},
        {-1234.5677f, nullptr},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-std::numeric_limits<float>::max(), "-3.4028235e+38"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::epsilon(), nullptr},
        // The only float (with its negative) whose shortest text, read as a double and then
        // narrowed, lands on the neighbouring float (found by checking every float).
        {std::bit_cast<float>(0x15AE43FDu), "7.038531e-26"},
        {std::bit_cast<float>(0x95AE43FDu), "-7.038531e-26"},
        {kInf, "null"},
        {-kInf, "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        // The bits are traced as well, since a printed value can be too short to tell neighbouring
        // floats apart.
        SCOPED_TRACE(testing::Message() << "value " << c.value << " bits " << std::hex
                                        << std::bit_cast<std::uint32_t>(c.value));
        // The negated value runs the same path inside an array; 0.5f is exact and acts as a plain
        // neighbour.
        const float pose[] = {c.value, -c.value, 0.5f};
        const Json record = MakeRecord(c.value, pose);
        const std::string compact = JsonDump(record);
        if (c.text) {
            EXPECT_EQ(JsonDump(record["x"]), c.text);
        }

        // Both the compact and the indented layout must parse to the same record.
        for (const std::string& text : {compact, JsonDump(record, 2)}) {
            Json parsed;
            ASSERT_TRUE(JsonParse(text, parsed));
            float back = 0;
            ASSERT_TRUE(JsonGetFloat(parsed["x"], back));
            if (std::isfinite(c.value)) {
                // Bits are compared because -0.0 == 0.0 would hide a lost sign.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value));
            } else {
                // Infinities are written as null, so they return as NaN and not as infinity.
                EXPECT_TRUE(std::isnan(back));
            }
            // Rebuilding still matches for non-finite values, because the NaN read back is written
            // as null again.
            EXPECT_EQ(JsonDump(RebuildRecord(parsed)), compact);
            EXPECT_EQ(JsonDump(parsed), compact);  // parsed numbers dump unchanged as well
        }
    }
}

// The overflow rows sit on either side of a rounding boundary. The largest float is about
// 3.40282347e38 and half a step above it is about 3.40282357e38: a number at that point rounds to
// infinity, while 3.40282356e38 falls just short and rounds back to the largest float.
TEST(Json, GetFloatHandlesOtherNumbersAndRefusesOtherTypes) {
    struct Case {
        const char* text;
        bool ok;
        float expected;
    } cases[] = {
        {"7", true, 7.f},
        {"-2", true, -2.f},
        {"0.1", true, 0.1f},
        {"0.123456789012345", true, 0.123456789012345f},
        {"3.4028235677973366e38", true, std::numeric_limits<float>::infinity()},  // half a step past the top
        {"3.40282356e38", true, std::numeric_limits<float>::max()},
        {"-1e300", true, -std::numeric_limits<float>::infinity()},
        {"1e-300", true, 0.f},
        {"\"1.5\"", false, 0.f},
        {"true", false, 0.f},
        {"[1]", false, 0.f},
        {"{}", false, 0.f},
    };
    for (const auto& c : cases) {
        Json value;
        ASSERT_TRUE(JsonParse(c.text, value)) << c.text;
        // The 42 shows that a refused value leaves the output untouched; the expected field of
        // refused rows is not used.
        float out = 42.f;
        EXPECT_EQ(JsonGetFloat(value, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.expected : 42.f) << c.text;
    }
}

// Neither key list is in alphabetical order, so a container that sorts its keys would fail here,
// at the top level and in the nested object.
TEST(Json, KeysKeepTheirOrder) {
    Json record;
    record["version"] = 3;
    record["playerMoney"] = 500;
    record["currentKills"] = 2;
    record["gun1Owned"] = true;
    record["sceneName"] = "Kodrava";
    const std::string compact =
        R"({"version":3,"playerMoney":500,"currentKills":2,"gun1Owned":true,"sceneName":"Kodrava"})";
    EXPECT_EQ(JsonDump(record), compact);

    Json parsed;
    ASSERT_TRUE(JsonParse("{\n  \"z\": 1,\n  \"a\": [2, 3],\n  \"m\": {\"y\": 0, \"b\": 1}\n}", parsed));
    EXPECT_EQ(JsonDump(parsed), R"({"z":1,"a":[2,3],"m":{"y":0,"b":1}})");
    EXPECT_EQ(JsonDump(parsed, 2),
              "{\n  \"z\": 1,\n  \"a\": [\n    2,\n    3\n  ],\n  \"m\": {\n    \"y\": 0,\n"
              "    \"b\": 1\n  }\n}");
}

TEST(Json, ParseReportsBadInputWithoutThrowing) {
    const std::string cases[] = {
        "",
        "{",
        "[1,]",
        "{\"a\":1} trailing",
        "{\"a\":1}{\"b\":2}",
        "NaN",
        "{'a': 1}",
        "{\"a\": 1 /* comment */}",
        "\"bad \xFF utf-8\"",
        "\"unterminated",
        std::string(100000, '['),                       // deeper than any game file
        std::string(300, '[') + std::string(300, ']'),  // past the depth limit
    };
    for (const auto& text : cases) {
        // Starting from a non-null value proves that a failed parse resets the output.
        Json out = "stale";
        std::string error;
        EXPECT_FALSE(JsonParse(text, out, &error)) << text.substr(0, 40);
        EXPECT_TRUE(out.is_null());
        EXPECT_FALSE(error.empty());
    }

    Json out;
    // A successful parse has to clear an old error message.
    std::string error = "stale";
    EXPECT_TRUE(JsonParse("\xEF\xBB\xBF{\"sig\": \"[[[[\"}", out, &error));  // mark and brackets in a string
    EXPECT_EQ(out["sig"], "[[[[");
    EXPECT_TRUE(error.empty());
    // Depth 200 passes and 300 above fails, so the limit lies between them. The error argument may
    // be left out.
    EXPECT_TRUE(JsonParse(std::string(200, '[') + std::string(200, ']'), out));
}

TEST(Json, DumpNeverThrowsOnBadText) {
    Json record;
    // The space after \xFF also ends the hex escape; a hex digit right after it would be taken
    // into the escape. The invalid byte is dumped as U+FFFD, which is EF BF BD in UTF-8.
    record["name"] = std::string("bad \xFF byte");
    EXPECT_EQ(JsonDump(record), "{\"name\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
