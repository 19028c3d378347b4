/*
 * At startup, takes this object's direct parent as the coach model and searches the scene for a
 * train only if none was assigned.
 */
#include "metro/TrainCoachTrigger.h"

#include "metro/Train.h"

namespace kd {

void TrainCoachTrigger::Awake() {
    coachModel_ = transform()->parent();
    if (!coachModel_)
        Log::Error("TrainCoachTrigger object ko ek parent object (coach ka model) ke andar hona chahiye!");
    if (!mainTrainScript) {
        mainTrainScript = FindObjectOfType<Train>();
        if (!mainTrainScript) Log::Error("Scene mein Train script wala koi object nahi mila!");
    }
}

}  // namespace kd
