/*
 * Drives an input field with taps and scripted keyboard text, and checks what it stores, shows and
 * reports. Dial wires the field to a text, a hint and a text source; Type() queues a string and
 * runs one frame in which it is taken, while the field's events fill two lists. Focus carries over
 * between steps, so a tap has to come before typing that should count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

struct Dial {
    UiTestWorld ui;
    InputField* field;
    Text* shown;
    Text* hint;
    std::string typed;  // what the keyboard gives in the next frame
    std::vector<std::string> changes, ends;
    Dial() {
        // Hands the queued text over once and clears it, so later frames, such as those of a tap,
        // do not type it again. The lambda keeps a pointer to this Dial, which must therefore stay
        // where it is.
        ui.events().SetTextSource([this] {
            std::string t = typed;
            typed.clear();
            return t;
        });
        Canvas* c = ui.MakeCanvas();
        Image* box = ui.MakeImage("field", c, 0, 0, 400, 80);
        shown = ui.MakeRect("text", box, {0, 0}, {0, 0}, {400, 80})->gameObject()->AddComponent<Text>();
        hint = ui.MakeRect("hint", box, {0, 0}, {0, 0}, {400, 80})->gameObject()->AddComponent<Text>();
        hint->text = "Dial a code";
        field = box->gameObject()->AddComponent<InputField>();
        field->textComponent = shown;
        field->placeholder = hint;
        ui.MakeImage("elsewhere", c, 1000, 0, 100, 100);
        field->onValueChanged.Subscribe([this](const std::string& s) { changes.push_back(s); });
        field->onEndEdit.Subscribe([this](const std::string& s) { ends.push_back(s); });
    }
    void Type(const std::string& s) {
        typed = s;
        ui.Frame({});
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(InputFields, TypingNeedsFocusAndEndsOnEnterOrPressElsewhere) {
    Dial d;
    d.Type("ignored");
    EXPECT_EQ(d.field->text(), "");
    d.ui.Tap({50, 40});
    EXPECT_TRUE(d.field->isFocused());
    d.Type("AB");
    // "AB₹" loses the ₹ to the first backspace and the B to the second, then gains C: "AC".
    d.Type("₹\b\bC");  // a backspace removes a whole multi-byte character
    EXPECT_EQ(d.field->text(), "AC");
    EXPECT_EQ(d.shown->text, "AC");
    EXPECT_FALSE(d.hint->enabled());
    d.Type("D\nE");  // Enter ends the edit; what follows is not taken
    EXPECT_EQ(d.field->text(), "ACD");
    EXPECT_FALSE(d.field->isFocused());
    // One entry per frame that changed the text, not one per character.
    EXPECT_EQ(d.changes, (Strings{"AB", "AC", "ACD"}));
    EXPECT_EQ(d.ends, (Strings{"ACD"}));

    d.ui.Tap({50, 40});
    d.Type("1");
    d.ui.Tap({1050, 50});  // a press elsewhere ends the edit
    EXPECT_EQ(d.ends, (Strings{"ACD", "ACD1"}));
    d.field->SetTextWithoutNotify("");
    EXPECT_TRUE(d.hint->enabled());
    // The fourth change was "ACD1"; the silent write added none.
    EXPECT_EQ(d.changes.size(), 4u);
}

TEST(InputFields, ReadOnlyAndCharacterLimit) {
    Dial d;
    d.field->readOnly = true;
    d.ui.Tap({50, 40});
    d.Type("123");
    EXPECT_EQ(d.field->text(), "");
    d.field->SetText("99");  // code may still write a read-only field
    EXPECT_EQ(d.shown->text, "99");

    d.field->readOnly = false;
    d.field->characterLimit = 4;
    // Focus from the first tap still holds. The limit counts characters: "99₹₹" is four of them
    // but eight bytes in UTF-8.
    d.Type("₹₹₹₹");
    EXPECT_EQ(d.field->text(), "99₹₹");
    // The limit cuts text set by code as well.
    d.field->SetText("abcdefgh");
    EXPECT_EQ(d.field->text(), "abcd");
    d.field->SetInteractable(false);
    d.Type("\b");
    EXPECT_EQ(d.field->text(), "abcd") << "a locked field takes no typing";
}
