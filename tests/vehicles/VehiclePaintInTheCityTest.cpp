// The city's vehicles as the scene builds them: every car, bike and traffic car is painted from the
// city's seed (a paint seeded from the clock would differ every run), and the paint differs
// between vehicles.
#include <gtest/gtest.h>

#include <set>

#include "city/TrafficSpawner.h"
#include "platform/render/MaterialPropertyBlock.h"
#include "platform/render/MeshRenderer.h"
#include "support/SmallCityGame.h"
#include "vehicles/BikeController.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/VortenaCarController.h"

using namespace kd;

namespace {

class VehiclePaint : public test::SmallCityGame {};

TEST_F(VehiclePaint, ParkedCarsBikesAndTrafficArePaintedFromTheCitySeed) {
    world.Step(5);
    int fixedSeed = 0;
    int bikes = 0, traffic = 0, picked = 0;
    std::set<uint32_t> colours;
    for (ColorRandomizer* paint : FindObjectsOfType<ColorRandomizer>(true)) {
        GameObject* v = paint->gameObject();
        if (fixedSeed == 0) fixedSeed = paint->fixedSeed;
        EXPECT_NE(paint->fixedSeed, 0) << v->name() << ": painted from the clock";
        EXPECT_EQ(paint->fixedSeed, fixedSeed) << v->name();
        bikes += v->GetComponent<BikeController>() != nullptr;
        traffic += v->name().rfind("TrafficCar_", 0) == 0;
        if (!paint->picked()) continue;
        ++picked;
        Color c = paint->CurrentColor();
        colours.insert(static_cast<uint32_t>(c.r * 255) << 16 | static_cast<uint32_t>(c.g * 255) << 8 |
                       static_cast<uint32_t>(c.b * 255));
        MaterialPropertyBlock block;
        paint->targetRenderer->GetPropertyBlock(block);
        Color shown;
        ASSERT_TRUE(block.TryGetMainColor(shown)) << v->name();
        EXPECT_TRUE(shown.r == c.r && shown.g == c.g && shown.b == c.b) << v->name();
    }
    EXPECT_GT(bikes, 0);
    EXPECT_GT(traffic, 0);
    EXPECT_GT(picked, 4);
    EXPECT_GT(colours.size(), 1u);  // the vehicles do not all look alike
}

}  // namespace
