/*
 * Builds small UI trees in a test world and checks the flat list of draw commands made from them.
 * The tests change components between calls and build the list again, so each check sees the
 * current state of the tree. Covered are drawing order, fading, scaled and partly filled
 * rectangles, and the last step, where commands are turned into overlay items with textures looked
 * up by name.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

// Turns commands back into object names by searching all objects for the matching instance id,
// keeping the command order. A command whose source is not found yields an empty name, which makes
// the comparison fail visibly.
std::vector<std::string> Names(const UiDrawList& list) {
    std::vector<std::string> out;
    for (const UiDrawCommand& c : list.commands) {
        std::string name;
        ForEachObject([&](GameObject& g) {
            if (g.GetInstanceID() == c.sourceId) name = g.name();
        });
        out.push_back(name);
    }
    return out;
}

using Names_ = std::vector<std::string>;

}  // namespace

// Canvases are drawn from low to high sorting order, and inside a canvas a parent comes before its
// children and a whole subtree before the next sibling. That puts everything under panel ahead of
// "sibling", and hud, on the canvas with order 10, at the end.
TEST(DrawList, CanvasesBySortingOrderThenHierarchy) {
    UiTestWorld ui;
    Canvas* top = ui.MakeCanvas("top", 10);  // made first, drawn last
    Canvas* base = ui.MakeCanvas("base", 0);
    ui.MakeImage("hud", top, 0, 0, 10, 10);
    Image* panel = ui.MakeImage("panel", base, 0, 0, 500, 500);
    ui.MakeImage("icon", panel, 0, 0, 10, 10);
    Text* label = ui.MakeRect("label", panel, {0, 0}, {0, 0}, {100, 20})->gameObject()->AddComponent<Text>();
    label->text = "₹ 500";
    ui.MakeImage("sibling", base, 0, 0, 10, 10);
    RectTransform* hidden = ui.MakeRect("hidden", base, {0, 0}, {0, 0}, {10, 10});
    hidden->gameObject()->AddComponent<Image>();
    // The object has an Image, so being inactive is the one reason it is missing from the lists
    // below.
    hidden->gameObject()->SetActive(false);
    RectTransform* nested = ui.MakeRect("nestedCanvas", panel, {0, 0}, {0, 0}, {10, 10});
    Canvas* nc = nested->gameObject()->AddComponent<Canvas>();
    ui.MakeImage("inNested", nested, 0, 0, 10, 10);

    EXPECT_EQ(Names(BuildUiDrawList()), (Names_{"panel", "icon", "label", "inNested", "sibling", "hud"}));
    // Until now the nested canvas was drawn at its place in the tree. With its own order of 20 it
    // leaves panel's subtree and moves behind hud.
    nc->overrideSorting = true;
    nc->sortingOrder = 20;
    EXPECT_EQ(Names(BuildUiDrawList()), (Names_{"panel", "icon", "label", "sibling", "hud", "inNested"}));
    // Moving panel takes its whole subtree along. Once overrideSorting is off, the 20 still stored
    // in the nested canvas has no effect.
    panel->transform()->SetAsLastSibling();
    nc->overrideSorting = false;
    EXPECT_EQ(Names(BuildUiDrawList()), (Names_{"sibling", "panel", "icon", "label", "inNested", "hud"}));
    // Order 11 now exceeds the 10 of the other canvas, so hud is drawn first although nothing
    // moved in the tree.
    base->sortingOrder = 11;
    EXPECT_EQ(Names(BuildUiDrawList()), (Names_{"hud", "sibling", "panel", "icon", "label", "inNested"}));
    EXPECT_EQ(BuildUiDrawList().commands.front().sortingOrder, 10);
}

TEST(DrawList, CanvasGroupAlphaMultipliesDownTheHierarchy) {
    UiTestWorld ui;
    Canvas* c = ui.MakeCanvas();
    RectTransform* outer = ui.MakeRect("outer", c, {0, 0}, {0, 0}, {100, 100});
    RectTransform* inner = ui.MakeRect("inner", outer, {0, 0}, {0, 0}, {100, 100});
    Image* img = ui.MakeImage("img", inner, 0, 0, 10, 10);
    img->color = Color(1, 0.5f, 0.25f, 0.8f);
    auto* go = outer->gameObject()->AddComponent<CanvasGroup>();
    auto* gi = inner->gameObject()->AddComponent<CanvasGroup>();
    struct Case {
        float outerAlpha, innerAlpha;
        bool ignoreParents, innerEnabled;
        float expected;
    };
    const Case cases[] = {
        {1, 1, false, true, 0.8f},        {0.5f, 1, false, true, 0.4f},
        {0.5f, 0.5f, false, true, 0.2f},  {0.5f, 0.5f, true, true, 0.4f},
        {0.5f, 0.5f, false, false, 0.4f}, {2.0f, 1, false, true, 0.8f},  // alpha above one is taken as one
    };
    for (const Case& k : cases) {
        go->alpha = k.outerAlpha;
        gi->alpha = k.innerAlpha;
        gi->ignoreParentGroups = k.ignoreParents;
        gi->SetEnabled(k.innerEnabled);
        UiDrawList list = BuildUiDrawList();
        ASSERT_EQ(list.commands.size(), 1u);
        EXPECT_NEAR(list.commands[0].color.a, k.expected, 1e-5f) << k.outerAlpha << " " << k.innerAlpha;
        EXPECT_EQ(list.commands[0].color.r, 1.0f);
        EXPECT_EQ(list.commands[0].color.g, 0.5f) << "only alpha is faded";
    }
    // Restoring both settings here keeps the checks below independent of the last table row.
    gi->SetEnabled(true);
    gi->ignoreParentGroups = false;
    go->alpha = 0;
    EXPECT_TRUE(BuildUiDrawList().commands.empty()) << "a faded-out group draws nothing";
    go->alpha = 1;
    // The groups are back at full alpha, so the image's own colour is what removes the command.
    img->color.a = 0;
    EXPECT_TRUE(BuildUiDrawList().commands.empty()) << "nor does a transparent colour";
}

TEST(DrawList, ImagesTextsAndFills) {
    // All expected numbers follow from this scale: the bar at 300, 150 with size 600 by 60 becomes
    // 200, 100 with size 400 by 40, and font size 36 becomes 24.
    UiTestWorld ui(1280, 720);  // scale 2/3
    Canvas* c = ui.MakeCanvas();
    Image* bar = ui.MakeImage("bar", c, 300, 150, 600, 60);
    bar->sprite = "ui/bar";
    bar->type = ImageType::Filled;
    bar->SetFillAmount(0.25f);
    Text* t = ui.MakeRect("t", c, {0, 0}, {0, 0}, {300, 60})->gameObject()->AddComponent<Text>();
    t->text = "<color=#FF0000>Wanted</color>";
    t->fontSize = 36;
    t->alignment = TextAlign::MiddleCenter;
    UiDrawList list = BuildUiDrawList();
    ASSERT_EQ(list.commands.size(), 2u);
    const UiDrawCommand& q = list.commands[0];
    EXPECT_EQ(q.kind, UiDrawCommand::Kind::Quad);
    EXPECT_EQ(q.texture, "ui/bar");
    EXPECT_NEAR(q.fullRect.x, 200, 1e-3f);
    EXPECT_NEAR(q.fullRect.width, 400, 1e-3f);
    // A quarter fill keeps 100 of the 400 units and the same share of the texture, while fullRect
    // still describes the unfilled bar.
    EXPECT_NEAR(q.rect.x, 200, 1e-3f);
    EXPECT_NEAR(q.rect.width, 100, 1e-3f);
    EXPECT_NEAR(q.uv.width, 0.25f, 1e-6f);
    const UiDrawCommand& tx = list.commands[1];
    EXPECT_EQ(tx.kind, UiDrawCommand::Kind::Text);
    EXPECT_EQ(tx.text, "<color=#FF0000>Wanted</color>");
    EXPECT_NEAR(tx.fontSize, 24, 1e-3f);
    EXPECT_EQ(tx.alignment, TextAlign::MiddleCenter);

    struct FillCase {
        FillMethod method;
        int origin;
        float amount;
        Rect rect, uv;
    };
    const FillCase fills[] = {
        {FillMethod::Horizontal, 1, 0.25f, Rect(500, 100, 100, 40), Rect(0.75f, 0, 0.25f, 1)},
        {FillMethod::Vertical, 0, 0.5f, Rect(200, 100, 400, 20), Rect(0, 0, 1, 0.5f)},
        {FillMethod::Vertical, 1, 0.5f, Rect(200, 120, 400, 20), Rect(0, 0.5f, 1, 0.5f)},
        // Radial fills keep the whole rectangle and leave the pie to the renderer.
        {FillMethod::Radial360, 2, 0.3f, Rect(200, 100, 400, 40), Rect(0, 0, 1, 1)},
    };
    // With the text disabled, the bar is the single command in the list.
    t->SetEnabled(false);
    for (const FillCase& f : fills) {
        bar->fillMethod = f.method;
        bar->fillOrigin = f.origin;
        bar->SetFillAmount(f.amount);
        UiDrawList l = BuildUiDrawList();
        ASSERT_EQ(l.commands.size(), 1u);
        const UiDrawCommand& k = l.commands[0];
        EXPECT_NEAR(k.rect.x, f.rect.x, 1e-3f);
        EXPECT_NEAR(k.rect.y, f.rect.y, 1e-3f);
        EXPECT_NEAR(k.rect.width, f.rect.width, 1e-3f);
        EXPECT_NEAR(k.rect.height, f.rect.height, 1e-3f);
        EXPECT_NEAR(k.uv.x, f.uv.x, 1e-6f);
        EXPECT_NEAR(k.uv.y, f.uv.y, 1e-6f);
        EXPECT_NEAR(k.uv.width, f.uv.width, 1e-6f);
        EXPECT_NEAR(k.uv.height, f.uv.height, 1e-6f);
        EXPECT_FLOAT_EQ(k.fillAmount, f.amount);
    }
    bar->SetFillAmount(0);
    EXPECT_TRUE(BuildUiDrawList().commands.empty()) << "an empty fill draws nothing";
    // The amount is clamped to 1. The full bar would be drawn again, so the NaN position set next
    // is the sole reason for the empty list.
    bar->SetFillAmount(7);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f);
    bar->GetComponent<RectTransform>()->anchoredPosition.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(BuildUiDrawList().commands.empty()) << "a broken rectangle is left out";
}

// Follows commands into overlay items. The lookup knows one sprite name and returns 0 for others,
// and an item with texture 0 is still produced. The half fill arrives already applied, as a width
// of 30 * 0.5 = 15.
TEST(DrawList, HandedToTheRenderOverlay) {
    UiTestWorld ui;
    Canvas* c = ui.MakeCanvas();
    Image* icon = ui.MakeImage("icon", c, 10, 20, 30, 40);
    icon->sprite = "ui/map";
    icon->type = ImageType::Filled;
    icon->SetFillAmount(0.5f);
    icon->color = Color(0.2f, 0.4f, 0.6f, 0.8f);
    Image* plain = ui.MakeImage("plain", c, 0, 0, 5, 5);
    plain->sprite = "ui/unknown";
    Text* t = ui.MakeRect("t", c, {0, 0}, {0, 0}, {300, 60})->gameObject()->AddComponent<Text>();
    t->text = "<b>₹</b>";
    t->alignment = TextAlign::LowerRight;
    // With rich text off the markup must arrive as literal characters, with the flag telling the
    // renderer not to interpret it.
    t->supportRichText = false;

    std::vector<OverlayItem> items;
    UiOverlay::Append(BuildUiDrawList(), items,
                      [](const std::string& name) -> TextureId { return name == "ui/map" ? 7 : 0; });
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, OverlayItem::Kind::Quad);
    EXPECT_EQ(items[0].texture, 7u);
    EXPECT_FLOAT_EQ(items[0].rect.width, 15.0f);
    EXPECT_FLOAT_EQ(items[0].uv.width, 0.5f);
    EXPECT_EQ(items[0].color, Color(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(items[1].texture, 0u) << "an unknown sprite draws plain colour";
    EXPECT_EQ(items[2].kind, OverlayItem::Kind::Text);
    EXPECT_EQ(items[2].text, "<b>₹</b>");
    // The alignment crosses from one enum type to another here, so this guards the mapping between
    // them.
    EXPECT_EQ(items[2].alignment, TextAnchor::LowerRight);
    EXPECT_FALSE(items[2].richText);
}
