/*
 * Turns a finished navigation build into one byte blob and back. The blob starts with a 24-byte
 * prefix (magic, version, 64-bit body size, 64-bit checksum), then the body: settings, grid
 * placement, source hash, layer count, and for each layer its length and bytes. Serialize writes
 * the body first because the prefix needs its size and hash. Deserialize checks the prefix, then
 * reads the same fields in the same order, so the two must change together. Values are stored in
 * the machine's own byte order and type sizes.
 */
#include "platform/nav/NavMeshBakedData.h"

#include <DetourTileCacheBuilder.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace kd {

namespace {

constexpr std::uint32_t kMagic = 0x564e444b;  // "KDNV"
constexpr std::uint32_t kVersion = 1;

// Xors each byte in before multiplying, so the result depends on the order of the bytes as well as
// their values. Changing either constant makes stored blobs fail their checksum.
std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

class Writer {
public:
    std::vector<std::uint8_t> bytes;
    // sizeof(T) decides how many bytes land in the blob, so changing a field's type changes the
    // format. memcpy is used because the write position may not be aligned for T.
    template <typename T>
    void Put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &v, sizeof(T));
    }
    // Writes no length; the caller must put one first. The early return avoids handing memcpy the
    // null pointer an empty vector may have.
    void PutBytes(const std::vector<std::uint8_t>& v) {
        if (v.empty()) return;
        const std::size_t at = bytes.size();
        bytes.resize(at + v.size());
        std::memcpy(bytes.data() + at, v.data(), v.size());
    }
};

class Reader {
public:
    Reader(const std::uint8_t* d, std::size_t n) : data_(d), size_(n) {}
    template <typename T>
    bool Get(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + n could for a
        // huge n. With 10 bytes and pos_ 8, a 4-byte read sees 2 < 4 and fails without moving.
        if (size_ - pos_ < sizeof(T)) return false;
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool GetBytes(std::size_t n, std::vector<std::uint8_t>& v) {
        if (size_ - pos_ < n) return false;
        v.assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return true;
    }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const char* what) {
    if (error) *error = std::string("navigation data: ") + what;
    return false;
}

}  // namespace

std::vector<std::uint8_t> NavMeshBakedData::Serialize() const {
    Writer body;
    // A guess at the size of the fixed fields; a wrong one costs at most a reallocation.
    std::size_t total = 256;
    for (const auto& layer : layers) total += layer.size() + sizeof(std::uint32_t);
    body.bytes.reserve(total);
    body.Put(settings.agentRadius);
    body.Put(settings.agentHeight);
    body.Put(settings.agentClimb);
    body.Put(settings.agentSlope);
    body.Put(settings.cellSize);
    body.Put(settings.cellHeight);
    body.Put(settings.tileSize);
    body.Put(settings.maxSimplificationError);
    body.Put(settings.maxObstacles);
    body.Put(origin);
    body.Put(tilesX);
    body.Put(tilesZ);
    body.Put(boundsMaxY);
    body.Put(sourceHash);
    body.Put(static_cast<std::uint32_t>(layers.size()));
    for (const auto& layer : layers) {
        body.Put(static_cast<std::uint32_t>(layer.size()));
        body.PutBytes(layer);
    }
    Writer out;
    out.bytes.reserve(body.bytes.size() + 32);
    out.Put(kMagic);
    out.Put(kVersion);
    out.Put(static_cast<std::uint64_t>(body.bytes.size()));
    out.Put(Fnv1a(body.bytes.data(), body.bytes.size()));
    out.PutBytes(body.bytes);
    return out.bytes;
}

bool NavMeshBakedData::Deserialize(const std::uint8_t* data, std::size_t size, NavMeshBakedData& out,
                                   std::string* error) {
    // A null pointer with size 0 passes here and fails at the first read below.
    if (!data && size) return Fail(error, "no data");
    Reader head(data, size);
    std::uint32_t magic = 0, version = 0;
    std::uint64_t bodySize = 0, checksum = 0;
    if (!head.Get(magic) || magic != kMagic) return Fail(error, "not a navigation blob");
    if (!head.Get(version) || version != kVersion) return Fail(error, "unsupported version");
    // The size must match exactly: after the 24-byte prefix a 100-byte blob must state 76, so
    // extra bytes fail as well as missing ones.
    if (!head.Get(bodySize) || !head.Get(checksum) || bodySize != head.remaining()) return Fail(error, "truncated");
    const std::uint8_t* body = data + (size - head.remaining());
    if (Fnv1a(body, static_cast<std::size_t>(bodySize)) != checksum) return Fail(error, "checksum mismatch");

    // Filled separately so that a failure further down leaves out as it was.
    NavMeshBakedData d;
    Reader r(body, static_cast<std::size_t>(bodySize));
    std::uint32_t layerCount = 0;
    bool ok = r.Get(d.settings.agentRadius) && r.Get(d.settings.agentHeight) && r.Get(d.settings.agentClimb) &&
              r.Get(d.settings.agentSlope) && r.Get(d.settings.cellSize) && r.Get(d.settings.cellHeight) &&
              r.Get(d.settings.tileSize) && r.Get(d.settings.maxSimplificationError) &&
              r.Get(d.settings.maxObstacles) && r.Get(d.origin) && r.Get(d.tilesX) && r.Get(d.tilesZ) &&
              r.Get(d.boundsMaxY) && r.Get(d.sourceHash) && r.Get(layerCount);
    if (!ok) return Fail(error, "truncated header");
    // The negated comparisons also reject NaN, which a plain <= 0 would let through.
    if (!(d.settings.cellSize > 0) || !(d.settings.cellHeight > 0) || d.settings.tileSize < 16 ||
        d.settings.tileSize > 240 || d.tilesX <= 0 || d.tilesZ <= 0 || d.tilesX > 4096 || d.tilesZ > 4096 ||
        d.settings.maxObstacles < 0)
        return Fail(error, "bad settings");
    // Each layer takes at least its 4-byte length, so 40 bytes left allow at most 10 layers. This
    // bounds the resize before a damaged count can ask for a huge allocation.
    if (layerCount > r.remaining() / sizeof(std::uint32_t)) return Fail(error, "bad layer count");
    d.layers.resize(layerCount);
    for (auto& layer : d.layers) {
        std::uint32_t n = 0;
        if (!r.Get(n) || !r.GetBytes(n, layer)) return Fail(error, "truncated layer");
        if (n < sizeof(dtTileCacheLayerHeader)) return Fail(error, "layer too small");
        dtTileCacheLayerHeader h;
        std::memcpy(&h, layer.data(), sizeof(h));
        if (h.magic != DT_TILECACHE_MAGIC || h.version != DT_TILECACHE_VERSION || h.tx < 0 || h.ty < 0 ||
            h.tx >= d.tilesX || h.ty >= d.tilesZ || h.tlayer < 0 || h.tlayer > 255)
            return Fail(error, "bad layer header");
        // Detour trusts a layer's grid: a zero or inverted size or range makes its region and
        // contour passes divide by zero or read out of bounds, so such a layer is never handed on.
        bool boundsOk = true;
        for (int i = 0; i < 3; ++i)
            boundsOk = boundsOk && std::isfinite(h.bmin[i]) && std::isfinite(h.bmax[i]) && h.bmin[i] <= h.bmax[i];
        // maxx and maxy are indices of cells, so a width of 48 allows 47 at most; minx and miny
        // are then bounded through them.
        if (h.width == 0 || h.height == 0 || h.minx > h.maxx || h.maxx >= h.width || h.miny > h.maxy ||
            h.maxy >= h.height || h.hmin > h.hmax || !boundsOk)
            return Fail(error, "bad layer grid");
    }
    // Bytes past the last layer mean a blob of another shape, not ours.
    if (r.remaining() != 0) return Fail(error, "data after the last layer");
    out = std::move(d);
    return true;
}

}  // namespace kd
