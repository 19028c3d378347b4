/*
 * Defines the shared lighting and fog values; the initialisers and Reset spell out the same
 * defaults, so a changed default has to be edited in both places.
 */
#include "platform/render/RenderSettings.h"

namespace kd {

bool RenderSettings::fog = false;
Color RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1.0f};
float RenderSettings::fogStartDistance = 0.0f;
float RenderSettings::fogEndDistance = 300.0f;
Color RenderSettings::ambientLight{0.4f, 0.42f, 0.46f, 1.0f};
Color RenderSettings::skyColor{0.53f, 0.72f, 0.9f, 1.0f};

void RenderSettings::Reset() {
    fog = false;
    fogColor = {0.5f, 0.5f, 0.5f, 1.0f};
    fogStartDistance = 0.0f;
    fogEndDistance = 300.0f;
    ambientLight = {0.4f, 0.42f, 0.46f, 1.0f};
    skyColor = {0.53f, 0.72f, 0.9f, 1.0f};
}

}  // namespace kd
