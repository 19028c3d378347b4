/*
 * Answers the reachability hint from a forced value when one is set, otherwise by walking the
 * system's interface list afresh at each call. An interface is filtered first by its flags and
 * then by its address, and the first to pass both settles the answer. The override is the only
 * state kept between calls.
 */
#include "platform/net/Network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>

namespace kd {
namespace {

// -1: no override, 0: unreachable, 1: reachable.
std::atomic<int> g_override{-1};

bool IsUsableAddress(const sockaddr* addr) {
    // getifaddrs leaves the address null for an interface that has none.
    if (addr == nullptr) return false;
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        uint32_t a = ntohl(in->sin_addr.s_addr);
        bool linkLocal = (a >> 16) == 0xA9FEu;  // 169.254.0.0/16, what a host gives itself without a network
        bool loopback = (a >> 24) == 127u;
        return a != 0 && !linkLocal && !loopback;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        const in6_addr& a = in6->sin6_addr;
        // Every interface that is up has an fe80::/10 address, cable or not: it proves nothing.
        bool linkLocal = a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80;
        return !IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LOOPBACK(&a) && !linkLocal;
    }
    return false;  // link-layer entries and other families
}

}  // namespace

bool Network::AnyUsableInterface(const ifaddrs* list) {
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        unsigned flags = i->ifa_flags;
        if ((flags & IFF_LOOPBACK) != 0) continue;
        // An enabled port without a link is up but not running, so both flags are needed.
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) continue;
        if (IsUsableAddress(i->ifa_addr)) return true;
    }
    return false;
}

bool Network::IsReachable() {
    int forced = g_override.load(std::memory_order_acquire);
    if (forced >= 0) return forced == 1;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool reachable = AnyUsableInterface(list);
    // The addresses live inside the list, so it is freed only after the walk.
    freeifaddrs(list);
    return reachable;
}

void Network::SetReachabilityOverride(std::optional<bool> value) {
    g_override.store(value.has_value() ? (*value ? 1 : 0) : -1, std::memory_order_release);
}

}  // namespace kd
