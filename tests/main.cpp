// The test binary registers the game as the game binary does, once, before any test runs.
#include <gtest/gtest.h>

#include "content/KodravaGame.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kd::content::RegisterKodravaGame();
    return RUN_ALL_TESTS();
}
