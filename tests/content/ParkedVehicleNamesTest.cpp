// The vehicles parked in the city are found by the names the report shows for them: each name is
// that vehicle's alone, not also a marker's or another vehicle's.
#include <gtest/gtest.h>

#include <string>

#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"

namespace kd {
namespace {

class ParkedVehicles : public test::SmallCityGame {};

TEST_F(ParkedVehicles, EachNameFindsItsOwnVehicle) {
    CarInteraction* ci = CarInteraction::Instance.get();
    ASSERT_NE(ci, nullptr);
    ASSERT_FALSE(ci->enterableCars.empty());
    for (const Ref<GameObject>& ref : ci->enterableCars) {
        GameObject* v = ref.get();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(GameObject::Find(v->name()), v) << v->name();
    }
}

}  // namespace
}  // namespace kd
