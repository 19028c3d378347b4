/*
 * Turns UTF-8 text with simple tags into characters that each carry a colour. Parse decodes the
 * bytes first, then walks the code points with a stack of colours whose top applies to the next
 * character. Bad input never fails: broken bytes become U+FFFD, and tags it can't handle stay in
 * the text as written. StripTags runs the same parser and encodes the result again, so both agree
 * on what counts as a tag.
 */
#include "platform/render/RichText.h"

#include <cctype>

namespace kd {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// For example U+00E9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u32string RichText::DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that can't start a character,
        // such as a stray continuation byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t code = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            code = (code << 6) | (cc & 0x3F);
        }
        // Smallest code each length may hold, indexed by length, to reject overlong forms. C0 80
        // decodes to 0, below 0x80, so it yields two replacement characters, one per byte.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || code < kMin[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += U'\uFFFD';
            // Only one byte is skipped, so a good character right after a broken lead byte is
            // still decoded: E2 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        out += code;
        i += static_cast<size_t>(len);
    }
    return out;
}

// Takes a colour name in any letter case, or # with 3, 6 or 8 hex digits. out is untouched when it
// returns false.
bool RichText::ParseColor(std::string_view t, Color& out) {
    struct Named {
        const char* name;
        Color color;
    };
    static const Named kNames[] = {
        {"white", Color::white()},
        {"black", Color::black()},
        {"red", Color::red()},
        {"green", Color::green()},
        {"blue", Color::blue()},
        {"yellow", Color::yellow()},
        {"grey", Color::gray()},
        {"gray", Color::gray()},
        {"cyan", Color::cyan()},
        {"magenta", Color::magenta()},
        {"orange", Color{1.0f, 0.65f, 0.0f, 1.0f}},
    };
    if (t.empty()) return false;
    if (t[0] != '#') {
        for (const Named& n : kNames)
            if (EqualsNoCase(t, n.name)) {
                out = n.color;
                return true;
            }
        return false;
    }
    std::string_view h = t.substr(1);
    if (h.size() != 3 && h.size() != 6 && h.size() != 8) return false;
    for (char c : h)
        if (HexValue(c) < 0) return false;
    auto byte = [&](size_t i) { return static_cast<float>(HexValue(h[i]) * 16 + HexValue(h[i + 1])) / 255.0f; };
    // Dividing a single digit by 15 equals doubling it: 8 / 15 is the same as 0x88 / 255.
    if (h.size() == 3) {
        out = {static_cast<float>(HexValue(h[0])) / 15.0f, static_cast<float>(HexValue(h[1])) / 15.0f,
               static_cast<float>(HexValue(h[2])) / 15.0f, 1.0f};
    } else {
        out = {byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1.0f};
    }
    return true;
}

std::vector<StyledChar> RichText::Parse(std::string_view utf8, Color base, bool rich) {
    std::u32string text = DecodeUtf8(utf8);
    std::vector<StyledChar> out;
    out.reserve(text.size());
    // The base colour sits at the bottom and is never popped, so back() is always valid.
    std::vector<Color> stack{base};
    size_t i = 0;
    while (i < text.size()) {
        if (rich && text[i] == U'<') {
            size_t close = text.find(U'>', i + 1);
            // A tag holds at most 38 characters; with a later or no closing bracket, the < is
            // ordinary text.
            if (close != std::u32string::npos && close - i < 40) {
                std::string tag;
                bool ascii = true;
                for (size_t k = i + 1; k < close; ++k) {
                    if (text[k] >= 0x80) ascii = false;
                    // The mask can turn other characters into ASCII letters, so the tag is looked
                    // at only if ascii stayed true.
                    tag += static_cast<char>(text[k] & 0x7F);
                }
                bool handled = false;
                if (ascii) {
                    if (tag.size() > 6 && EqualsNoCase(std::string_view(tag).substr(0, 6), "color=")) {
                        std::string_view value = std::string_view(tag).substr(6);
                        // Both quotes must be there; the size test keeps a lone quote from
                        // counting as both ends.
                        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                            value = value.substr(1, value.size() - 2);
                        Color c;
                        if (ParseColor(value, c)) {
                            // Keeps coloured spans fading with the whole text: alpha 0.5 in the
                            // tag and 0.5 in base give 0.25. An enclosing span's alpha plays no
                            // part.
                            c.a *= base.a;
                            stack.push_back(c);
                            handled = true;
                        }
                    } else if (EqualsNoCase(tag, "/color") && stack.size() > 1) {
                        // A closing tag with no open colour fails the size test above and is shown
                        // as text.
                        stack.pop_back();
                        handled = true;
                    } else if (EqualsNoCase(tag, "b") || EqualsNoCase(tag, "/b") || EqualsNoCase(tag, "i") ||
                               EqualsNoCase(tag, "/i")) {
                        // Bold and italic tags are swallowed without any effect on the style.
                        handled = true;
                    }
                }
                if (handled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Also reached by a < that began no handled tag; moving on by one character lets a real
        // tag further along still be found.
        out.push_back({text[i], stack.back()});
        ++i;
    }
    return out;
}

std::string RichText::StripTags(std::string_view utf8) {
    std::string out;
    // The colour passed in doesn't matter, as only the codes are kept.
    for (const StyledChar& c : Parse(utf8, Color::white(), true)) AppendUtf8(out, c.code);
    return out;
}

}  // namespace kd
