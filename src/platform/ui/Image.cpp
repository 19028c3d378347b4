/*
 * Turns an image's settings into a single quad command for the draw list. Straight fills are made
 * here by shrinking the rectangle and its texture coordinates together, so the sprite is cut off
 * and not squeezed. For other fill methods the rectangle stays whole and the fill settings travel
 * with the command.
 */
#include "platform/ui/Image.h"

#include <cmath>

#include "platform/scene/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace kd {

void Image::SetFillAmount(float f) { fillAmount_ = std::isnan(f) ? 0.0f : Mathf::Clamp01(f); }

void Image::AddDrawCommands(UiDrawList& list, const DrawContext& ctx) const {
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Quad;
    c.fullRect = c.rect = ctx.frame.rect;
    c.color = drawColor(ctx.group.interactable);
    c.color.a *= ctx.group.alpha;
    c.sortingOrder = ctx.sortingOrder;
    c.sourceId = gameObject()->GetInstanceID();
    c.texture = sprite;
    c.imageType = type;
    c.fillMethod = fillMethod;
    c.fillOrigin = fillOrigin;
    c.fillClockwise = fillClockwise;
    c.fillAmount = type == ImageType::Filled ? fillAmount_ : 1.0f;
    if (type == ImageType::Filled) {
        // An empty fill adds no command at all.
        if (fillAmount_ <= 0.0f) return;
        const float f = fillAmount_;
        if (fillMethod == FillMethod::Horizontal) {
            float w = c.fullRect.width * f;
            // Filling from the far side keeps that edge fixed: a width of 200 filled to 0.25 gives
            // a strip 50 wide ending at xMax, showing the texture from 0.75 to 1.
            if (fillOrigin == 1) {
                c.rect.x = c.fullRect.xMax() - w;
                c.uv = Rect(1 - f, 0, f, 1);
            } else {
                c.uv = Rect(0, 0, f, 1);
            }
            c.rect.width = w;
        } else if (fillMethod == FillMethod::Vertical) {
            float h = c.fullRect.height * f;
            if (fillOrigin == 1) {
                c.rect.y = c.fullRect.yMax() - h;
                c.uv = Rect(0, 1 - f, 1, f);
            } else {
                c.uv = Rect(0, 0, 1, f);
            }
            c.rect.height = h;
        }
    }
    list.commands.push_back(std::move(c));
}

}  // namespace kd
