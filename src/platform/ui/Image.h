#pragma once
// A coloured or textured rectangle, optionally filled part-way (bars, radial timers).
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiDrawList.h"

namespace kd {

class Image final : public Graphic {
public:
    // Name of the texture or sprite; empty draws plain colour.
    std::string sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right,
    // 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;

    float fillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; a value that is not a number reads as 0.
    void SetFillAmount(float f);

    void AddDrawCommands(UiDrawList& list, const DrawContext& ctx) const override;

private:
    float fillAmount_ = 1.0f;
};

}  // namespace kd
