#pragma once
// Shows a tip on the loading screen; no tip repeats until every tip has been shown once.
#include <string>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Text;

class LoadingTips : public Component {
public:
    Ref<Text> tipText;
    std::vector<std::string> tips;
    std::vector<int> remainingIndices;

    void OnEnable() override { ShowRandomTip(); }
    void ShowRandomTip();
};

}  // namespace kd
