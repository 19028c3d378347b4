/*
 * Holds the built-in primitives to their shape rules and MeshData to its own checks. The
 * parameterised test builds each listed shape, has Validate pass it first so that the indices can
 * be followed, then measures the bounds and goes through winding and normals triangle by triangle.
 * The other tests pin the facing of the flat shapes, the text Validate returns for damaged data,
 * and the normals RecalculateNormals derives from index order.
 */
#include <gtest/gtest.h>

#include "platform/render/Primitives.h"

using namespace kd;

namespace {

struct PrimitiveCase {
    PrimitiveType type;
    Vector3 size;
    bool closed;  // a solid whose faces all point away from its centre
};

class PrimitiveShape : public ::testing::TestWithParam<PrimitiveCase> {};

}  // namespace

TEST_P(PrimitiveShape, IsValidSizedAndWoundClockwiseFromOutside) {
    const PrimitiveCase& c = GetParam();
    MeshData m = Primitives::Create(c.type);
    ASSERT_EQ(m.Validate(), "");
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_GT(m.triangleCount(), 0u);

    Bounds b = m.CalculateBounds();
    EXPECT_NEAR(b.size().x, c.size.x, 1e-3f);
    EXPECT_NEAR(b.size().y, c.size.y, 1e-3f);
    EXPECT_NEAR(b.size().z, c.size.z, 1e-3f);
    EXPECT_NEAR(b.center.magnitude(), 0.0f, 1e-3f);

    // Validate has passed by now, so the indices come in whole threes and stay inside positions.
    // The cross product points where the vertex order says the face looks, and its length is twice
    // the triangle's area, so a length near zero means a collapsed triangle.
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        Vector3 a = m.positions[m.indices[t]], bb = m.positions[m.indices[t + 1]], cc = m.positions[m.indices[t + 2]];
        Vector3 face = Vector3::Cross(bb - a, cc - a);
        ASSERT_GT(face.magnitude(), 1e-8f) << "degenerate triangle " << t / 3;
        Vector3 vn = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
        ASSERT_GT(Vector3::Dot(face, vn), 0.0f) << "triangle " << t / 3 << " faces away from its normals";
        // In a convex solid centred on the origin, a face's centroid also gives the outward
        // direction, so a positive dot product means the face looks out. A flat shape lies in a
        // plane through the origin, where the product is zero and this strict check would fail.
        if (c.closed) {
            Vector3 centre = (a + bb + cc) / 3.0f;
            ASSERT_GT(Vector3::Dot(face, centre), 0.0f) << "triangle " << t / 3 << " faces inwards";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PrimitiveShape,
                         ::testing::Values(PrimitiveCase{PrimitiveType::Box, {1, 1, 1}, true},
                                           PrimitiveCase{PrimitiveType::Sphere, {1, 1, 1}, true},
                                           PrimitiveCase{PrimitiveType::Cylinder, {1, 2, 1}, true},
                                           PrimitiveCase{PrimitiveType::Capsule, {1, 2, 1}, true},
                                           PrimitiveCase{PrimitiveType::Plane, {10, 0, 10}, false},
                                           PrimitiveCase{PrimitiveType::Quad, {1, 1, 0}, false}),
                         [](const auto& info) { return std::string(Primitives::Name(info.param.type)); });

TEST(Primitives, PlaneFacesUpAndQuadFacesTheCamera) {
    MeshData plane = Primitives::Plane();
    for (const Vector3& n : plane.normals) EXPECT_EQ(n, Vector3::up());
    MeshData quad = Primitives::Quad();
    for (const Vector3& n : quad.normals) EXPECT_EQ(n, Vector3::back());
}

TEST(MeshData, ValidateNamesTheFault) {
    MeshData good = Primitives::Quad();
    struct Case {
        const char* what;
        std::function<void(MeshData&)> damage;
        const char* expect;
    } cases[] = {
        {"no vertices", [](MeshData& m) { m.positions.clear(); }, "no vertices"},
        {"short normals", [](MeshData& m) { m.normals.pop_back(); }, "normals"},
        {"short colours", [](MeshData& m) { m.colors.assign(1, Color::red()); }, "colours"},
        {"short uvs", [](MeshData& m) { m.uvs.pop_back(); }, "uvs"},
        {"ragged indices", [](MeshData& m) { m.indices.pop_back(); }, "multiple of 3"},
        {"index out of range", [](MeshData& m) { m.indices[4] = 99; }, "out of range"},
        {"NaN position", [](MeshData& m) { m.positions[0].x = std::nanf(""); }, "non-finite"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one kind of damage can't mask the next.
        MeshData m = good;
        c.damage(m);
        std::string why = m.Validate();
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
    }
}

TEST(MeshData, RecalculatedNormalsFollowTheWinding) {
    MeshData m;
    m.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};  // clockwise seen from above
    m.indices = {0, 1, 2};
    // (0,0,1) x (1,0,0) is (0,1,0), so this order yields up; swapping the last two indices negates
    // the product and yields down.
    m.RecalculateNormals();
    for (const Vector3& n : m.normals) EXPECT_EQ(n, Vector3::up());
    m.indices = {0, 2, 1};
    m.RecalculateNormals();
    for (const Vector3& n : m.normals) EXPECT_EQ(n, Vector3::down());
}
