#include "platform/ui/Text.h"

#include <cctype>

#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace kd {

namespace {
bool IsHex(const std::string& s, size_t from, size_t n) {
    if (from + n > s.size()) return false;
    for (size_t i = from; i < from + n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Length of a recognised tag starting at s[i] == '<', or 0.
size_t TagLength(const std::string& s, size_t i) {
    size_t close = s.find('>', i);
    if (close == std::string::npos) return 0;
    std::string body = s.substr(i + 1, close - i - 1);
    size_t len = close - i + 1;
    if (body == "b" || body == "/b" || body == "i" || body == "/i" || body == "/color" || body == "/size") return len;
    if (body.rfind("color=#", 0) == 0) {
        size_t n = body.size() - 7;
        if ((n == 6 || n == 8) && IsHex(body, 7, n)) return len;
        return 0;
    }
    if (body.rfind("size=", 0) == 0 && body.size() > 5) {
        for (size_t k = 5; k < body.size(); ++k)
            if (!std::isdigit(static_cast<unsigned char>(body[k]))) return 0;
        return len;
    }
    return 0;
}
}  // namespace

std::string Text::StripTags(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            if (size_t n = TagLength(s, i)) {
                i += n;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

std::string Text::plainText() const { return supportRichText ? StripTags(text) : text; }

void Text::AddDrawCommands(UiDrawList& list, int sortingOrder, float alpha) const {
    RectTransform* rt = rectTransform();
    if (!rt || text.empty()) return;
    RectTransform::Frame f = rt->ComputeFrame();
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Text;
    c.rect = c.fullRect = f.rect;
    c.color = drawColor();
    c.color.a *= alpha;
    c.sortingOrder = sortingOrder;
    c.sourceId = gameObject()->GetInstanceID();
    c.text = text;
    c.fontSize = fontSize * f.scale.y;
    c.alignment = alignment;
    c.richText = supportRichText;
    list.commands.push_back(std::move(c));
}

}  // namespace kd
