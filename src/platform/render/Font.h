#pragma once
// A TrueType font baked once into a glyph atlas (printable ASCII, Latin-1 and the rupee sign)
// with stb_truetype, then measured and laid out on the CPU at any pixel size. Works without GL;
// the GL backend uploads the atlas as a texture.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/RenderFrame.h"
#include "platform/render/RichText.h"

namespace kd {

struct GlyphQuad {
    Rect rect;  // pixels, origin bottom-left, y up
    Rect uv;    // atlas coordinates, v = 0 at the atlas's bottom row
    Color color;
};

struct TextLayoutOptions {
    float size = 24.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    bool wrap = true;
    float lineSpacing = 1.0f;
};

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads and bakes a font file; on failure returns false with a reason and keeps no glyphs.
    bool LoadFromFile(const std::string& path, std::string* error = nullptr);
    bool LoadFromMemory(std::vector<uint8_t> bytes, std::string* error = nullptr);
    bool loaded() const { return !glyphs_.empty(); }

    bool HasGlyph(char32_t code) const;
    float LineHeight(float size) const;
    // Width and height of the laid-out text; wrapWidth 0 means no wrapping.
    Vector2 Measure(std::string_view text, float size, bool richText = true, float wrapWidth = 0.0f) const;
    // Glyph quads of the text placed in a box.
    void Layout(std::string_view text, Rect box, Color color, const TextLayoutOptions& options,
                std::vector<GlyphQuad>& out) const;

    // The atlas: one coverage byte per pixel, rows from the bottom.
    int atlasWidth() const { return atlasWidth_; }
    int atlasHeight() const { return atlasHeight_; }
    const std::vector<uint8_t>& atlas() const { return atlas_; }

    static constexpr float kBakedSize = 48.0f;
    // The game's font (DejaVu Sans), loaded on first use, for measuring and laying out text
    // with or without a window. Without the font file it has no glyphs and measures nothing.
    static const Font& Default();

private:
    struct Glyph {
        char32_t code;
        float x0, y0, x1, y1;                     // atlas pixels, y down
        float xoff, yoff, xoff2, yoff2, advance;  // at the baked size, y down
    };
    struct Line {
        size_t begin, end;
        float width;
    };
    const Glyph* Find(char32_t code) const;
    float Advance(char32_t code, float k) const;
    std::vector<Line> BreakLines(const std::vector<StyledChar>& chars, float k, float wrapWidth) const;

    std::vector<uint8_t> fontBytes_;
    std::vector<Glyph> glyphs_;  // sorted by code
    std::vector<uint8_t> atlas_;
    int atlasWidth_ = 0, atlasHeight_ = 0;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // at the baked size, pixels
};

}  // namespace kd
