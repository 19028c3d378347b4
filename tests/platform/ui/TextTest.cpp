#include <gtest/gtest.h>

#include "UiTestWorld.h"

using namespace kd;

TEST(Texts, PlainTextStripsOnlyKnownTags) {
    struct Case {
        const char* in;
        const char* plain;
    };
    const Case cases[] = {
        {"<color=#8CFF8C>High</color>", "High"},
        {"<b>Fare</b>: <color=#FFD700AA>₹ 120</color>", "Fare: ₹ 120"},
        {"<i>a</i><size=30>b</size>", "ab"},
        {"I <3 Mumbai", "I <3 Mumbai"},
        {"<color=#GG0000>x</color>", "<color=#GG0000>x"},  // not a colour: kept
        {"<color=#FFF>x", "<color=#FFF>x"},                // three digits: kept
        {"unclosed <b", "unclosed <b"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text::StripTags(c.in), c.plain) << c.in;
    Text t;
    t.text = "<b>x</b>";
    EXPECT_EQ(t.plainText(), "x");
    t.supportRichText = false;
    EXPECT_EQ(t.plainText(), "<b>x</b>");
}
