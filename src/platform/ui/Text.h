#pragma once
// A run of text. With rich text the string keeps its tags (<color=#RRGGBB>..</color>,
// <color=#RRGGBBAA>, <b>..</b>, <i>..</i>, <size=N>..</size>) for the renderer; plainText()
// gives the string without them. UTF-8 throughout ("₹" included).
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiDrawList.h"

namespace kd {

class Text final : public Graphic {
public:
    std::string text;
    float fontSize = 14.0f;  // canvas units
    TextAlign alignment = TextAlign::UpperLeft;
    bool supportRichText = true;

    Text() { raycastTarget = false; }

    // The text without its rich-text tags (the text itself when rich text is off).
    std::string plainText() const;
    static std::string StripTags(const std::string& s);

    void AddDrawCommands(UiDrawList& list, int sortingOrder, float alpha) const override;
};

}  // namespace kd
