// The 2D overlay in window pixels: quads and texts, batched by texture and clip rectangle.
#include <algorithm>
#include <optional>

#include "platform/render/GlRendererImpl.h"

namespace kd {

// Appends two triangles that share the diagonal from a to d, six vertices in all, because the
// batch is drawn without an index buffer.
void GlRenderer::Impl::AddOverlayQuad(Rect r, Rect uv, Color c) {
    float x0 = r.xMin(), y0 = r.yMin(), x1 = r.xMax(), y1 = r.yMax();
    float u0 = uv.xMin(), v0 = uv.yMin(), u1 = uv.xMax(), v1 = uv.yMax();
    OverlayVertex a{{x0, y0}, {u0, v0}, {c.r, c.g, c.b, c.a}};
    OverlayVertex b{{x1, y0}, {u1, v0}, {c.r, c.g, c.b, c.a}};
    OverlayVertex d{{x1, y1}, {u1, v1}, {c.r, c.g, c.b, c.a}};
    OverlayVertex e{{x0, y1}, {u0, v1}, {c.r, c.g, c.b, c.a}};
    overlayVerts.insert(overlayVerts.end(), {a, b, d, a, d, e});
}

// Items are drawn in list order without a depth test, so later ones cover earlier ones. The target
// is the window itself at full size, whatever scale the scene was rendered at.
void GlRenderer::Impl::DrawOverlay(const RenderFrame& frame, Vector2Int win) {
    if (frame.overlay.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, win.x, win.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that a solid window stays solid: 0.5 drawn over 1 gives 0.5 +
    // 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(overlay.id);
    glUniform2f(overlay["uScreen"], static_cast<float>(win.x), static_cast<float>(win.y));
    glUniform1i(overlay["uTexture"], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(overlayVao);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);

    // Consecutive items with the same texture and clip go out in one draw.
    overlayVerts.clear();
    GLuint batchTexture = 0;
    std::optional<Rect> batchClip;
    // Reads batchTexture and batchClip, so it has to run before either changes. An empty batch
    // returns at once, which covers the call made for the very first item.
    auto flush = [&]() {
        if (overlayVerts.empty()) return;
        if (batchClip) {
            glEnable(GL_SCISSOR_TEST);
            // Rounds outwards to whole pixels: a clip from 10.4 to 20.2 starts at 10 and is 11
            // wide. GL rejects a negative size, hence the max with 0.
            int sx = static_cast<int>(Mathf::Floor(batchClip->xMin()));
            int sy = static_cast<int>(Mathf::Floor(batchClip->yMin()));
            glScissor(sx, sy, std::max(0, static_cast<int>(Mathf::Ceil(batchClip->xMax())) - sx),
                      std::max(0, static_cast<int>(Mathf::Ceil(batchClip->yMax())) - sy));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayVerts.size() * sizeof(OverlayVertex)),
                     overlayVerts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(overlayVerts.size()));
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(overlayVerts.size() / 3);
        overlayVerts.clear();
    };
    auto sameClip = [](const std::optional<Rect>& a, const std::optional<Rect>& b) {
        if (a.has_value() != b.has_value()) return false;
        if (!a) return true;
        return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
    };
    for (const OverlayItem& item : frame.overlay) {
        // Skipped before the batch test, so an invisible item does not split a batch.
        if (item.color.a <= 0.0f) continue;
        GLuint tex;
        if (item.kind == OverlayItem::Kind::Text) {
            if (!fontTexture || item.text.empty()) continue;
            tex = fontTexture;
        } else {
            tex = TextureFor(item.texture);
        }
        if (tex != batchTexture || !sameClip(item.clip, batchClip)) {
            flush();
            batchTexture = tex;
            batchClip = item.clip;
        }
        if (item.kind == OverlayItem::Kind::Text) {
            // The buffer is reused between items and Layout only appends, so old quads must go
            // first.
            glyphs.clear();
            TextLayoutOptions o;
            o.size = item.fontSize;
            o.alignment = item.alignment;
            o.richText = item.richText;
            o.wrap = item.wrap;
            font.Layout(item.text, item.rect, item.color, o, glyphs);
            for (const GlyphQuad& g : glyphs) AddOverlayQuad(g.rect, g.uv, g.color);
        } else {
            AddOverlayQuad(item.rect, item.uv, item.color);
        }
    }
    // The last batch has no following item to send it. The scissor goes off afterwards because it
    // would also limit later clears and blits.
    flush();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace kd
