#include "core/GameEvents.h"

namespace kd {

Event<> GameEvents::PlayerDied;

}  // namespace kd
