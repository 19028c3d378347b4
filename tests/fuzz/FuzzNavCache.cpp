// The navigation-mesh cache file over any bytes, as the city's start reads it: what the reader
// accepts becomes the navigation world. The checksum is what keeps a damaged file away from the
// navigation library (which trusts the tile data it is given), so every input is also read with
// its checksum made right, to reach the reader's checks behind it; those copies are read only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/nav/NavMeshBakedData.h"
#include "platform/nav/NavMeshWorld.h"

using namespace kd;

namespace {
std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetMinimumLevel(LogLevel::Error);
        return true;
    }();
    (void)quiet;
    NavMeshBakedData baked;
    std::string why;
    std::vector<std::uint8_t> bytes(data, data + size);
    constexpr std::size_t kHead = 4 + 4 + 8 + 8;  // magic, version, body size, checksum
    if (bytes.size() >= kHead) {
        std::uint64_t sum = Fnv1a(bytes.data() + kHead, bytes.size() - kHead);
        std::memcpy(bytes.data() + 16, &sum, sizeof sum);
        NavMeshBakedData fixed;
        if (NavMeshBakedData::Deserialize(bytes.data(), bytes.size(), fixed, &why)) {
            // What it accepted serialises back to the same bytes.
            if (fixed.Serialize() != bytes) __builtin_trap();
        } else if (why.empty()) {
            __builtin_trap();
        }
    }
    if (!NavMeshBakedData::Deserialize(data, size, baked, &why)) return 0;
    auto world = NavMeshWorld::Create(baked, &why);
    if (!world) return 0;
    NavMeshHit hit;
    Vector3 centre = baked.origin + Vector3(baked.tileWorldSize() * static_cast<float>(baked.tilesX) * 0.5f, 0,
                                            baked.tileWorldSize() * static_cast<float>(baked.tilesZ) * 0.5f);
    world->SamplePosition(centre, hit, 50.0f, -1);
    return 0;
}
