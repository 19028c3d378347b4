/*
 * Keeps buttons and axes by name in one store, created on first use. SetButton passes the held
 * state to the name's ButtonState, and Latch moves every button on at the frame boundary, while
 * axis values skip that step and read back at once. The store has no lock, so calls must not
 * overlap across threads.
 */
#include "platform/input/VirtualInput.h"

#include <cmath>
#include <map>

#include "platform/input/ButtonState.h"

namespace kd {
namespace {

struct Store {
    // The transparent comparer finds a string_view without building a std::string, so only a new
    // name pays for one.
    std::map<std::string, ButtonState, std::less<>> buttons;
    std::map<std::string, float, std::less<>> axes;
};

Store& V() {
    static Store s;
    return s;
}

const ButtonState* Find(std::string_view name) {
    auto& b = V().buttons;
    auto it = b.find(name);
    return it == b.end() ? nullptr : &it->second;
}

}  // namespace

void VirtualInput::SetButton(std::string_view name, bool held) {
    auto& b = V().buttons;
    auto it = b.find(name);
    if (it == b.end()) it = b.emplace(std::string(name), ButtonState{}).first;
    it->second.Set(held);
}

bool VirtualInput::GetButton(std::string_view name) {
    const ButtonState* s = Find(name);
    return s && s->held();
}

bool VirtualInput::GetButtonDown(std::string_view name) {
    const ButtonState* s = Find(name);
    return s && s->down();
}

bool VirtualInput::GetButtonUp(std::string_view name) {
    const ButtonState* s = Find(name);
    return s && s->up();
}

void VirtualInput::SetAxis(std::string_view name, float value) {
    if (!std::isfinite(value)) value = 0.0f;
    auto& a = V().axes;
    auto it = a.find(name);
    if (it == a.end())
        a.emplace(std::string(name), value);
    else
        it->second = value;
}

float VirtualInput::GetAxis(std::string_view name) {
    auto& a = V().axes;
    auto it = a.find(name);
    return it == a.end() ? 0.0f : it->second;
}

void VirtualInput::Latch() {
    for (auto& [name, state] : V().buttons) state.Latch();
}

void VirtualInput::Clear() { V() = Store{}; }

void VirtualInput::ReleaseAll() {
    // Entries stay in the map, unlike in Clear, so a held button can still report its release.
    for (auto& [name, state] : V().buttons) state.ReleaseNow();
    for (auto& [name, value] : V().axes) value = 0.0f;
}

}  // namespace kd
