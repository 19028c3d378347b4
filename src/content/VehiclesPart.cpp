// The parked cars, motorbikes and auto-rickshaws the player can take, and entering them.
#include "content/KodravaParts.h"

namespace kd::content {

void BuildVehiclesPart(KodravaContext&) {}

}  // namespace kd::content
