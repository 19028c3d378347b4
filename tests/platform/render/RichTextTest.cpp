/*
 * Parses small marked-up strings and compares the visible characters, their colours and the
 * decoded code points with expected values. Parsing yields one styled character per visible code
 * point, and Plain flattens that list so the text can be checked apart from its colours. The
 * colour parser and the UTF-8 decoder are also called directly, with refused and broken input
 * beside the good.
 */
#include <gtest/gtest.h>

#include "platform/render/RichText.h"

using namespace kd;

namespace {
// A code point of 0x80 or above becomes one '#', so the result keeps one char per parsed
// character.
std::string Plain(const std::vector<StyledChar>& chars) {
    std::string s;
    for (const StyledChar& c : chars) s += c.code < 0x80 ? static_cast<char>(c.code) : '#';
    return s;
}
}  // namespace

TEST(RichText, ColourTagsColourTheirTextAndVanish) {
    auto chars = RichText::Parse("a<color=#FF0000>b<color=#00ff00>c</color>d</color>e", Color::white());
    ASSERT_EQ(Plain(chars), "abcde");
    EXPECT_EQ(chars[0].color, Color::white());
    EXPECT_EQ(chars[1].color, Color::red());
    EXPECT_EQ(chars[2].color, Color::green());
    // Closing the inner tag brings back the enclosing red, not the base white, so open colours
    // nest.
    EXPECT_EQ(chars[3].color, Color::red());
    EXPECT_EQ(chars[4].color, Color::white());
}

TEST(RichText, MarkupThatIsNotATagIsShownAsWritten) {
    struct Case {
        const char* in;
        const char* shown;
    } cases[] = {
        {"a < b > c", "a < b > c"},
        {"<color=#12>x</color>", "<color=#12>x</color>"},  // bad colour, and a close with nothing open
        {"<color=#zzzzzz>x", "<color=#zzzzzz>x"},
        {"</color>x", "</color>x"},
        {"x<color=#ffffff", "x<color=#ffffff"},  // never closed
        {"<b>bold</b> <i>it</i>", "bold it"},
        {"<size=20>x</size>", "<size=20>x</size>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Plain(RichText::Parse(c.in, Color::white())), c.shown) << c.in;
    // With the last argument false even a well-formed tag stays in the text.
    EXPECT_EQ(Plain(RichText::Parse("<color=red>x</color>", Color::white(), false)), "<color=red>x</color>");
}

TEST(RichText, ColourForms) {
    struct Case {
        const char* in;
        bool ok;
        Color c;
    } cases[] = {
        {"#FF8000", true, {1, 128 / 255.0f, 0, 1}},
        {"#ff800080", true, {1, 128 / 255.0f, 0, 128 / 255.0f}},
        {"#f00", true, {1, 0, 0, 1}},
        {"yellow", true, Color::yellow()},
        {"YELLOW", true, Color::yellow()},
        {"#12345", false, {}},
        {"#GG0000", false, {}},
        {"purplish", false, {}},
        {"", false, {}},
    };
    // The colour is compared only for accepted forms; what a refused one leaves in out is not
    // pinned down.
    for (const Case& c : cases) {
        Color out;
        ASSERT_EQ(RichText::ParseColor(c.in, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.c) << c.in;
        }
    }
}

TEST(RichText, TagColourKeepsTheTextAlpha) {
    auto chars = RichText::Parse("<color=#ff0000>x</color>", Color{1, 1, 1, 0.5f});
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_FLOAT_EQ(chars[0].color.a, 0.5f);
}

TEST(RichText, DecodesUtf8AndReplacesBrokenBytes) {
    // The literals are split because a hex escape takes in every hex digit after it: "\xB950"
    // would be one escape, not a byte and "50".
    EXPECT_EQ(RichText::DecodeUtf8("\xE2\x82\xB9"
                                   "50"),
              U"\u20B9"
              U"50");  // ₹50
    EXPECT_EQ(RichText::DecodeUtf8("a\xFF"
                                   "b"),
              U"a\uFFFD"
              U"b");
    EXPECT_EQ(RichText::DecodeUtf8("\xE2\x82"), U"\uFFFD\uFFFD");            // cut short
    EXPECT_EQ(RichText::DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(RichText::DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(RichText::StripTags("<color=#fff>\xE2\x82\xB9</color>9"),
              "\xE2\x82\xB9"
              "9");
}
