#pragma once
// A closed track of the metro: its spline and the stations along it, by normalised distance.
// The track object of each line ("TrainA", "TrainB") carries one; trains read it.
#include <string>
#include <vector>

#include "platform/scene/Core.h"
#include "platform/spline/Spline.h"

namespace kd {

struct TrackStation {
    std::string name;
    float normalizedDistance = 0;
    float stopDuration = 10;
};

class SplineTrack : public Component {
public:
    Spline spline;
    std::vector<TrackStation> stations;
};

}  // namespace kd
