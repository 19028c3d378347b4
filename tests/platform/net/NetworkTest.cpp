/*
 * Checks the rule that decides whether an interface list offers a usable network, and the override
 * that replaces the system's answer. The first test feeds hand-built ifaddrs lists to
 * Network::AnyUsableInterface, so its results don't depend on the machine it runs on. The second
 * forces IsReachable both ways, then clears the override and compares it with the same rule
 * applied to the real getifaddrs list, so it holds with or without a network.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>
#include <vector>

#include "platform/net/Network.h"

using namespace kd;

namespace {

// Builds an interface list in the shape getifaddrs returns.
class FakeInterfaces {
public:
    // The text of address picks the entry's kind: null leaves ifa_addr null, a colon means IPv6,
    // "packet" sets only the AF_PACKET family, and anything else is read as IPv4. The name pointer
    // is stored without a copy, so it must outlive this object; the tests pass string literals.
    FakeInterfaces& Add(const char* name, unsigned flags, const char* address) {
        auto& storage = addresses_.emplace_back();
        std::memset(&storage, 0, sizeof storage);
        sockaddr* addr = reinterpret_cast<sockaddr*>(&storage);
        if (address == nullptr) {
            addr = nullptr;
        } else if (std::strchr(address, ':') != nullptr) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &in6->sin6_addr);
        } else if (std::strcmp(address, "packet") == 0) {
            storage.ss_family = AF_PACKET;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            inet_pton(AF_INET, address, &in->sin_addr);
        }
        ifaddrs entry{};
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = addr;
        entries_.push_back(entry);
        return *this;
    }
    // Links are set here and not in Add, because push_back may move the entries and leave earlier
    // ifa_next pointers dangling. For the same reason a list taken before an Add must not be used
    // after it; call this again.
    const ifaddrs* list() {
        for (size_t i = 0; i < entries_.size(); ++i) {
            entries_[i].ifa_next = i + 1 < entries_.size() ? &entries_[i + 1] : nullptr;
        }
        return entries_.empty() ? nullptr : &entries_[0];
    }

private:
    // Entries point into this container, and a deque keeps its elements in place when it grows at
    // the end.
    std::deque<sockaddr_storage> addresses_;  // stable addresses
    std::vector<ifaddrs> entries_;
};

// Both flags are needed: the "up without carrier" case sets IFF_UP alone and expects false.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

}  // namespace

TEST(Network, UsableInterfaceRule) {
    struct Case {
        const char* what;
        const char* name;
        unsigned flags;
        const char* address;
        bool usable;
    } cases[] = {
        {"wired IPv4", "eth0", kUp, "192.168.1.20", true},
        {"global IPv6", "wlan0", kUp, "2001:db8::5", true},
        {"loopback", "lo", kUp | IFF_LOOPBACK, "127.0.0.1", false},
        {"loopback v6", "lo", kUp | IFF_LOOPBACK, "::1", false},
        {"down", "eth0", 0, "192.168.1.20", false},
        {"up without carrier", "eth0", IFF_UP, "192.168.1.20", false},
        {"IPv6 link-local only", "eth0", kUp, "fe80::1", false},
        {"IPv4 link-local only", "eth0", kUp, "169.254.3.4", false},
        {"link layer entry", "eth0", kUp, "packet", false},
        {"no address", "tun0", kUp, nullptr, false},
    };
    for (const Case& c : cases) {
        FakeInterfaces f;
        f.Add(c.name, c.flags, c.address);
        EXPECT_EQ(Network::AnyUsableInterface(f.list()), c.usable) << c.what;
    }
    EXPECT_FALSE(Network::AnyUsableInterface(nullptr));

    // Any one usable interface among unusable ones is enough.
    FakeInterfaces mixed;
    mixed.Add("lo", kUp | IFF_LOOPBACK, "127.0.0.1").Add("eth0", kUp, "packet").Add("eth0", kUp, "fe80::2");
    EXPECT_FALSE(Network::AnyUsableInterface(mixed.list()));
    mixed.Add("eth0", kUp, "10.0.0.7");
    EXPECT_TRUE(Network::AnyUsableInterface(mixed.list()));
}

TEST(Network, OverrideWinsUntilCleared) {
    Network::SetReachabilityOverride(false);
    EXPECT_FALSE(Network::IsReachable());
    Network::SetReachabilityOverride(true);
    EXPECT_TRUE(Network::IsReachable());
    Network::SetReachabilityOverride(std::nullopt);
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    bool system = Network::AnyUsableInterface(list);
    freeifaddrs(list);
    EXPECT_EQ(Network::IsReachable(), system);
}
