#pragma once
// Gives a vehicle body one colour picked from a list on its first frame, so that parked and
// traffic cars differ. With fixedSeed set the pick depends only on the seed and the object, so
// the city looks the same every run.
#include <string>
#include <vector>

#include "platform/render/MaterialPropertyBlock.h"
#include "platform/scene/Core.h"

namespace kd {

class MeshRenderer;

class ColorRandomizer : public Component {
public:
    Ref<MeshRenderer> targetRenderer;
    int materialIndex = 0;
    std::vector<Color> colorVariants{Color::red(), Color::blue(), Color::black(), Color::white()};
    std::string colorProperty = "_BaseColor";
    int fixedSeed = 0;
    Color currentColor = Color::white();

    Color CurrentColor() const { return currentColor; }
    bool picked() const { return picked_; }

    void Awake() override;
    void Start() override;
    void ApplyRandomColorOnce();
    // The index drawn for a seed and an object's instance identifier, 0..count-1.
    static int PickIndex(uint32_t seed, uint64_t instanceId, int count);

private:
    MaterialPropertyBlock mpb_;
    bool picked_ = false;
};

}  // namespace kd
