/*
 * Compares the asset tables with the built audio folder, then loads a few clips by name to see
 * that they have a sensible length.
 */
#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kd {
namespace {

// Clip names of a table in assets/ (first column of rows that are not comments).
std::vector<std::string> Names(const char* table) {
    // Two parent steps lead from the test data folder to the one holding assets: root/tests/data
    // gives root/assets.
    const std::filesystem::path file =
        std::filesystem::path(KODRAVA_TEST_DATA).parent_path().parent_path() / "assets" / table;
    std::ifstream in(file);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A row without a tab is kept whole, because find then returns npos and substr runs to the
        // end.
        out.push_back(line.substr(0, line.find('\t')));
    }
    return out;
}

TEST(GeneratedAudio, EveryTableRowBecomesAClipTheGameLoadsByName) {
    const std::filesystem::path dir = std::filesystem::path(KODRAVA_ASSET_DIR) / "audio";
    if (!std::filesystem::exists(dir / "menu_music.ogg")) GTEST_SKIP() << "sox or espeak-ng missing at build time";
    const std::vector<std::string> sounds = Names("sounds.tsv"), voices = Names("voice_lines.tsv");
    // An empty table would let the loop below pass without checking a single file.
    ASSERT_FALSE(sounds.empty());
    ASSERT_FALSE(voices.empty());
    for (const auto* list : {&sounds, &voices})
        for (const std::string& n : *list) EXPECT_TRUE(std::filesystem::exists(dir / (n + ".ogg"))) << n;
    // The clip store is static, so it is cleared at both ends to keep clips from carrying over
    // between tests.
    AudioClips::Clear();
    AudioClips::SetAssetFolder(KODRAVA_ASSET_DIR);
    for (const char* n :
         {"menu_music", "ambience_beach", "siren_wail", "passenger_greet_hi_01", "station_welcome_en_01"}) {
        AudioClipPtr c = AudioClips::Get(n);
        ASSERT_NE(c, nullptr) << n;
        EXPECT_GT(c->length(), 0.2f) << n;
    }
    EXPECT_NEAR(AudioClips::Get("menu_music")->length(), 8.0f, 0.05f);
    AudioClips::Clear();
}

}  // namespace
}  // namespace kd
