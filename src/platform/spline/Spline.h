#pragma once
// Closed splines for tracks (the metro's trains run on these). A Catmull-Rom curve through the control
// points, closed back to the first one, evaluated by a normalised position t along its arc length: t = 0.25
// is a quarter of the way round by distance, whatever the spacing of the points. t outside [0, 1) wraps.
#include <vector>

#include "platform/base/Math.h"

namespace kd {

enum class CatmullRomKind {
    Uniform,      // knots evenly spaced: the classic curve
    Centripetal,  // knots spaced by the square root of the distance: no cusps or loops on uneven spacing
};

class Spline {
public:
    Spline() = default;
    // See SetControlPoints.
    explicit Spline(std::vector<Vector3> points, std::vector<Vector3> upVectors = {},
                    CatmullRomKind kind = CatmullRomKind::Centripetal);

    // Rebuilds the curve and its arc-length table. upVectors is either empty (world up everywhere) or one per
    // point. Points that are not finite are dropped; a point equal to the one before it (and a last point equal
    // to the first, as some tools write closed loops) is dropped with its up vector. An up vector that is zero
    // or not finite reads as world up; a list of the wrong size is ignored. Each case logs a warning.
    void SetControlPoints(std::vector<Vector3> points, std::vector<Vector3> upVectors = {},
                          CatmullRomKind kind = CatmullRomKind::Centripetal);

    // The control points and up vectors kept after clean-up.
    const std::vector<Vector3>& controlPoints() const { return points_; }
    const std::vector<Vector3>& upVectors() const { return ups_; }
    CatmullRomKind kind() const { return kind_; }
    // At least two distinct points: the curve has a length.
    bool IsValid() const { return length_ > 0.0f; }

    // Total length in metres (0 for fewer than two distinct points).
    float GetLength() const { return length_; }

    Vector3 EvaluatePosition(float t) const;
    // Unit direction of travel (increasing t). Where the curve has no direction (a turn-back point) it is the
    // way to the position a little further on (else from the one a little before); with no curve, world forward.
    Vector3 EvaluateTangent(float t) const;
    // Unit, perpendicular to the tangent: the control points' up vectors blended along each stretch by distance
    // (world up when none were given), with the part along the tangent removed. Where that leaves nothing (the
    // track runs along that up there), world up and then world forward are used the same way.
    Vector3 EvaluateUpVector(float t) const;
    // All three from one evaluation.
    void Evaluate(float t, Vector3& position, Vector3& tangent, Vector3& up) const;

    // The t in [0, 1) of the point of the curve nearest to point (0 for an invalid spline).
    float GetNearestT(Vector3 point) const;

    // Wraps any t into [0, 1); non-finite values read as 0.
    static float WrapT(float t);

private:
    struct Segment {
        Vector3 a, b, c, d;  // p(u) = ((a u + b) u + c) u + d, u in [0, 1]
        Vector3 Position(float u) const { return ((a * u + b) * u + c) * u + d; }
        Vector3 Derivative(float u) const { return (a * (3.0f * u) + b * 2.0f) * u + c; }
    };
    static constexpr int kSteps = 64;  // arc-length table entries per segment

    void Build();
    float SpeedIntegral(const Segment& s, float u0, float u1) const;
    // Segment index and its parameter u at a distance along the curve (already in [0, length)).
    void Locate(float distance, int& segment, float& u) const;
    Vector3 TangentAt(int segment, float u, float distance) const;
    Vector3 UpAt(int segment, float u, Vector3 tangent) const;
    float DistanceAt(int segment, float u) const;

    std::vector<Vector3> points_;
    std::vector<Vector3> ups_;
    CatmullRomKind kind_ = CatmullRomKind::Centripetal;
    std::vector<Segment> segments_;
    std::vector<float> table_;             // distance at each table entry; segments_.size() * kSteps + 1 values
    std::vector<Vector3> tablePositions_;  // position at each table entry (for nearest-point searches)
    float length_ = 0.0f;
};

}  // namespace kd
