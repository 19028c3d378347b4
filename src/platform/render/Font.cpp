/*
 * Bakes a fixed set of code points from a TrueType or OpenType font into one coverage atlas, then
 * measures and places text from the stored metrics alone. Loading fills glyphs_, atlas_ and the
 * vertical metrics, and a non-empty glyphs_ is what marks the font as loaded. Measure and Layout
 * both parse the text into styled characters, split them with BreakLines and scale by size /
 * kBakedSize, so their line widths agree for the same wrap width.
 */
#include "platform/render/Font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/base/Log.h"

namespace kd {

Font::Font() = default;

// The static pointer is set once, on the first call, and the font is never deleted, so the
// reference stays valid until the process ends. A failed load is not tried again.
const Font& Font::Default() {
    static const Font* f = [] {
        auto* font = new Font();
        std::string error;
        if (!font->LoadFromFile(KODRAVA_FONT_PATH, &error)) Log::Warning("text: {}", error);
        return font;
    }();
    return *f;
}
Font::~Font() = default;

bool Font::LoadFromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open font file " + path;
        glyphs_.clear();
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    if (!LoadFromMemory(std::move(bytes), &why)) {
        if (error) *error = why + " (" + path + ")";
        return false;
    }
    return true;
}

// Checks the raw bytes first, then bakes the atlas, then reads the metrics and fills the glyph
// table. Clearing atlas_ up front matters: it is still empty after the packing loop only when no
// atlas size was big enough.
bool Font::LoadFromMemory(std::vector<uint8_t> bytes, std::string* error) {
    glyphs_.clear();
    atlas_.clear();
    auto fail = [&](const char* why) {
        if (error) *error = why;
        glyphs_.clear();
        return false;
    };
    // stb_truetype trusts the tables it reads; check the header before it looks inside.
    if (bytes.size() < 12) return fail("font data is too short");
    // Gives 0 for a plain font file, the first font's position in a collection, and -1 for data
    // that is neither.
    int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0) return fail("font data is not a TrueType or OpenType font");
    {
        // Every table the directory lists must lie inside the data.
        auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
        // Font files store numbers with the high byte first, whatever the machine's own order.
        auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
        size_t base = static_cast<size_t>(offset);
        if (base + 12 > bytes.size()) return fail("font data is truncated");
        // The directory is a 12-byte header followed by 16 bytes per table, so 10 tables need 172
        // bytes from base.
        size_t tables = u16(base + 4);
        if (base + 12 + tables * 16 > bytes.size()) return fail("font table directory is truncated");
        for (size_t t = 0; t < tables; ++t) {
            size_t rec = base + 12 + t * 16;
            // Held in 64 bits so that the sum of two 32-bit values cannot wrap round and pass the
            // check.
            uint64_t start = u32(rec + 8), length = u32(rec + 12);
            if (start + length > bytes.size()) return fail("font table lies outside the data");
        }
    }
    // stb_truetype keeps a pointer into the data instead of copying it, so the bytes move to their
    // final place before info is set up.
    fontBytes_ = std::move(bytes);
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, fontBytes_.data(), offset)) return fail("font tables are missing or damaged");

    std::vector<int> codes;
    for (int c = 32; c < 127; ++c) codes.push_back(c);
    for (int c = 160; c < 256; ++c) codes.push_back(c);
    codes.push_back(0x20B9);  // rupee sign
    codes.push_back(0x2026);  // ellipsis
    codes.push_back(0x2013);  // en dash
    codes.push_back(0x2014);  // em dash
    codes.push_back(0x2018);
    codes.push_back(0x2019);
    codes.push_back(0x201C);
    codes.push_back(0x201D);
    codes.push_back(0x2022);  // bullet
    codes.push_back(0x20AC);  // euro sign
    codes.push_back(0xFFFD);

    // Filled in the order of codes, so packed[i] belongs to codes[i].
    std::vector<stbtt_packedchar> packed(codes.size());
    // Tries heights 512, 1024, 2048 and 4096 at a fixed width and stops at the first that holds
    // every glyph. Each try starts with a blank bitmap and overwrites packed.
    for (int size = 512; size <= 4096; size *= 2) {
        atlasWidth_ = 1024;
        atlasHeight_ = size;
        std::vector<uint8_t> pixels(static_cast<size_t>(atlasWidth_) * static_cast<size_t>(atlasHeight_));
        stbtt_pack_context pc;
        // The 2 is the padding in pixels between glyphs, which keeps filtered sampling from
        // picking up a neighbour.
        if (!stbtt_PackBegin(&pc, pixels.data(), atlasWidth_, atlasHeight_, 0, 2, nullptr))
            return fail("cannot start the glyph atlas");
        stbtt_pack_range range{};
        range.font_size = kBakedSize;
        range.array_of_unicode_codepoints = codes.data();
        range.num_chars = static_cast<int>(codes.size());
        range.chardata_for_range = packed.data();
        int ok = stbtt_PackFontRanges(&pc, fontBytes_.data(), 0, &range, 1);
        stbtt_PackEnd(&pc);
        if (!ok) continue;
        // Flip so that rows run from the bottom, as GL textures do.
        atlas_.resize(pixels.size());
        // In a 512-row atlas row 0 moves to row 511. The glyph boxes in packed keep counting from
        // the top, so Layout turns them over when it computes v.
        for (int y = 0; y < atlasHeight_; ++y)
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * atlasWidth_, atlasWidth_,
                        atlas_.begin() + static_cast<ptrdiff_t>(atlasHeight_ - 1 - y) * atlasWidth_);
        break;
    }
    if (atlas_.empty()) return fail("glyphs do not fit the atlas");

    // This scale makes ascent minus descent equal kBakedSize, so LineHeight(24) is 24 plus half of
    // lineGap_.
    float scale = stbtt_ScaleForPixelHeight(&info, kBakedSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    ascent_ = static_cast<float>(asc) * scale;
    descent_ = static_cast<float>(desc) * scale;
    lineGap_ = static_cast<float>(gap) * scale;

    for (size_t i = 0; i < codes.size(); ++i) {
        // Glyphs the font lacks come out as the "missing" box; leave them out, except the space.
        if (codes[i] != 32 && stbtt_FindGlyphIndex(&info, codes[i]) == 0) continue;
        const stbtt_packedchar& p = packed[i];
        glyphs_.push_back({static_cast<char32_t>(codes[i]), float(p.x0), float(p.y0), float(p.x1), float(p.y1), p.xoff,
                           p.yoff, p.xoff2, p.yoff2, p.xadvance});
    }
    // Find searches by halving and needs this order; codes is not sorted, as 0x20B9 comes before
    // 0x2026.
    std::sort(glyphs_.begin(), glyphs_.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    if (glyphs_.empty()) return fail("font has none of the needed glyphs");
    return true;
}

// lower_bound stops at the first glyph not below the code, which may be a different one, hence the
// equality test.
const Font::Glyph* Font::Find(char32_t code) const {
    auto it =
        std::lower_bound(glyphs_.begin(), glyphs_.end(), code, [](const Glyph& g, char32_t c) { return g.code < c; });
    if (it != glyphs_.end() && it->code == code) return &*it;
    return nullptr;
}

bool Font::HasGlyph(char32_t code) const { return Find(code) != nullptr; }

float Font::LineHeight(float size) const {
    if (!loaded()) return size;
    return (ascent_ - descent_ + lineGap_) * (size / kBakedSize);
}

// k is the wanted size over kBakedSize. A tab counts as four spaces, and a code without a glyph
// takes the width of the question mark, or 0 if that is missing too.
float Font::Advance(char32_t code, float k) const {
    if (code == U'\t') return Advance(U' ', k) * 4.0f;
    const Glyph* g = Find(code);
    if (!g) g = Find(U'?');
    return g ? g->advance * k : 0.0f;
}

// Lines are half-open ranges into chars, and the newline or space at a break belongs to neither
// line. With every advance 10 and wrapWidth 35, "ab cd" reaches x = 30 after the space; c would
// make 40, so the lines are 0 to 2 and 3 to 5, each 20 wide.
std::vector<Font::Line> Font::BreakLines(const std::vector<StyledChar>& chars, float k, float wrapWidth) const {
    std::vector<Line> lines;
    auto width = [&](size_t b, size_t e) {
        float w = 0;
        for (size_t i = b; i < e; ++i) w += Advance(chars[i].code, k);
        return w;
    };
    size_t start = 0, lastSpace = std::string::npos;
    float x = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i].code;
        if (c == U'\n') {
            lines.push_back({start, i, width(start, i)});
            start = i + 1;
            lastSpace = std::string::npos;
            x = 0;
            continue;
        }
        float adv = Advance(c, k);
        // A space never starts a wrap, it may hang over the edge. The i > start test leaves at
        // least one character on a line, even one wider than wrapWidth.
        if (wrapWidth > 0.0f && c != U' ' && x + adv > wrapWidth && i > start) {
            if (lastSpace != std::string::npos) {
                lines.push_back({start, lastSpace, width(start, lastSpace)});
                start = lastSpace + 1;
            } else {
                lines.push_back({start, i, width(start, i)});
                start = i;
            }
            lastSpace = std::string::npos;
            // Characters between the break and i have moved to the new line, so x restarts from
            // their width.
            x = width(start, i);
        }
        if (c == U' ') lastSpace = i;
        x += adv;
    }
    // Added even when empty, so text ending in a newline gets a blank last line.
    lines.push_back({start, chars.size(), width(start, chars.size())});
    // Spaces at a wrapped line's end do not count towards its width.
    for (Line& l : lines) {
        // Only the width is trimmed; end stays, so the range still covers those spaces.
        size_t e = l.end;
        while (e > l.begin && chars[e - 1].code == U' ') --e;
        l.width = width(l.begin, e);
    }
    return lines;
}

Vector2 Font::Measure(std::string_view text, float size, bool richText, float wrapWidth) const {
    if (!loaded() || size <= 0.0f || text.empty()) return {0, 0};
    std::vector<StyledChar> chars = RichText::Parse(text, Color::white(), richText);
    float k = size / kBakedSize;
    std::vector<Line> lines = BreakLines(chars, k, wrapWidth);
    float w = 0;
    for (const Line& l : lines) w = Mathf::Max(w, l.width);
    return {w, LineHeight(size) * static_cast<float>(lines.size())};
}

// Appends to out without clearing it, so the caller empties it between texts.
void Font::Layout(std::string_view text, Rect box, Color color, const TextLayoutOptions& o,
                  std::vector<GlyphQuad>& out) const {
    if (!loaded() || o.size <= 0.0f || text.empty()) return;
    std::vector<StyledChar> chars = RichText::Parse(text, color, o.richText);
    float k = o.size / kBakedSize;
    std::vector<Line> lines = BreakLines(chars, k, o.wrap ? box.width : 0.0f);
    float lineHeight = LineHeight(o.size) * o.lineSpacing;
    float total = lineHeight * static_cast<float>(lines.size());
    // The alignment value is read as row * 3 + column: 5 gives row 1 and column 2, which is middle
    // right.
    int a = static_cast<int>(o.alignment);
    int row = a / 3, col = a % 3;
    // The upper edge of the whole block, y up. For a box from 0 to 100 and a total of 40 it is
    // 100, 70 or 40.
    float top = row == 0 ? box.yMax() : row == 1 ? box.center().y + total * 0.5f : box.yMin() + total;
    const float iw = 1.0f / static_cast<float>(atlasWidth_), ih = 1.0f / static_cast<float>(atlasHeight_);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float x = col == 0 ? box.xMin() : col == 1 ? box.center().x - l.width * 0.5f : box.xMax() - l.width;
        float baseline = top - ascent_ * k - lineHeight * static_cast<float>(li);
        for (size_t i = l.begin; i < l.end; ++i) {
            char32_t c = chars[i].code;
            const Glyph* g = Find(c);
            // The same fallback as in Advance, so the drawn question mark fits the space reserved
            // for it.
            if (!g && c != U'\t') g = Find(U'?');
            if (g && c != U' ' && c != U'\t' && g->x1 > g->x0) {
                GlyphQuad q;
                // The offsets run downwards, so yoff2 is the lower edge. With yoff -30, yoff2 5
                // and k 0.5 the quad starts 2.5 below the baseline and is 17.5 high.
                q.rect =
                    Rect(x + g->xoff * k, baseline - g->yoff2 * k, (g->xoff2 - g->xoff) * k, (g->yoff2 - g->yoff) * k);
                q.uv = Rect(g->x0 * iw, 1.0f - g->y1 * ih, (g->x1 - g->x0) * iw, (g->y1 - g->y0) * ih);
                q.color = chars[i].color;
                out.push_back(q);
            }
            x += Advance(c, k);
        }
    }
}

}  // namespace kd
