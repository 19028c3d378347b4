#pragma once
// The reachability hint: whether this machine could reach a network at all. It says nothing
// about the internet being there (the game's own HTTP probe answers that).
#include <optional>

struct ifaddrs;

namespace kd {

class Network {
public:
    // True when an interface other than loopback is up and running and has an IPv4 or IPv6
    // address that is not link-local; or the override, when one is set.
    static bool IsReachable();

    // Tests: force the hint (nullopt goes back to asking the system).
    static void SetReachabilityOverride(std::optional<bool> value);

    // The rule above applied to a list in the form getifaddrs returns.
    static bool AnyUsableInterface(const ifaddrs* list);
};

}  // namespace kd
