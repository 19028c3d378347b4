// The game draws its scenes: the front end and the city rendered offscreen to PNG are not blank,
// and the start button stands out from the menu's background. In the city the phone's arm rig
// shows: with the phone out the right arm is lifted off the player's side, the left stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/GameRun.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool ok() const { return w > 0; }
    // Mean luminance and variance of a region (x, y from the top-left, as the PNG rows go).
    void Stats(int x0, int y0, int x1, int y1, double& mean, double& var) const {
        double s = 0, s2 = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
                double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                s += l;
                s2 += l * l;
                ++n;
            }
        mean = s / n;
        var = s2 / n - mean * mean;
    }
};

// The scene after 20 frames, or with a script at the frame it quits on.
Image Shoot(const std::string& scene, const std::string& script = "") {
    kd::test::TempDataFolder folder;
    const std::string png = (folder.path() / (scene + ".png")).string();
    const std::string frames = script.empty() ? " --frames 20" : " --seed 7";
    kd::test::GameRun run = kd::test::RunGame(folder, "--scene " + scene + frames + " --screenshot " + png, script,
                                              kd::test::GameDisplay::Offscreen);
    Image img;
    if (run.exitCode != 0) return img;
    int comp = 0;
    unsigned char* data = stbi_load(png.c_str(), &img.w, &img.h, &comp, 3);
    if (!data) {
        img.w = 0;
        return img;
    }
    img.px.assign(data, data + static_cast<size_t>(img.w) * img.h * 3);
    stbi_image_free(data);
    return img;
}

// Pixels of a region (fractions of the picture, from the top-left) whose colour differs clearly
// between two pictures of the same size.
int Changed(const Image& a, const Image& b, double x0, double x1, double y0, double y1) {
    int n = 0;
    for (int y = static_cast<int>(y0 * a.h); y < static_cast<int>(y1 * a.h); ++y)
        for (int x = static_cast<int>(x0 * a.w); x < static_cast<int>(x1 * a.w); ++x) {
            const unsigned char* p = &a.px[(static_cast<size_t>(y) * a.w + x) * 3];
            const unsigned char* q = &b.px[(static_cast<size_t>(y) * b.w + x) * 3];
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    return n;
}
}  // namespace

TEST(Screenshots, MainMenuAndCityAreDrawn) {
    Image menu = Shoot("MainMenu");
    if (!menu.ok()) GTEST_SKIP() << "no OpenGL context could be made here";
    double mean, var;
    menu.Stats(0, 0, menu.w, menu.h, mean, var);
    EXPECT_GT(var, 50.0);  // not one flat colour
    // The start button sits just above the centre; the strip left of the panel is background.
    double buttonMean, buttonVar, bgMean, bgVar;
    menu.Stats(menu.w / 2 - 100, menu.h / 2 - 70, menu.w / 2 + 100, menu.h / 2 - 40, buttonMean, buttonVar);
    menu.Stats(20, menu.h / 2 - 70, 220, menu.h / 2 - 40, bgMean, bgVar);
    EXPECT_GT(std::abs(buttonMean - bgMean), 15.0);

    Image city = Shoot("Kodrava");
    ASSERT_TRUE(city.ok());
    city.Stats(0, 0, city.w, city.h, mean, var);
    EXPECT_GT(var, 50.0);
}

// The player stands at the start seen from behind, a little left of the picture's centre: his
// right arm hangs on the right of the figure. With the phone out (T) the arm rig bends it up
// before the chest, so the pixels where it hung change; those of the left arm do not.
TEST(Screenshots, ThePhoneArmRigLiftsTheRightArmOnScreen) {
    Image still = Shoot("Kodrava", R"([{"at": 2.5, "quit": true}])");
    if (!still.ok()) GTEST_SKIP() << "no OpenGL context could be made here";
    Image phone = Shoot("Kodrava", R"([{"at": 1.0, "key": "T"}, {"at": 2.5, "quit": true}])");
    ASSERT_TRUE(phone.ok());
    ASSERT_EQ(phone.w, still.w);
    ASSERT_EQ(phone.h, still.h);
    int rightArm = Changed(still, phone, 0.455, 0.49, 0.50, 0.64);
    int leftArm = Changed(still, phone, 0.40, 0.43, 0.50, 0.64);
    EXPECT_GT(rightArm, 150) << "left arm " << leftArm;
    EXPECT_LT(leftArm, 30) << "right arm " << rightArm;
}
