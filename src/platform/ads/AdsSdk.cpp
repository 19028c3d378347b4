/*
 * Checks the shape of app keys and ad-unit ids, prepares values for error texts and holds the
 * process-wide current SDK. The mutex guards only the shared pointer: Current returns a copy, so a
 * caller keeps its SDK alive even when SetCurrent replaces it meanwhile.
 */
#include "platform/ads/AdsSdk.h"

#include <fmt/format.h>

#include <mutex>

namespace kd::ads {
namespace {
std::mutex& CurrentMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<AdsSdk>& CurrentSdk() {
    static std::shared_ptr<AdsSdk> sdk;
    return sdk;
}
}  // namespace

bool AdsSdk::IsValidAppKey(std::string_view appKey) {
    if (appKey.size() != 9) return false;
    for (char c : appKey) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

bool AdsSdk::IsValidAdUnitId(std::string_view adUnitId) {
    if (adUnitId.size() != 16) return false;
    for (char c : adUnitId) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

std::string AdsSdk::Printable(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (out.size() >= 40) return out + "...";
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up, as in UTF-8 text, pass unchanged thanks to the unsigned cast; a
        // newline becomes \x0a.
        if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out += c;
        }
    }
    return out;
}

std::shared_ptr<AdsSdk> AdsSdk::Current() {
    std::lock_guard lock(CurrentMutex());
    return CurrentSdk();
}

void AdsSdk::SetCurrent(std::shared_ptr<AdsSdk> sdk) {
    std::shared_ptr<AdsSdk> old;
    {
        std::lock_guard lock(CurrentMutex());
        // Only moved out here: destroying an SDK may join its thread, and a callback there that
        // calls Current would wait for this lock.
        old = std::move(CurrentSdk());
        CurrentSdk() = std::move(sdk);
    }
    // The old SDK (and its thread) goes away outside the lock.
}

}  // namespace kd::ads
