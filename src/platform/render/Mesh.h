#pragma once
// A triangle mesh that game code can read and write. Built-in primitives are shared instances;
// MeshFilter::mesh() gives an object its own copy before it changes one. Invalid writes (a
// triangle index past the vertices, arrays of the wrong length) are refused with a log line
// and the mesh keeps its previous data.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/MeshData.h"
#include "platform/render/Primitives.h"

namespace kd {

class Mesh {
public:
    Mesh();
    explicit Mesh(MeshData data, std::string name = "Mesh");
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    static std::shared_ptr<Mesh> Create(MeshData data, std::string name = "Mesh");
    // The shared built-in mesh of a primitive.
    static std::shared_ptr<Mesh> Primitive(PrimitiveType type);

    std::string name;

    const std::vector<Vector3>& vertices() const { return data_.positions; }
    const std::vector<Vector3>& normals() const { return data_.normals; }
    const std::vector<Color>& colors() const { return data_.colors; }
    const std::vector<Vector2>& uv() const { return data_.uvs; }
    std::vector<int> triangles() const;
    int vertexCount() const { return static_cast<int>(data_.positions.size()); }

    // Setting vertices drops normals, colours and uvs that no longer match, and triangles that
    // point past the new vertices.
    void SetVertices(std::vector<Vector3> v);
    // Exchanges the vertex array with v when both hold as many vertices (everything else kept),
    // so a caller that edits vertices every frame reuses two buffers; false (nothing changed)
    // when the counts differ.
    bool SwapVertices(std::vector<Vector3>& v);
    bool SetNormals(std::vector<Vector3> n);
    bool SetColors(std::vector<Color> c);
    bool SetUVs(std::vector<Vector2> uv);
    bool SetTriangles(const std::vector<int>& t);
    void Clear();
    void RecalculateNormals();
    void RecalculateBounds();
    Bounds bounds() const { return bounds_; }

    const MeshData& data() const { return data_; }
    uint64_t id() const { return id_; }
    // Bumped by every write; backends re-upload when it moves.
    uint64_t version() const { return version_; }
    // The primitive this mesh still is (unchanged since it was made), if any.
    std::optional<PrimitiveType> primitive() const { return primitive_; }

    // Ids of meshes destroyed since the last call (backends free their GPU copies).
    static std::vector<uint64_t> TakeDestroyedIds();

private:
    void Changed();
    MeshData data_;
    Bounds bounds_;
    uint64_t id_;
    uint64_t version_ = 1;
    std::optional<PrimitiveType> primitive_;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace kd
