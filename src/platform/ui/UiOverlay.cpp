/*
 * Converts UI draw commands into overlay items and registers a callback that appends a new draw
 * list whenever it is asked for items. Command order is kept, and items already in the vector stay
 * in front.
 */
#include "platform/ui/UiOverlay.h"

#include "platform/render/RenderSystem.h"

namespace kd {

// Append casts alignments by number, so reordering either enum must break the build here.
static_assert(static_cast<int>(TextAlign::UpperLeft) == static_cast<int>(TextAnchor::UpperLeft) &&
                  static_cast<int>(TextAlign::MiddleCenter) == static_cast<int>(TextAnchor::MiddleCenter) &&
                  static_cast<int>(TextAlign::LowerRight) == static_cast<int>(TextAnchor::LowerRight),
              "text alignments line up with the overlay's anchors");

void UiOverlay::Append(const UiDrawList& list, std::vector<OverlayItem>& out, const TextureResolver& resolve) {
    out.reserve(out.size() + list.commands.size());
    for (const UiDrawCommand& c : list.commands) {
        if (c.kind == UiDrawCommand::Kind::Text) {
            OverlayItem o = OverlayItem::MakeText(c.rect, c.text, c.fontSize, c.color,
                                                  static_cast<TextAnchor>(static_cast<int>(c.alignment)));
            o.richText = c.richText;
            out.push_back(std::move(o));
            continue;
        }
        // An unnamed texture or an empty resolver gives id 0, and the resolver is not called.
        TextureId tex = (!c.texture.empty() && resolve) ? resolve(c.texture) : 0;
        OverlayItem o = OverlayItem::MakeQuad(c.rect, c.color, tex);
        o.uv = c.uv;
        out.push_back(std::move(o));
    }
}

void UiOverlay::Install(RenderSystem& render, TextureResolver resolve) {
    // The callback outlives this call, so it owns the resolver.
    render.SetOverlayProvider("ui", [resolve = std::move(resolve)](std::vector<OverlayItem>& items, Vector2Int) {
        Append(BuildUiDrawList(), items, resolve);
    });
}

}  // namespace kd
