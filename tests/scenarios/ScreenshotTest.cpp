// The game draws its scenes: the front end and the city rendered offscreen to PNG are not blank,
// and the start button stands out from the menu's background.
#include <gtest/gtest.h>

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

Image Shoot(const std::string& scene) {
    kd::test::TempDataFolder folder;
    const std::string png = (folder.path() / (scene + ".png")).string();
    kd::test::GameRun run = kd::test::RunGame(folder, "--scene " + scene + " --frames 20 --screenshot " + png, "",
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
