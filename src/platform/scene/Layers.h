#pragma once
// The 32 named object layers and masks built from them.
#include <initializer_list>
#include <string>

namespace kd {

class LayerMask {
public:
    static constexpr int Default = 0;
    static constexpr int TransparentFX = 1;
    static constexpr int IgnoreRaycast = 2;
    static constexpr int Water = 4;
    static constexpr int UI = 5;
    static constexpr int Player = 8;
    static constexpr int Car = 9;
    static constexpr int Zone = 10;
    static constexpr int Ground = 11;
    static constexpr int Building = 12;
    static constexpr int NPC = 13;
    static constexpr int VehicleParts = 14;
    static constexpr int AllLayers = -1;
    // The mask queries use when none is given: every layer but "Ignore Raycast".
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycast);

    // -1 for an unknown name.
    static int NameToLayer(const std::string& name);
    // Empty for an unnamed layer.
    static std::string LayerToName(int layer);
    static int GetMask(std::initializer_list<const char*> names);
    static void SetLayerName(int layer, const std::string& name);
};

}  // namespace kd
