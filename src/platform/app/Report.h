#pragma once
// The JSON report of the game state (--report). Each area adds its fields through a contributor;
// the whole object is built in Build. With a script, "report" steps take snapshots of it and the
// file holds {"snapshots": [...], "final": {...}}.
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
    // The game state now: "scene", "frames", "simulatedSeconds", "wallSeconds" and the contributions.
    static Json Build();
    // Appends a snapshot of Build() with "label" and "time" (unscaled seconds).
    static void Snapshot(const std::string& label);
    // What the report file holds: with snapshots wanted, {"snapshots", "final"}; else Build().
    static Json Document(bool withSnapshots);
    // Restarts the wall clock and forgets the snapshots (start of a run).
    static void StartRun();
};

}  // namespace kd
