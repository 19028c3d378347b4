#pragma once
// The JSON report of the game state (--report). Each area adds its fields through a contributor;
// the whole object is built in BuildReport.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kd {

class Report {
public:
    using Json = nlohmann::ordered_json;
    using Contributor = std::function<void(Json&)>;

    // Contributors run in registration order; each writes its own keys.
    static void AddContributor(const std::string& name, Contributor fn);
    static Json Build();
    // Frame and clock figures of the current run (set by the application).
    static void SetRunFigures(long frames, double simulatedSeconds, double wallSeconds);
};

}  // namespace kd
