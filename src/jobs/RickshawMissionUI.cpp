/*
 * Gives the shared HUD reference its single definition in the program.
 */
#include "jobs/RickshawMissionUI.h"

namespace kd {

Ref<RickshawMissionUI> RickshawMissionUI::Instance;

}  // namespace kd
