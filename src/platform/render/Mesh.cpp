/*
 * Wraps MeshData with an identity, a version and bounds, so that a GPU copy can be matched to its
 * mesh and refreshed. Writes go through setters that check the input, change data_ and then call
 * Changed, which raises the version and ends the mesh's status as a primitive. Ids come from a
 * shared GpuIds object, to which the destructor reports each id for TakeDestroyedIds to hand out.
 * Bounds are refreshed only by some writes.
 */
#include "platform/render/Mesh.h"

#include "platform/base/Log.h"

#include "platform/render/GpuIds.h"

namespace kd {
namespace {
// Outlives every static mesh (the primitive cache is torn down at exit).
GpuIds& Ids() {
    // Allocated and never deleted, so mesh destructors that run during static teardown can still
    // report their ids.
    static auto* ids = new GpuIds();
    return *ids;
}
}  // namespace

Mesh::Mesh() : name("Mesh"), id_(Ids().Next()) {}

Mesh::Mesh(MeshData data, std::string n) : name(std::move(n)), data_(std::move(data)), id_(Ids().Next()) {
    std::string why = data_.Validate();
    // Data without vertices also fails validation, but is accepted without a log line, since an
    // empty mesh is a normal starting point.
    if (!why.empty() && !data_.positions.empty()) {
        Log::Error("mesh {}: {}; left empty", name, why);
        data_ = {};
    }
    RecalculateBounds();
}

// A copy needs its own id for its own GPU data. It keeps the primitive mark because its contents
// are still the same, and its version starts again at 1.
Mesh::Mesh(const Mesh& o)
    : name(o.name), data_(o.data_), bounds_(o.bounds_), id_(Ids().Next()), primitive_(o.primitive_) {}

Mesh::~Mesh() { Ids().Destroyed(id_); }

std::vector<uint64_t> Mesh::TakeDestroyedIds() { return Ids().TakeDestroyed(); }

std::shared_ptr<Mesh> Mesh::Create(MeshData data, std::string n) {
    return std::make_shared<Mesh>(std::move(data), std::move(n));
}

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
    static std::shared_ptr<Mesh> cache[kPrimitiveTypeCount];
    int t = static_cast<int>(type);
    // An out-of-range type falls back to the first primitive.
    if (t < 0 || t >= kPrimitiveTypeCount) t = 0;
    // A shared primitive that someone changed is replaced by a fresh one for later users.
    if (!cache[t] || !cache[t]->primitive_) {
        cache[t] = std::make_shared<Mesh>(Primitives::Create(static_cast<PrimitiveType>(t)),
                                          Primitives::Name(static_cast<PrimitiveType>(t)));
        // Set after construction, and it doubles as the cache's validity mark: the first write to
        // the mesh resets it, and the next request builds a new one. Earlier holders keep the
        // changed mesh.
        cache[t]->primitive_ = static_cast<PrimitiveType>(t);
    }
    return cache[t];
}

std::vector<int> Mesh::triangles() const { return {data_.indices.begin(), data_.indices.end()}; }

void Mesh::Changed() {
    ++version_;
    primitive_.reset();
}

// On success v holds the old vertices. Bounds and normals are not recomputed, so a caller that
// moves vertices far must call RecalculateBounds itself.
bool Mesh::SwapVertices(std::vector<Vector3>& v) {
    if (v.size() != data_.positions.size()) return false;
    data_.positions.swap(v);
    Changed();
    return true;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
    data_.positions = std::move(v);
    const size_t n = data_.positions.size();
    if (data_.normals.size() != n) data_.normals.clear();
    if (data_.colors.size() != n) data_.colors.clear();
    if (data_.uvs.size() != n) data_.uvs.clear();
    // One index past the end drops the whole triangle list. Going from 8 to 4 vertices, an index
    // of 4 clears it, while a list using only 0 to 3 survives.
    for (uint32_t i : data_.indices)
        if (i >= n) {
            data_.indices.clear();
            break;
        }
    RecalculateBounds();
    Changed();
}

bool Mesh::SetNormals(std::vector<Vector3> n) {
    // An empty array is accepted and removes the normals; otherwise there must be one per vertex.
    if (!n.empty() && n.size() != data_.positions.size()) {
        Log::Error("mesh {}: {} normals for {} vertices refused", name, n.size(), data_.positions.size());
        return false;
    }
    data_.normals = std::move(n);
    Changed();
    return true;
}

bool Mesh::SetColors(std::vector<Color> c) {
    if (!c.empty() && c.size() != data_.positions.size()) {
        Log::Error("mesh {}: {} colours for {} vertices refused", name, c.size(), data_.positions.size());
        return false;
    }
    data_.colors = std::move(c);
    Changed();
    return true;
}

bool Mesh::SetUVs(std::vector<Vector2> uv) {
    if (!uv.empty() && uv.size() != data_.positions.size()) {
        Log::Error("mesh {}: {} uvs for {} vertices refused", name, uv.size(), data_.positions.size());
        return false;
    }
    data_.uvs = std::move(uv);
    Changed();
    return true;
}

bool Mesh::SetTriangles(const std::vector<int>& t) {
    if (t.size() % 3 != 0) {
        Log::Error("mesh {}: triangle list of {} indices refused (not a multiple of 3)", name, t.size());
        return false;
    }
    // Every index is checked before anything is assigned, so a refused list leaves the old
    // triangles whole. Vertices therefore have to be set before the triangles that use them.
    for (int i : t)
        if (i < 0 || static_cast<size_t>(i) >= data_.positions.size()) {
            Log::Error("mesh {}: triangle index {} refused ({} vertices)", name, i, data_.positions.size());
            return false;
        }
    data_.indices.assign(t.begin(), t.end());
    Changed();
    return true;
}

// The name and id survive, so the mesh is still the same object to whoever tracks it by id.
void Mesh::Clear() {
    data_ = {};
    bounds_ = {};
    Changed();
}

void Mesh::RecalculateNormals() {
    data_.RecalculateNormals();
    Changed();
}

void Mesh::RecalculateBounds() { bounds_ = data_.CalculateBounds(); }

}  // namespace kd
