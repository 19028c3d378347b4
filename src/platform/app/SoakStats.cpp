/*
 * Samples resident memory from /proc as simulated minutes pass, and joins the samples with a
 * census of live objects when a report is built. MarkStart sets the baseline, Tick fills the
 * minute array, and AddTo reads both along with the frame percentiles. The peak comes from the
 * kernel's own record, so it also covers moments between samples and before MarkStart.
 */
#include "platform/app/SoakStats.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <typeinfo>

#include "platform/app/FrameStats.h"
#include "platform/scene/Scene.h"

namespace kd {
namespace {

struct State {
    double startMB = 0.0;
    std::array<float, SoakStats::kMaxMinuteSamples> minuteMB{};
    int minutes = 0;
    long nextMinute = 1;
};
State& S() {
    static State s;
    return s;
}

// Reads a small /proc file into `buffer` (NUL-terminated); false when it cannot be read.
bool ReadProc(const char* path, char* buffer, size_t size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (got <= 0) return false;
    buffer[got] = '\0';
    return true;
}

// __cxa_demangle returns malloc'd memory, so it must be freed here; on failure the pointer is
// null, which free accepts, and the raw name is used. Only the part after the last "::" remains,
// so kd::Foo and other::Foo would share one count.
std::string KindName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

}  // namespace

double SoakStats::ResidentMB() {
    char buffer[128];
    if (!ReadProc("/proc/self/statm", buffer, sizeof buffer)) return 0.0;
    // "size resident shared ...", in pages.
    char* end = nullptr;
    std::strtol(buffer, &end, 10);
    // Continues where the first strtol stopped, at the second field. With 4096-byte pages, 25600
    // resident pages give 100 MB.
    long resident = std::strtol(end, nullptr, 10);
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double SoakStats::PeakResidentMB() {
    char buffer[4096];
    if (!ReadProc("/proc/self/status", buffer, sizeof buffer)) return 0.0;
    const char* line = std::strstr(buffer, "VmHWM:");
    if (!line) return 0.0;
    // The 6 skips "VmHWM:", and strtol skips the blanks after it.
    return static_cast<double>(std::strtol(line + 6, nullptr, 10)) / 1024.0;  // kB
}

void SoakStats::MarkStart() {
    State& s = S();
    s.startMB = ResidentMB();
    // Old samples may stay in the array, as readers stop at minutes.
    s.minutes = 0;
    s.nextMinute = 1;
}

void SoakStats::Tick(double unscaledSeconds) {
    State& s = S();
    if (unscaledSeconds < static_cast<double>(s.nextMinute) * 60.0) return;
    // Once the array is full, sampling stops but the minute still advances.
    if (s.minutes < kMaxMinuteSamples) s.minuteMB[static_cast<size_t>(s.minutes++)] = static_cast<float>(ResidentMB());
    // Computed from the time rather than incremented: a jump from 59 s to 185 s takes one sample
    // and waits for minute 4, instead of sampling on each of the next ticks to catch up.
    s.nextMinute = static_cast<long>(unscaledSeconds / 60.0) + 1;
}

void SoakStats::AddTo(nlohmann::ordered_json& report) {
    State& s = S();
    // The map keeps kinds sorted by name, and the ordered JSON preserves that order.
    std::map<std::string, int> byKind;
    int gameObjects = 0, components = 0;
    ForEachObject([&](GameObject& go) {
        ++gameObjects;
        for (const auto& c : go.components()) {
            // Empty slots must be skipped before typeid dereferences the pointer.
            if (!c) continue;
            ++components;
            ++byKind[KindName(typeid(*c))];
        }
    });
    nlohmann::ordered_json kinds = nlohmann::ordered_json::object();
    for (const auto& [name, n] : byKind) kinds[name] = n;
    nlohmann::ordered_json minutes = nlohmann::ordered_json::array();
    for (int i = 0; i < s.minutes; ++i) minutes.push_back(s.minuteMB[static_cast<size_t>(i)]);
    report["soak"] = {
        {"rssStartMB", s.startMB},
        {"rssPeakMB", PeakResidentMB()},
        {"rssEndMB", ResidentMB()},
        {"rssMBEachMinute", minutes},
        {"objects", {{"gameObjects", gameObjects}, {"components", components}, {"byKind", kinds}}},
        {"frameMsP50", FrameStats::PercentileMs(50)},
        {"frameMsP99", FrameStats::PercentileMs(99)},
    };
}

}  // namespace kd
