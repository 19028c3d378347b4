/*
 * Holds process-wide setups, one window loop and per-frame hooks, registered first and run later.
 * Setups are unique by name and sorted by order; frame hooks simply accumulate until cleared.
 */
#include "platform/app/AppHooks.h"

#include <algorithm>
#include <vector>

namespace kd {
namespace {
struct Entry {
    int order;
    std::string name;
    AppHooks::Setup fn;
};
// Built on the first call, so registration also works from another file's static initialisers.
std::vector<Entry>& Setups() {
    static std::vector<Entry> s;
    return s;
}
AppHooks::WindowLoop& Loop() {
    static AppHooks::WindowLoop l;
    return l;
}
std::vector<AppHooks::FrameHook>& BeforeFrame() {
    static std::vector<AppHooks::FrameHook> h;
    return h;
}
}  // namespace

void AppHooks::AddSetup(int order, const std::string& name, Setup fn) {
    auto& s = Setups();
    s.erase(std::remove_if(s.begin(), s.end(), [&](const Entry& e) { return e.name == name; }), s.end());
    s.push_back({order, name, std::move(fn)});
    // Stable, so equal orders run as registered; a replaced entry moves behind its equals.
    std::stable_sort(s.begin(), s.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
}

void AppHooks::RunSetups(const RunContext& ctx) {
    for (auto& e : Setups()) e.fn(ctx);
}

void AppHooks::SetWindowLoop(WindowLoop loop) { Loop() = std::move(loop); }
const AppHooks::WindowLoop& AppHooks::GetWindowLoop() { return Loop(); }

void AppHooks::AddBeforeFrame(FrameHook fn) { BeforeFrame().push_back(std::move(fn)); }
void AppHooks::RunBeforeFrame() {
    // A hook must not add or clear hooks here, as that would invalidate the loop's iterators.
    for (auto& f : BeforeFrame()) f();
}
void AppHooks::ClearFrameHooks() { BeforeFrame().clear(); }

}  // namespace kd
