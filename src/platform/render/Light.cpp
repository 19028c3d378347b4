/*
 * Keeps one shared list of lights, which OnEnable adds to and OnDisable removes from; Sun picks
 * the first active directional light in it, so enabling order decides.
 */
#include "platform/render/Light.h"

#include <algorithm>

namespace kd {
namespace {
std::vector<Light*>& Registry() {
    static std::vector<Light*> r;
    return r;
}
}  // namespace

Light* Light::Sun() {
    for (Light* l : Registry())
        if (l->type == LightType::Directional && l->isActiveAndEnabled()) return l;
    return nullptr;
}

const std::vector<Light*>& Light::All() { return Registry(); }

void Light::OnEnable() { Registry().push_back(this); }

void Light::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

}  // namespace kd
