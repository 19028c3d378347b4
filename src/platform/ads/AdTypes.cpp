/*
 * Turns ad formats and errors into text; a format other than Rewarded reads as Interstitial.
 */
#include "platform/ads/AdTypes.h"

#include <fmt/format.h>

namespace kd::ads {

const char* ToString(AdFormat format) { return format == AdFormat::Rewarded ? "Rewarded" : "Interstitial"; }

std::string Error::ToString() const { return fmt::format("{} (code {})", message, static_cast<int>(code)); }

}  // namespace kd::ads
