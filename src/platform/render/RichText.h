#pragma once
// Text markup for the UI: <color=#RRGGBB>..</color> (also #RRGGBBAA, #RGB and a few colour
// names), nestable. <b>, </b>, <i>, </i> are accepted and dropped. Anything else that looks like
// a tag, or a tag that is not closed properly, is shown as written.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Vector.h"

namespace kd {

struct StyledChar {
    char32_t code;
    Color color;
};

class RichText {
public:
    static std::vector<StyledChar> Parse(std::string_view utf8, Color base, bool rich = true);
    // UTF-8 to code points; a broken sequence becomes U+FFFD and decoding carries on.
    static std::u32string DecodeUtf8(std::string_view utf8);
    // "#RRGGBB", "#RRGGBBAA", "#RGB" or a name such as "red"; false when it is none of these.
    static bool ParseColor(std::string_view text, Color& out);
    // The text without its markup.
    static std::string StripTags(std::string_view utf8);
};

}  // namespace kd
