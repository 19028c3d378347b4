#pragma once
// A run of text. With rich text the string keeps its markup for the renderer (the renderer's
// RichText rules: <color=#RRGGBB>..</color>, #RRGGBBAA, #RGB, colour names, <b>, <i>);
// plainText() gives the string as shown, without it. UTF-8 throughout ("₹" included).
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

    // Texts take no pointer hits unless asked, so a label never blocks the control under it.
    Text() { raycastTarget = false; }

    // The text without its markup (the text itself when rich text is off).
    std::string plainText() const;
    static std::string StripTags(const std::string& s);

    void AddDrawCommands(UiDrawList& list, const DrawContext& ctx) const override;
};

}  // namespace kd
