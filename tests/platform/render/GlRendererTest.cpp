/*
 * Feeds hand-built frames straight to the OpenGL renderer and judges it by the pixels read back
 * and by its statistics. A test starts from `Scene` or `StraightAhead`, adds or changes items, and
 * passes the frame to `Draw`, which renders, reads the pixels and swaps. `Image` and `Seen` then
 * turn places on the screen or in the world into colours. One hidden window and one renderer serve
 * the whole suite, so meshes and textures made by one test stay until it destroys them. If the
 * context or the renderer cannot start, the reason is stored and the tests are skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Screenshot.h"
#include "platform/render/Window.h"

using namespace kd;

namespace {

constexpr int kWidth = 320, kHeight = 180;

// Pixels of one frame, four bytes each, with the top row first.
struct Image {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // x from the left, y from the bottom (as the overlay counts).
    Color At(int x, int y) const {
        // Flips y to match the row order. In a 320 by 180 image, (5, 0) is in row 179 and starts
        // at byte (179 * 320 + 5) * 4 = 229140. Nothing is clamped, so x and y must lie inside the
        // image.
        size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1.0f};
    }
    // Spread of the brightness, as the mean of the squares minus the square of the mean. A single
    // flat colour gives about 0, while half black and half white gives 127.5 squared, about 16256,
    // so a low value means a blank picture. It needs at least one pixel.
    double Variance() const {
        double sum = 0, sq = 0;
        size_t n = rgba.size() / 4;
        for (size_t i = 0; i < n; ++i) {
            double l = 0.3 * rgba[i * 4] + 0.59 * rgba[i * 4 + 1] + 0.11 * rgba[i * 4 + 2];
            sum += l;
            sq += l * l;
        }
        double mean = sum / static_cast<double>(n);
        return sq / static_cast<double>(n) - mean * mean;
    }
    // Mean absolute difference over a region (bottom-left origin), 0 to 255.
    double DifferenceIn(const Image& o, Rect r) const {
        // The far edges are left out, so a region as wide as the image stays inside it. Red
        // against black differs by 255 in one channel of three, which counts as 85. A region
        // without pixels gives 0 rather than a division by zero.
        double d = 0;
        int count = 0;
        for (int y = static_cast<int>(r.yMin()); y < static_cast<int>(r.yMax()); ++y)
            for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x) {
                Color a = At(x, y), b = o.At(x, y);
                d += (Mathf::Abs(a.r - b.r) + Mathf::Abs(a.g - b.g) + Mathf::Abs(a.b - b.b)) / 3.0 * 255.0;
                ++count;
            }
        return count ? d / count : 0;
    }
};

class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        // Nothing shows on the desktop during the run, and with vsync off the swaps do not wait
        // for the display.
        o.hidden = true;
        o.vSyncCount = 0;
        std::string error;
        // Ownership passes to the static raw pointer, which `TearDownTestSuite` deletes.
        window_ = Window::Open(o, &error).release();
        if (!window_) {
            // Only recorded here; `SetUp` does the skipping, so each test reports the reason
            // itself.
            skipReason_ = "no GL context: " + error;
            return;
        }
        renderer_ = new GlRenderer();
        if (!renderer_->Initialize(&error)) skipReason_ = "GL renderer does not start: " + error;
    }
    static void TearDownTestSuite() {
        // The renderer goes first, because freeing its GL objects needs the context that belongs
        // to the window.
        delete renderer_;
        delete window_;
        renderer_ = nullptr;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        // Pixel positions in the tests are worked out from these constants. A display that scales
        // the window would shift them all, so the test stops here instead of failing in odd
        // places.
        ASSERT_EQ(window_->drawableSize(), (Vector2Int{kWidth, kHeight}));
    }

    // A camera above and behind the origin looking down at it over a grey ground plane.
    static RenderFrame Scene() {
        RenderFrame f;
        FrameCamera cam;
        cam.position = {0, 6, -12};
        cam.rotation = Quaternion::Euler(25, 0, 0);
        cam.background = {0.2f, 0.3f, 0.8f, 1};
        f.cameras.push_back(cam);
        // Off here so that draw counts and colours stay simple; the tests that need shadows turn
        // them on.
        f.shadows.enabled = false;
        DrawItem ground;
        ground.mesh = renderer_->PrimitiveMesh(PrimitiveType::Plane);
        // Not the default material of `Box`, so ground and boxes do not land in the same batch.
        ground.material = 1;
        ground.world = Matrix4x4::Scale({5, 1, 5});
        ground.color = {0.5f, 0.5f, 0.5f, 1};
        f.items.push_back(ground);
        return f;
    }
    // Boxes made with the same material share mesh and material, which is what lets the renderer
    // draw them in one instanced call.
    static DrawItem Box(Vector3 at, Color c, uint32_t material = 2, Vector3 size = {1, 1, 1}) {
        DrawItem d;
        d.mesh = renderer_->PrimitiveMesh(PrimitiveType::Box);
        d.material = material;
        d.world = Matrix4x4::TRS(at, Quaternion::identity(), size);
        d.color = c;
        return d;
    }
    static Image Draw(const RenderFrame& f) {
        renderer_->Render(f, window_->drawableSize());
        Image img;
        // Read before the swap, after which the content of the back buffer is undefined.
        EXPECT_TRUE(renderer_->ReadPixels(img.rgba, img.width, img.height));
        EXPECT_EQ(img.width, kWidth);
        EXPECT_EQ(img.height, kHeight);
        window_->Swap();
        // For looking at results by eye: with the variable set to a folder, frames are written
        // there as PNG files. The counter runs on through the suite, so several draws in one test
        // get different names.
        if (const char* d = std::getenv("KODRAVA_RENDER_DUMP")) {
            static int n = 0;
            Screenshot::WritePng(std::string(d) + "/" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                     std::to_string(n++) + ".png",
                                 img.width, img.height, img.rgba);
        }
        return img;
    }
    // A camera at the origin looking down +z at a box straight ahead, nothing else.
    static RenderFrame StraightAhead(Color boxColor) {
        RenderFrame f;
        FrameCamera cam;
        cam.background = Color::black();
        f.cameras.push_back(cam);
        f.shadows.enabled = false;
        // One unit deep and centred at z = 5, so its near face is at 4.5 and it covers the middle
        // pixel.
        f.items.push_back(Box({0, 0, 5}, boxColor));
        return f;
    }
    // The pixel where a world point lands for the frame's first camera.
    static Color Seen(const Image& img, const FrameCamera& cam, Vector3 world) {
        // Goes from world to the -1 to 1 range of the screen; the next line maps that to pixels,
        // so 0 becomes 160 across and 90 up. The point has to be in view, as `At` does not clamp.
        Vector3 ndc = (cam.ProjectionMatrix(float(kWidth) / kHeight) * cam.ViewMatrix()).MultiplyPoint(world);
        return img.At(int((ndc.x * 0.5f + 0.5f) * kWidth), int((ndc.y * 0.5f + 0.5f) * kHeight));
    }
    // The ratios allow for shading, and the floor of 0.4 keeps nearly black pixels from passing.
    static bool Reddish(Color c) { return c.r > 0.4f && c.r > c.g * 2.0f && c.r > c.b * 2.0f; }

    static Window* window_;
    static GlRenderer* renderer_;
    static std::string skipReason_;
};
Window* GlRendererTest::window_ = nullptr;
GlRenderer* GlRendererTest::renderer_ = nullptr;
std::string GlRendererTest::skipReason_;

}  // namespace

TEST_F(GlRendererTest, SceneWithTextMakesANonBlankScreenshot) {
    RenderFrame f = Scene();
    f.items.push_back(Box({0, 0.5f, 0}, Color::red()));
    f.items.push_back(Box({2, 0.5f, 1}, Color::green()));
    f.items.push_back(Box({-2, 1, 2}, Color::yellow(), 2, {1, 2, 1}));
    // Drawn before the text is added, so that the two images differ by the text alone.
    Image plain = Draw(f);
    // Spans y from 130 to 170, counted from the bottom. The check for stray marks covers
    // everything below 120, leaving a margin of 10 pixels under the box.
    const Rect textBox(10, kHeight - 50, 300, 40);
    f.overlay.push_back(OverlayItem::MakeText(textBox, "Kodrava \xE2\x82\xB9 500", 32, Color::white()));
    Image withText = Draw(f);

    EXPECT_GT(withText.Variance(), 100.0);
    EXPECT_GT(withText.DifferenceIn(plain, textBox), 10.0) << "the text left no mark";
    EXPECT_LT(withText.DifferenceIn(plain, Rect(0, 0, kWidth, kHeight - 60)), 0.01) << "text drew outside its box";
    // The near face of the red box, so the scene itself was drawn and not just the text.
    EXPECT_TRUE(Reddish(Seen(withText, f.cameras[0], {0, 0.5f, -0.5f})));

    auto dir = std::filesystem::temp_directory_path() / ("kodrava-render-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "frame.png").string();
    std::string error;
    ASSERT_TRUE(Screenshot::WritePng(path, withText.width, withText.height, withText.rgba, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file starts with a byte that is not text, followed by these three letters.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    // A folder that does not exist and an image without size must both be reported as failures.
    EXPECT_FALSE(Screenshot::WritePng((dir / "missing" / "x.png").string(), withText.width, withText.height,
                                      withText.rgba, &error));
    EXPECT_FALSE(Screenshot::WritePng(path, 0, 0, {}, &error));
    std::filesystem::remove_all(dir);
}

TEST_F(GlRendererTest, FrontFacesAreClockwiseAndBackFacesCulled) {
    RenderFrame f;
    FrameCamera cam;
    cam.background = Color::black();
    f.shadows.enabled = false;
    DrawItem quad;  // faces -z: towards a camera at the origin looking down +z
    quad.mesh = renderer_->PrimitiveMesh(PrimitiveType::Quad);
    quad.world = Matrix4x4::TRS({0, 0, 3}, Quaternion::identity(), {4, 4, 1});
    quad.color = Color::red();
    f.items.push_back(quad);
    f.cameras.push_back(cam);
    EXPECT_TRUE(Reddish(Draw(f).At(kWidth / 2, kHeight / 2)));

    // From z = 6 looking back, the quad is again 3 units away and fills the centre. Only the side
    // it is seen from has changed.
    f.cameras[0].position = {0, 0, 6};
    f.cameras[0].rotation = Quaternion::Euler(0, 180, 0);  // behind the quad, looking back at it
    Color c = Draw(f).At(kWidth / 2, kHeight / 2);
    // The background is black, so any light at the centre would have to come from the quad.
    EXPECT_LT(c.r + c.g + c.b, 0.05f) << "the quad's back face was drawn";
}

TEST_F(GlRendererTest, FogShadowsAndLighting) {
    // A box hanging over the ground with the sun straight above.
    RenderFrame f = Scene();
    f.sun.direction = {0, -1, 0};
    f.sun.color = Color::white();
    f.ambient = {0.2f, 0.2f, 0.2f, 1};
    f.cameras[0].position = {0, 10, -6};
    f.cameras[0].rotation = Quaternion::Euler(60, 0, 0);
    // With the sun overhead the shadow is the square below the box, 1.5 to each side of the
    // origin. The ground point read below, at z = -0.9, lies inside it. The line to it from the
    // camera at (0, 10, -6) passes the box's height of 3 at about z = -2.4, in front of the box's
    // edge at -1.5, so the box does not hide it.
    f.items.push_back(Box({0, 3, 0}, Color::white(), 2, {3, 0.2f, 3}));
    // A ground point inside the box's shadow that the camera sees past the box's near edge.
    auto groundUnderBox = [&](const Image& img) { return Seen(img, f.cameras[0], {0.5f, 0, -0.9f}); };
    // The same view without shadows gives the brightness that the shadowed draws are measured
    // against.
    Image lit = Draw(f);
    f.shadows.enabled = true;
    f.shadows.mapSize = 1024;
    f.shadows.soft = false;
    Image hard = Draw(f);
    f.shadows.soft = true;
    Image soft = Draw(f);
    // Ground and box alone would make two calls.
    EXPECT_GT(renderer_->stats().drawCalls, 2);  // the shadow pass draws too
    Color a = groundUnderBox(lit), b = groundUnderBox(hard), c = groundUnderBox(soft);
    EXPECT_GT(a.r, 0.4f) << "ground in sunlight";
    EXPECT_LT(b.r, a.r * 0.6f) << "no shadow under the box";
    EXPECT_LT(c.r, a.r * 0.6f) << "no soft shadow under the box";
    // Shadows stay enabled for the frame, so this shows that the sun's flag alone is enough to
    // drop them.
    f.sun.shadows = false;
    EXPECT_NEAR(groundUnderBox(Draw(f)).r, a.r, 0.02f) << "the sun's own switch";

    // Thick fog that starts at the camera swallows everything.
    f.fog = {true, {0.9f, 0.1f, 0.1f, 1}, 0.0f, 1.0f};
    // The fog is complete 1 unit from the camera and everything in view is farther away, so the
    // fog colour should come out almost unchanged.
    Color fogged = Draw(f).At(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(fogged.r, 0.9f, 0.02f);
    EXPECT_NEAR(fogged.g, 0.1f, 0.02f);
    f.fog = {true, {0.9f, 0.1f, 0.1f, 1}, 500.0f, 1000.0f};
    // Fog that begins at 500 does not reach this scene. The centre of the view meets the ground
    // near z = -0.2, hence the comparison with sunlit ground.
    EXPECT_NEAR(Draw(f).At(kWidth / 2, kHeight / 2).r, groundUnderBox(lit).r, 0.25f);
    f.fog = {true, {0, 0, 0, 1}, 10.0f, 10.0f};  // start = end must not divide by zero
    Draw(f);
    f.sun.enabled = false;
    // Ambient light of 0.2 on grey of 0.5 gives about 0.1, and the black fog still set above
    // cannot brighten it.
    Color dark = groundUnderBox(Draw(f));
    EXPECT_LT(dark.r, 0.15f) << "ambient only";
}

TEST_F(GlRendererTest, RepeatedMeshesAreDrawnInstancedAndHiddenOnesCulled) {
    RenderFrame f;
    FrameCamera cam;
    f.cameras.push_back(cam);
    f.shadows.enabled = false;
    // Eight across and five up at distance 20, all in view and sharing mesh and material 7.
    for (int i = 0; i < 40; ++i) f.items.push_back(Box({float(i % 8) - 4, float(i / 8) - 2, 20}, Color::red(), 7));
    for (int i = 0; i < 10; ++i) f.items.push_back(Box({0, 0, -5.0f - i}, Color::red(), 7));  // behind the camera
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 40);
    EXPECT_EQ(renderer_->stats().culledItems, 10);
    EXPECT_EQ(renderer_->stats().drawCalls, 1);
    // A box has 6 faces of 2 triangles.
    EXPECT_EQ(renderer_->stats().triangles, 40 * 12);

    // A per-item colour keeps the batch; another material or mesh starts a new one.
    f.items[3].colorOverride = Color::blue();
    // Items 5 and 6 sit in the middle of the list. Cutting the list into runs would give four
    // calls; three shows that the boxes on both sides of them are still gathered into one.
    f.items[5].material = 8;
    f.items[6].mesh = renderer_->PrimitiveMesh(PrimitiveType::Sphere);
    Draw(f);
    EXPECT_EQ(renderer_->stats().drawCalls, 3);
    f.items.push_back(Box({0, 0, 20}, Color::red(), 7));
    f.items.back().mesh = 9999;  // a mesh that does not exist is skipped
    f.items.back().layer = 3;
    // Clears bit 3, so this camera leaves out layer 3, where the added item is.
    f.cameras[0].cullingMask = ~(1u << 3);
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 40);
}

// The static items' grid is kept while their version holds, and filed again when it changes;
// the other items are culled where each frame puts them.
TEST_F(GlRendererTest, StaticItemsAreCulledFromAKeptGridOthersWhereTheyStandNow) {
    RenderFrame f;
    f.cameras.push_back(FrameCamera{});
    f.shadows.enabled = false;
    f.items.push_back(Box({-2, 0, 20}, Color::red(), 7));
    f.items.push_back(Box({2, 0, 20}, Color::red(), 7));
    f.items.push_back(Box({0, 0, 20}, Color::red(), 7));  // not static
    // The static items are the first ones in the list, here the two boxes at x = -2 and x = 2. The
    // third box comes after them and is looked at anew in each frame.
    f.staticCount = 2;
    f.staticVersion = 1;
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 3);
    // The version is left at 1 on purpose: moving an item that is not static must take effect
    // without it.
    f.items[2].world = Matrix4x4::Translate({0, 0, -20});  // behind the camera
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 2);
    EXPECT_EQ(renderer_->stats().culledItems, 1);
    // A static item moves: a new version, and the grid follows.
    f.items[0].world = Matrix4x4::Translate({-2, 0, -20});
    f.staticVersion = 2;
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 1);
    EXPECT_EQ(renderer_->stats().culledItems, 2);
    // Fewer static items (one became a moving one) files them again as well.
    f.items[0].world = Matrix4x4::Translate({-2, 0, 20});
    // The version stays at 2, so the changed count alone has to cause the refiling. Item 0 is back
    // in view, item 1 now counts as moving, and item 2 is still behind the camera, which leaves
    // two visible.
    f.staticCount = 1;
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 2);
    // A frame whose static items are all gone.
    f.items.clear();
    // Trusting this number would read past the end of a list that holds a single item.
    f.staticCount = 5;  // more than it holds: taken as all of them
    f.items.push_back(Box({0, 0, 20}, Color::red(), 7));
    f.staticVersion = 3;
    Draw(f);
    EXPECT_EQ(renderer_->stats().visibleItems, 1);
}

TEST_F(GlRendererTest, PerItemColourOverridesTheMaterial) {
    RenderFrame f = StraightAhead(Color::red());
    // The item's own colour stays red, so green in the picture can only come from the override.
    f.items[0].colorOverride = Color::green();
    Color c = Draw(f).At(kWidth / 2, kHeight / 2);
    EXPECT_GT(c.g, c.r * 2.0f);
}

TEST_F(GlRendererTest, RenderScaleUpscalesToTheWindow) {
    // The list includes scales that do not divide the window evenly and one well below a half.
    for (float scale : {0.5f, 0.75f, 0.2f}) {
        SCOPED_TRACE(scale);
        RenderFrame f = StraightAhead(Color::red());
        f.renderScale = scale;
        // Small and in the corner, away from the centre pixel that shows the scaled scene.
        f.overlay.push_back(OverlayItem::MakeQuad(Rect(0, 0, 20, 20), Color::green()));
        Image img = Draw(f);
        EXPECT_TRUE(Reddish(img.At(kWidth / 2, kHeight / 2)));
        EXPECT_GT(img.At(5, 5).g, 0.9f) << "the overlay is drawn at full size";
    }
}

TEST_F(GlRendererTest, CameraIntoATextureThatTheOverlayDraws) {
    TextureId rt = renderer_->CreateRenderTexture(64, 64);
    ASSERT_NE(rt, 0u);
    EXPECT_EQ(renderer_->TextureSize(rt), (Vector2Int{64, 64}));
    RenderFrame f = StraightAhead(Color::red());
    f.cameras[0].background = {0, 0, 1, 1};
    f.cameras[0].targetTexture = rt;
    // A lower depth than the window camera's, so the texture is filled first. The overlay quad
    // then shows this frame's picture.
    f.cameras[0].depth = -1;
    FrameCamera screen;  // the window camera sees nothing but its background
    screen.background = Color::black();
    // Looking down +z from z = 50 leaves the box at z = 5 behind it.
    screen.position = {0, 0, 50};
    f.cameras.push_back(screen);
    f.overlay.push_back(OverlayItem::MakeQuad(Rect(0, 0, 64, 64), Color::white(), rt));
    Image img = Draw(f);
    EXPECT_TRUE(Reddish(img.At(32, 32))) << "the box seen by the texture camera";
    EXPECT_GT(img.At(2, 2).b, 0.9f) << "the texture camera's background";
    EXPECT_LT(img.At(kWidth / 2, kHeight / 2).r, 0.05f);

    // The frame still names the destroyed id, both as the camera's target and in the overlay quad,
    // and is drawn again like that.
    renderer_->DestroyTexture(rt);
    EXPECT_EQ(renderer_->TextureSize(rt), (Vector2Int{0, 0}));
    Image after = Draw(f);  // a camera whose texture is gone is skipped; the quad falls back to white
    EXPECT_GT(after.At(32, 32).g, 0.9f);
    // A side of zero is refused with the id 0, which stands for no texture.
    EXPECT_EQ(renderer_->CreateRenderTexture(0, 10), 0u);
}

TEST_F(GlRendererTest, OverlayBlendsClipsAndKeepsOrder) {
    RenderFrame f;  // no camera: the window is black
    f.overlay.push_back(OverlayItem::MakeQuad(Rect(0, 0, 100, 100), Color::red()));
    // Covers the right half of the red quad. Over red it gives half red and half blue at x = 75;
    // over the black window, at x = 125, it gives half blue.
    f.overlay.push_back(OverlayItem::MakeQuad(Rect(50, 0, 100, 100), Color{0, 0, 1, 0.5f}));
    OverlayItem clipped = OverlayItem::MakeQuad(Rect(200, 0, 100, 100), Color::green());
    // Leaves the lower-left 30 by 30 of a 100 by 100 quad: (210, 10) is inside it, while (250, 50)
    // is in the quad but clipped away.
    clipped.clip = Rect(200, 0, 30, 30);
    f.overlay.push_back(clipped);
    const uint8_t checker[] = {255, 255, 255, 255, 0,   0,   0,   255,  // top row: white, black
                               0,   0,   0,   255, 255, 255, 255, 255};
    TextureId tex = renderer_->CreateTexture(2, 2, checker);
    ASSERT_NE(tex, 0u);
    // Stretches each texel over 20 by 20 pixels between y = 120 and 160. The two readings at y =
    // 155 therefore fall in the top row, and an upside-down upload would swap them.
    OverlayItem image = OverlayItem::MakeQuad(Rect(0, 120, 40, 40), Color::white(), tex);
    f.overlay.push_back(image);
    Image img = Draw(f);
    EXPECT_GT(img.At(25, 50).r, 0.95f);
    Color mixed = img.At(75, 50);
    EXPECT_NEAR(mixed.r, 0.5f, 0.05f);
    EXPECT_NEAR(mixed.b, 0.5f, 0.05f);
    EXPECT_NEAR(img.At(125, 50).b, 0.5f, 0.05f);
    EXPECT_GT(img.At(210, 10).g, 0.95f);
    EXPECT_LT(img.At(250, 50).g, 0.05f) << "drawn outside its clip";
    EXPECT_GT(img.At(5, 155).r, 0.7f) << "texture's top-left texel at the top-left";
    EXPECT_LT(img.At(35, 155).r, 0.3f);
    EXPECT_EQ(renderer_->CreateTexture(0, 2, checker), 0u);
    renderer_->DestroyTexture(tex);
}

TEST_F(GlRendererTest, UploadedMeshesDrawAndBadOnesAreRefused) {
    MeshData tri;
    // The winding matters, since back faces are culled and the other order would draw nothing.
    tri.positions = {{-2, -2, 4}, {0, 2, 4}, {2, -2, 4}};  // clockwise seen from the camera
    tri.colors = {Color::green(), Color::green(), Color::green()};
    tri.indices = {0, 1, 2};
    tri.RecalculateNormals();
    std::string error;
    MeshId id = renderer_->UploadMesh(tri, &error);
    ASSERT_NE(id, 0u) << error;
    // From -2 to 2 in x and y, and flat in z.
    EXPECT_EQ(renderer_->MeshBounds(id).size(), Vector3(4, 4, 0));
    RenderFrame f = StraightAhead(Color::white());
    f.items[0].mesh = id;
    // The vertices already lie in front of the camera at z = 4, so the placement left over from
    // the box would push them away.
    f.items[0].world = Matrix4x4::identity();
    f.ambient = Color::white();
    Color c = Draw(f).At(kWidth / 2, kHeight / 2);
    EXPECT_GT(c.g, 0.5f);
    EXPECT_LT(c.r, 0.2f);

    tri.colors = {Color::blue(), Color::blue(), Color::blue()};
    // Replaces the data under the same id, so the frame is drawn again without any change to it.
    ASSERT_TRUE(renderer_->UpdateMesh(id, tri, &error)) << error;
    EXPECT_GT(Draw(f).At(kWidth / 2, kHeight / 2).b, 0.5f);

    MeshData bad = tri;
    // Index 7 points past the three vertices. Upload and update both have to catch it before the
    // data reaches the GPU.
    bad.indices = {0, 1, 7};
    EXPECT_EQ(renderer_->UploadMesh(bad, &error), 0u);
    EXPECT_NE(error.find("out of range"), std::string::npos);
    EXPECT_FALSE(renderer_->UpdateMesh(id, bad, &error));
    renderer_->DestroyMesh(id);
    // The data is good, so this failure comes from the destroyed id.
    EXPECT_FALSE(renderer_->UpdateMesh(id, tri, &error));
    // Other tests in the suite draw the same built-in box, so a request to destroy it must have no
    // effect.
    renderer_->DestroyMesh(renderer_->PrimitiveMesh(PrimitiveType::Box));  // built-ins stay
    EXPECT_NE(renderer_->MeshBounds(renderer_->PrimitiveMesh(PrimitiveType::Box)).size(), Vector3::zero());
}

TEST_F(GlRendererTest, ParticlesAndTrailsAreDrawn) {
    RenderFrame f;
    FrameCamera cam;
    cam.background = Color::black();
    f.cameras.push_back(cam);
    ParticleBatch smoke;
    // The white particle covers the centre pixel; the fainter one beside it is in the same batch.
    smoke.particles.push_back({{0, 0, 5}, 1.0f, Color::white()});
    smoke.particles.push_back({{-1.5f, 0, 5}, 0.5f, Color{1, 1, 1, 0.5f}});
    f.particles.push_back(smoke);
    ParticleBatch sparks;
    sparks.additive = true;
    sparks.particles.push_back({{1.5f, 0, 5}, 0.5f, Color::yellow()});
    f.particles.push_back(sparks);
    TrailStrip skid;
    // Five points from x = -2 to 2 at y = -1, below the particles, so the red pixel read at (0,
    // -1, 5) belongs to the strip.
    for (int i = 0; i < 5; ++i) skid.points.push_back({{-2.0f + i, -1.0f, 5}, 0.3f, Color::red()});
    f.trails.push_back(skid);
    TrailStrip lonely;
    lonely.points.push_back({{0, 0, 5}, 1, Color::red()});  // one point makes no strip
    f.trails.push_back(lonely);
    Image img = Draw(f);
    // Two calls cover both particle batches and the one strip that has enough points.
    EXPECT_EQ(renderer_->stats().drawCalls, 2);
    EXPECT_GT(img.At(kWidth / 2, kHeight / 2).g, 0.9f) << "the particle's centre";
    EXPECT_TRUE(Reddish(Seen(img, cam, {0, -1, 5})));
}

TEST_F(GlRendererTest, SeeThroughItemsBlendOverWhatIsBehindThem) {
    RenderFrame f = StraightAhead(Color::red());
    // Without the sun and with white ambient light, shading leaves the colours alone and the blend
    // can be worked out exactly.
    f.sun.enabled = false;
    f.ambient = Color::white();  // colours come out as they are
    DrawItem glass;
    glass.mesh = renderer_->PrimitiveMesh(PrimitiveType::Quad);
    glass.material = 9;
    glass.world = Matrix4x4::TRS({0, 0, 2}, Quaternion::identity(), {3, 3, 1});
    glass.color = Color{0, 0, 1, 0.5f};
    // List order must not decide: drawn first, the pane could not blend with a box that comes
    // after it.
    f.items.insert(f.items.begin(), glass);  // listed before the box it covers
    DrawItem nearer = glass;                 // a second pane in front of the first
    // Moved half a unit sideways, it still spans x from -1 to 2 and so covers the centre.
    nearer.world = Matrix4x4::TRS({0.5f, 0, 1}, Quaternion::identity(), {3, 3, 1});
    nearer.color = Color{0, 1, 0, 0.5f};
    f.items.push_back(nearer);
    Image img = Draw(f);
    // Red (1, 0, 0) under half blue becomes (0.5, 0, 0.5), and under half green (0.25, 0.5, 0.25).
    // Blending the panes the other way round would swap the green and blue values.
    Color c = img.At(kWidth / 2, kHeight / 2);
    // Far to near: red, then half blue, then half green.
    EXPECT_NEAR(c.r, 0.25f, 0.03f);
    EXPECT_NEAR(c.g, 0.5f, 0.03f);
    EXPECT_NEAR(c.b, 0.25f, 0.03f);
    EXPECT_EQ(renderer_->stats().drawCalls, 2) << "the box, then both panes as one run in order";
}

TEST_F(GlRendererTest, DegenerateFramesDrawWithoutGlErrors) {
    // Broken input may be logged many times over, so the log is silenced here and the old sink put
    // back at the end.
    Log::Sink old = Log::SetSink([](LogLevel, std::string_view) {});
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        // Damages one thing in a frame that is otherwise good. Where a case changes `items[1]` it
        // means the red box, which the loop adds after the ground.
        std::function<void(RenderFrame&)> spoil;
    } cases[] = {
        {"NaN world matrix", [&](RenderFrame& f) { f.items[1].world.m[12] = nan; }},
        {"zero scale",
         [](RenderFrame& f) {
             f.items[1].world = Matrix4x4::Scale({0, 0, 0});
         }},
        {"near beyond far", [](RenderFrame& f) { f.cameras[0].nearClip = 50, f.cameras[0].farClip = 1; }},
        {"no field of view", [](RenderFrame& f) { f.cameras[0].fieldOfView = 0; }},
        {"NaN field of view", [&](RenderFrame& f) { f.cameras[0].fieldOfView = nan; }},
        {"viewport off screen", [](RenderFrame& f) { f.cameras[0].viewport = Rect(2, 2, 1, 1); }},
        {"negative viewport", [](RenderFrame& f) { f.cameras[0].viewport = Rect(0, 0, -1, 1); }},
        {"zero sun direction", [](RenderFrame& f) { f.sun.direction = Vector3::zero(); }},
        {"sun straight down", [](RenderFrame& f) { f.sun.direction = Vector3::down(); }},
        {"huge shadow map", [](RenderFrame& f) { f.shadows.mapSize = 1 << 20; }},
        {"NaN shadow distance", [&](RenderFrame& f) { f.shadows.distance = nan; }},
        {"NaN render scale", [&](RenderFrame& f) { f.renderScale = nan; }},
        {"text of broken UTF-8",
         [](RenderFrame& f) {
             // The bytes FF and FE never occur in UTF-8, and the colour tag is cut off before its
             // value, so decoder and markup parser both meet bad input.
             f.overlay.push_back(OverlayItem::MakeText(Rect(0, 0, 50, 50), "\xFF\xFE<color=", 20, Color::white()));
         }},
        {"text of size zero",
         [](RenderFrame& f) {
             f.overlay.push_back(OverlayItem::MakeText(Rect(0, 0, 50, 50), "x", 0, Color::white()));
         }},
        {"clip of no size",
         [](RenderFrame& f) {
             OverlayItem q = OverlayItem::MakeQuad(Rect(0, 0, 50, 50), Color::white());
             q.clip = Rect(10, 10, -5, 0);
             f.overlay.push_back(q);
         }},
        {"unknown texture",
         [](RenderFrame& f) { f.overlay.push_back(OverlayItem::MakeQuad(Rect(0, 0, 5, 5), Color::white(), 4242)); }},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so that one kind of damage cannot hide or cause the failure
        // of another.
        RenderFrame f = Scene();
        f.items.push_back(Box({0, 0.5f, 0}, Color::red()));
        // Turned on so that the cases about the sun and the shadow settings reach the shadow pass.
        f.shadows.enabled = true;
        c.spoil(f);
        Draw(f);
        EXPECT_EQ(renderer_->stats().glErrors, 0) << c.what;
    }
    // Called directly, as `Draw` would expect an image of the window's size. There is nothing to
    // look at; it just has to return without dividing by the zero height.
    renderer_->Render(Scene(), {0, 0});  // a minimised window
    Log::SetSink(old);
}
