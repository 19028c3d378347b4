/*
 * Checks glyph lookup, text measuring, wrapping, alignment and rich text on a real font, and that
 * unusable font data is refused with a reason. The fixture loads the font once for the suite and
 * its tests only query it, through `Measure` for sizes and `Layout` for one quad per visible
 * glyph. Expected widths come from other measurements of the same font rather than fixed numbers,
 * so another font could be put in its place as long as it has the glyphs tested. The loading test
 * uses a `Font` of its own, so its failures cannot disturb the shared one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/render/Font.h"

using namespace kd;

namespace {

class FontTest : public ::testing::Test {
protected:
    // Runs once before the first test. The pointer is static because the suite-level setup has no
    // fixture object to hold it.
    static void SetUpTestSuite() {
        font_ = new Font();
        std::string error;
        ASSERT_TRUE(font_->LoadFromFile(KODRAVA_FONT_PATH, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    static Font* font_;
};
Font* FontTest::font_ = nullptr;

// Smallest rectangle around the quads, grown from an inside-out start. With no quads it would come
// out with a huge negative size, so the caller checks the quad count first.
Rect Extent(const std::vector<GlyphQuad>& quads) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const GlyphQuad& q : quads) {
        x0 = std::min(x0, q.rect.xMin());
        y0 = std::min(y0, q.rect.yMin());
        x1 = std::max(x1, q.rect.xMax());
        y1 = std::max(y1, q.rect.yMax());
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

TEST_F(FontTest, HasTheRupeeSignAndLatinLetters) {
    EXPECT_TRUE(font_->HasGlyph(U'\u20B9'));
    EXPECT_TRUE(font_->HasGlyph(U'A'));
    EXPECT_TRUE(font_->HasGlyph(U'\u00E9'));
    EXPECT_FALSE(font_->HasGlyph(U'\u0915'));  // Devanagari is not baked
    std::vector<GlyphQuad> quads;
    // The three bytes are U+20B9 in UTF-8. One quad shows they were decoded as a single character
    // and not as three.
    font_->Layout("\xE2\x82\xB9", Rect(0, 0, 100, 100), Color::white(), {}, quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_GT(quads[0].uv.width, 0.0f);
}

TEST_F(FontTest, MeasureAddsAdvancesAndScalesWithSize) {
    // The sum holds only while nothing is added or taken away between the "d" and the "r" where
    // the word is split.
    Vector2 a = font_->Measure("Kod", 24), b = font_->Measure("rava", 24), ab = font_->Measure("Kodrava", 24);
    EXPECT_NEAR(ab.x, a.x + b.x, 1e-3f);
    EXPECT_NEAR(ab.y, font_->LineHeight(24), 1e-3f);
    Vector2 big = font_->Measure("Kodrava", 48);
    EXPECT_NEAR(big.x, ab.x * 2.0f, 1e-2f);
    // Markup takes no room; without rich text it is drawn and measured.
    EXPECT_NEAR(font_->Measure("<color=#ff0000>Kodrava</color>", 24).x, ab.x, 1e-3f);
    // Drawn as plain text, the two tags add 23 characters to the 7 of the word, so the width more
    // than doubles.
    EXPECT_GT(font_->Measure("<color=#ff0000>Kodrava</color>", 24, false).x, ab.x * 2.0f);
    // A line break makes the width that of the longer line and the height that of two lines.
    Vector2 two = font_->Measure("Kod\nrava", 24);
    EXPECT_NEAR(two.x, std::max(a.x, b.x), 1e-3f);
    EXPECT_NEAR(two.y, 2.0f * font_->LineHeight(24), 1e-3f);
    EXPECT_EQ(font_->Measure("", 24).x, 0.0f);
}

TEST_F(FontTest, WrapsAtSpacesWithinTheWidth) {
    const char* text = "auto rickshaw fare ready";
    float full = font_->Measure(text, 20).x;
    // At 60% of the full width the text cannot fit on one line but does fit on two, hence the
    // exact height of two lines below.
    float wrap = full * 0.6f;
    Vector2 wrapped = font_->Measure(text, 20, true, wrap);
    EXPECT_LE(wrapped.x, wrap);
    EXPECT_NEAR(wrapped.y, 2.0f * font_->LineHeight(20), 1e-3f);
    // A single word longer than the width breaks inside the word rather than looping.
    Vector2 word = font_->Measure("Kodravakodravakodrava", 20, true, 30.0f);
    EXPECT_GT(word.y, 2.0f * font_->LineHeight(20));
}

TEST_F(FontTest, AlignmentPlacesTextInTheBox) {
    const Rect box(100, 100, 400, 200);
    // At size 30 the slack is 12 units. Glyphs do not fill their line box, so the edges cannot be
    // compared exactly.
    const float size = 30, slack = size * 0.4f;  // side bearings, ascender and descender room
    struct Case {
        TextAnchor anchor;
        int col, row;  // 0 left / top, 1 centre / middle, 2 right / bottom
    } cases[] = {
        {TextAnchor::UpperLeft, 0, 0},  {TextAnchor::UpperCenter, 1, 0},  {TextAnchor::UpperRight, 2, 0},
        {TextAnchor::MiddleLeft, 0, 1}, {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::LowerRight, 2, 2},
        {TextAnchor::LowerLeft, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        std::vector<GlyphQuad> quads;
        TextLayoutOptions o;
        o.size = size;
        o.alignment = c.anchor;
        font_->Layout("HHHH", box, Color::white(), o, quads);
        // One quad per letter, and it also guarantees that `Extent` has something to measure.
        ASSERT_EQ(quads.size(), 4u);
        Rect e = Extent(quads);
        EXPECT_GE(e.xMin(), box.xMin() - 1);
        EXPECT_LE(e.xMax(), box.xMax() + 1);
        EXPECT_GE(e.yMin(), box.yMin() - 1);
        EXPECT_LE(e.yMax(), box.yMax() + 1);
        if (c.col == 0) {
            EXPECT_LT(e.xMin() - box.xMin(), slack);
        }
        if (c.col == 1) {
            EXPECT_NEAR(e.center().x, box.center().x, 2.0f);
        }
        if (c.col == 2) {
            EXPECT_LT(box.xMax() - e.xMax(), slack);
        }
        // y grows upwards, so the top row is checked against `yMax` and the bottom row against
        // `yMin`.
        if (c.row == 0) {
            EXPECT_LT(box.yMax() - e.yMax(), slack);
        }
        if (c.row == 1) {
            EXPECT_NEAR(e.center().y, box.center().y, slack);
        }
        if (c.row == 2) {
            EXPECT_LT(e.yMin() - box.yMin(), slack);
        }
    }
}

TEST_F(FontTest, RichTextColoursTheGlyphs) {
    std::vector<GlyphQuad> quads;
    font_->Layout("A<color=#00ff00>B</color> C", Rect(0, 0, 500, 50), Color::white(), {}, quads);
    ASSERT_EQ(quads.size(), 3u);  // the space has no quad
    EXPECT_EQ(quads[0].color, Color::white());
    EXPECT_EQ(quads[1].color, Color::green());
    EXPECT_EQ(quads[2].color, Color::white());
    EXPECT_LT(quads[0].rect.xMax(), quads[1].rect.xMax());
}

TEST(FontLoad, BadFontsGiveAReasonAndNoGlyphs) {
    Font f;
    std::string error;
    EXPECT_FALSE(f.LoadFromFile("no/such/font.ttf", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

    // Twelve bytes of plain text: enough to be looked at as a header, but with the wrong
    // signature.
    EXPECT_FALSE(
        f.LoadFromMemory(std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!'}, &error));
    EXPECT_NE(error.find("not a TrueType"), std::string::npos) << error;

    // A real font cut short: the tables the directory lists run past the end.
    std::ifstream in(KODRAVA_FONT_PATH, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure the font was really read and that 2048 bytes is a true cut. An empty read would
    // make the resize pad with zeros instead.
    ASSERT_GT(bytes.size(), 4096u);
    bytes.resize(2048);
    EXPECT_FALSE(f.LoadFromMemory(bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(f.loaded());
    // The same object has now failed three loads. It must still answer queries, with zero width,
    // rather than reach for glyph data it does not have.
    EXPECT_EQ(f.Measure("abc", 20).x, 0.0f);
}
