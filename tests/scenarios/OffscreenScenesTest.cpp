// Whole game, windowed through SDL's offscreen driver: "MainMenu" and "Kodrava" drawn by the GL
// renderer to PNG files, not blank, and the main menu's start button stands out from the
// background behind it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/app/Application.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screenshot.h"
#include "platform/render/Window.h"
#include "platform/ui/UiQuery.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {

// Pixels as four bytes each, top row first, while the points passed in count y from the bottom.
struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // Mean colour of a square around a point (pixels, origin bottom-left).
    Color MeanAround(Vector2 p, int half) const {
        double r = 0, g = 0, b = 0;
        int n = 0;
        // The square has 2 * half + 1 pixels a side, so a half of 20 averages 41 x 41 = 1681
        // pixels.
        for (int y = static_cast<int>(p.y) - half; y <= static_cast<int>(p.y) + half; ++y)
            for (int x = static_cast<int>(p.x) - half; x <= static_cast<int>(p.x) + half; ++x) {
                // Pixels beyond the image are left out of both the sums and the count, so a square
                // cut by an edge still gives a true mean.
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                // Flips y to the stored row: in a 1280 x 720 image the point (40, 360) lies in row
                // 359, so i = (359 * 1280 + 40) * 4 = 1838240.
                size_t i =
                    (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                r += rgba[i];
                g += rgba[i + 1];
                b += rgba[i + 2];
                ++n;
            }
        return n ? Color(float(r / n / 255), float(g / n / 255), float(b / n / 255)) : Color::clear();
    }
    // Mean of the squares less the square of the mean, on the 0 to 255 scale. One flat colour
    // gives about 0; half black and half white gives 32512.5 - 127.5 * 127.5 = 16256.25. The
    // tests' limit of 50 is a spread of about 7 levels.
    double LumaVariance() const {
        double s = 0, sq = 0;
        size_t n = rgba.size() / 4;
        for (size_t i = 0; i < n; ++i) {
            double l = 0.3 * rgba[i * 4] + 0.59 * rgba[i * 4 + 1] + 0.11 * rgba[i * 4 + 2];
            s += l;
            sq += l * l;
        }
        return sq / double(n) - (s / double(n)) * (s / double(n));
    }
};

// Sums the three channel gaps and ignores alpha: 0 for equal colours, 3 for black against white.
float Difference(Color a, Color b) { return Mathf::Abs(a.r - b.r) + Mathf::Abs(a.g - b.g) + Mathf::Abs(a.b - b.b); }

class OffscreenScenes : public ::testing::Test {
protected:
    // The game as kodrava starts it in a window.
    void Boot(const std::string& scene) {
        Engine::Reset();
        Options o;
        Application::SetUpServices(o, false);
        RenderSystem* r = RenderSystem::Current();
        if (!r || !r->backend().window()) GTEST_SKIP() << "no GL window here";
        ASSERT_TRUE(SceneManager::LoadSceneNow(scene));
        world.Step(3);
    }
    Shot Capture(const std::string& name) {
        RenderSystem* r = RenderSystem::Current();
        r->backend().Draw(r->lastFrame());  // again: the swap left the back buffer undefined
        Shot s;
        // EXPECT and not ASSERT in here, because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_TRUE(r->backend().Capture(s.rgba, s.width, s.height));
        std::string path = (std::filesystem::path(::testing::TempDir()) / ("kodrava-" + name + ".png")).string();
        std::string error;
        EXPECT_TRUE(Screenshot::WritePng(path, s.width, s.height, s.rgba, &error)) << error;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        return s;
    }
    // Runs before the fixture's members are destroyed, so world and data still exist during the
    // quit and the reset.
    void TearDown() override {
        Engine::SendApplicationQuit();
        Engine::Reset();
    }
    TestWorld world;
    TempDataFolder data;
};

}  // namespace

TEST_F(OffscreenScenes, MainMenuShowsItsStartButton) {
    Boot("MainMenu");
    Shot s = Capture("MainMenu");
    // The fixed background point below is at the left edge, halfway up, only at this size.
    ASSERT_EQ(s.width, 1280);
    ASSERT_EQ(s.height, 720);
    EXPECT_GT(s.LumaVariance(), 50.0);
    std::optional<Vector2> start = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName("StartButton"));
    ASSERT_TRUE(start.has_value());
    Color button = s.MeanAround(*start, 20);
    Color background = s.MeanAround({40, 360}, 20);
    EXPECT_GT(Difference(button, background), 0.2f)
        << "button " << button.r << "," << button.g << "," << button.b << " background " << background.r << ","
        << background.g << "," << background.b;
}

TEST_F(OffscreenScenes, CityIsDrawn) {
    Boot("Kodrava");
    Shot s = Capture("Kodrava");
    EXPECT_GT(s.LumaVariance(), 50.0);
    // Varied pixels don't tell what was drawn; these counts show that geometry went through the
    // renderer.
    RenderStats stats = RenderSystem::Current()->stats();
    EXPECT_GT(stats.drawCalls, 0);
    EXPECT_GT(stats.triangles, 0);
}
