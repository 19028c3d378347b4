/*
 * Turns a text component into one draw command. The context's frame supplies the box and pixel
 * scale, and its group the alpha and interactable state. Markup stays in the string, and richText
 * tells the renderer whether to read it.
 */
#include "platform/ui/Text.h"

#include "platform/render/RichText.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace kd {

std::string Text::StripTags(const std::string& s) { return RichText::StripTags(s); }

std::string Text::plainText() const { return supportRichText ? StripTags(text) : text; }

void Text::AddDrawCommands(UiDrawList& list, const DrawContext& ctx) const {
    if (text.empty()) return;
    const RectTransform::Frame& f = ctx.frame;
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Text;
    c.rect = c.fullRect = f.rect;
    c.color = drawColor(ctx.group.interactable);
    c.color.a *= ctx.group.alpha;
    c.sortingOrder = ctx.sortingOrder;
    c.sourceId = gameObject()->GetInstanceID();
    c.text = text;
    // Canvas units become pixels here: size 14 at a vertical scale of 1.5 gives 21.
    c.fontSize = fontSize * f.scale.y;
    c.alignment = alignment;
    c.richText = supportRichText;
    list.commands.push_back(std::move(c));
}

}  // namespace kd
