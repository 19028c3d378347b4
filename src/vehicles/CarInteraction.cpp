#include "vehicles/CarInteraction.h"

namespace kd {
Ref<CarInteraction> CarInteraction::Instance;
}
