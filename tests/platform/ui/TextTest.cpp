/*
 * Checks that plain text loses its rich text tags but keeps a less-than sign that opens none.
 */
#include <gtest/gtest.h>

#include "UiTestWorld.h"

using namespace kd;

TEST(Texts, PlainTextIsWhatTheRendererShows) {
    Text t;
    t.text = "<b>Fare</b>: <color=#FFD700>₹ 120</color> <3";
    EXPECT_EQ(t.plainText(), "Fare: ₹ 120 <3");
    t.supportRichText = false;
    EXPECT_EQ(t.plainText(), t.text) << "without rich text the tags are shown as written";
}
