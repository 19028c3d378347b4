#include "camera/CameraManager.h"

namespace kd {
Ref<CameraManager> CameraManager::Instance;
}
