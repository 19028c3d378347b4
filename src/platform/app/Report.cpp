#include "platform/app/Report.h"

#include <vector>

#include "platform/scene/Scene.h"

namespace kd {
namespace {
struct Figures {
    long frames = 0;
    double simulated = 0, wall = 0;
};
Figures& RunFigures() {
    static Figures f;
    return f;
}
std::vector<std::pair<std::string, Report::Contributor>>& Contributors() {
    static std::vector<std::pair<std::string, Report::Contributor>> c;
    return c;
}
}  // namespace

void Report::AddContributor(const std::string& name, Contributor fn) {
    for (auto& [n, f] : Contributors())
        if (n == name) {
            f = std::move(fn);
            return;
        }
    Contributors().emplace_back(name, std::move(fn));
}

void Report::SetRunFigures(long frames, double simulatedSeconds, double wallSeconds) {
    RunFigures() = {frames, simulatedSeconds, wallSeconds};
}

Report::Json Report::Build() {
    Json j = Json::object();
    j["scene"] = SceneManager::GetActiveScene().name();
    j["frames"] = RunFigures().frames;
    j["simulatedSeconds"] = RunFigures().simulated;
    j["wallSeconds"] = RunFigures().wall;
    for (auto& [n, f] : Contributors()) f(j);
    return j;
}

}  // namespace kd
