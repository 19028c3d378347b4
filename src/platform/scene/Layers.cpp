/*
 * Translates between layer names and numbers through one table of 32 names, filled on first use
 * and changeable through SetLayerName.
 */
#include "platform/scene/Layers.h"

#include <array>

namespace kd {
namespace {
std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        n[8] = "Player";
        n[9] = "Car";
        n[10] = "Zone";
        n[11] = "Ground";
        n[12] = "Building";
        n[13] = "NPC";
        n[14] = "Vehicle Parts";
        return n;
    }();
    return names;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
    // Without this an empty name would match the first unnamed slot, 3, instead of giving -1.
    if (name.empty()) return -1;
    auto& n = Names();
    for (int i = 0; i < 32; ++i)
        if (n[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return {};
    return Names()[static_cast<size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<const char*> names) {
    unsigned mask = 0;
    for (const char* name : names) {
        int l = NameToLayer(name);
        // Unknown names add no bit. "Default" and "Water" give 1 | 16 = 17; the unsigned 1u keeps
        // the shift to bit 31 well defined.
        if (l >= 0) mask |= 1u << l;
    }
    return static_cast<int>(mask);
}

void LayerMask::SetLayerName(int layer, const std::string& name) {
    if (layer >= 0 && layer <= 31) Names()[static_cast<size_t>(layer)] = name;
}

}  // namespace kd
