// The pause menu, the full-screen map and the other overlays.
#include "content/KodravaParts.h"

namespace kd::content {

void BuildOverlaysPart(KodravaContext&) {}

}  // namespace kd::content
