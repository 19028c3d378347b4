/*
 * Holds the contributors, the snapshots and the start of the wall clock in one shared state. Build
 * runs the contributors over a fresh object; Snapshot stores such an object, and Document joins
 * the stored ones with a final Build.
 */
#include "platform/app/Report.h"

#include <chrono>
#include <vector>

#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"

namespace kd {
namespace {
struct State {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<Report::Json> snapshots;
    std::vector<std::pair<std::string, Report::Contributor>> contributors;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void Report::AddContributor(const std::string& name, Contributor fn) {
    // Registering a name again replaces its function in place, so it keeps its position and never
    // runs twice in a report.
    for (auto& [n, f] : S().contributors)
        if (n == name) {
            f = std::move(fn);
            return;
        }
    S().contributors.emplace_back(name, std::move(fn));
}

// Contributors stay registered across runs.
void Report::StartRun() {
    S().start = std::chrono::steady_clock::now();
    S().snapshots.clear();
}

Report::Json Report::Build() {
    Json j = Json::object();
    j["scene"] = SceneManager::GetActiveScene().name();
    j["frames"] = Time::frameCount();
    j["simulatedSeconds"] = Time::unscaledTimeAsDouble();
    j["wallSeconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - S().start).count();
    for (auto& [n, f] : S().contributors) f(j);
    return j;
}

void Report::Snapshot(const std::string& label) {
    Json j = Build();
    // Set after the contributors have run, so these two keys win over any of the same name.
    j["label"] = label;
    j["time"] = Time::unscaledTimeAsDouble();
    S().snapshots.push_back(std::move(j));
}

Report::Json Report::Document(bool withSnapshots) {
    if (!withSnapshots) return Build();
    Json doc = Json::object();
    doc["snapshots"] = Json::array();
    for (auto& s : S().snapshots) doc["snapshots"].push_back(s);
    doc["final"] = Build();
    return doc;
}

}  // namespace kd
