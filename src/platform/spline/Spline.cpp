/*
 * Runs a closed Catmull-Rom curve through control points and answers queries by t, a fraction of
 * the arc length, so equal steps in t cover equal distances. Setting the points filters them and
 * rebuilds one cubic per point plus a table of running arc lengths. A query wraps t, scales it to
 * a distance and has Locate turn that into a segment and a local u, from which position, tangent
 * and up follow in that order. The nearest-point search goes the other way, from a position to t.
 * Queries only read what the last build left, and give fixed answers while the curve is not valid.
 */
#include "platform/spline/Spline.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"

namespace kd {

namespace {
bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Points closer than this count as one (a tenth of a millimetre).
constexpr float kSamePoint = 1e-4f;

// The part of v across the unit direction t, normalised; zero when v lies along t.
Vector3 Across(Vector3 v, Vector3 t) {
    Vector3 p = v - t * Vector3::Dot(v, t);
    // Below a length of 1e-4 the direction would be mostly rounding error. The result is thus
    // either a unit vector or exactly zero, which UpAcross relies on.
    return p.sqrMagnitude() > 1e-8f ? p.normalized() : Vector3::zero();
}

// Tries the preferred up, then world up, then forward. The last two are at right angles, so no
// tangent can lie along both and one of them has to work.
Vector3 UpAcross(Vector3 preferred, Vector3 tangent) {
    for (Vector3 c : {preferred, Vector3::up(), Vector3::forward()}) {
        Vector3 up = Across(c, tangent);
        if (up.sqrMagnitude() > 0.5f) return up;
    }
    return Vector3::up();  // not reached for a unit tangent
}
}  // namespace

Spline::Spline(std::vector<Vector3> points, std::vector<Vector3> upVectors, CatmullRomKind kind) {
    SetControlPoints(std::move(points), std::move(upVectors), kind);
}

// Replaces the whole curve. Unusable points are dropped with a warning instead of failing the
// call, and the rest is built.
void Spline::SetControlPoints(std::vector<Vector3> points, std::vector<Vector3> upVectors, CatmullRomKind kind) {
    kind_ = kind;
    bool withUps = !upVectors.empty();
    // With differing counts there is no telling which up belongs to which point, so all of them
    // are ignored and the points are still used.
    if (withUps && upVectors.size() != points.size()) {
        Log::Warning("Spline: {} up vectors for {} control points; using world up", upVectors.size(), points.size());
        withUps = false;
    }
    points_.clear();
    ups_.clear();
    int notFinite = 0, duplicates = 0, badUps = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        Vector3 p = points[i];
        // A single such value would spread through the running total into every later table entry.
        if (!IsFinite(p)) {
            ++notFinite;
            continue;
        }
        // Measured against the last point kept, so a run of repeats shrinks to one. Two equal
        // neighbours would give a zero knot spacing in Build, which divides by it in the
        // centripetal case.
        if (!points_.empty() && Vector3::Distance(points_.back(), p) < kSamePoint) {
            ++duplicates;
            continue;
        }
        points_.push_back(p);
        if (withUps) {
            Vector3 u = upVectors[i];
            if (!IsFinite(u) || u.sqrMagnitude() < 1e-12f) {
                ++badUps;
                u = Vector3::up();
            }
            // Added only along with a kept point, so ups_ and points_ share their indices.
            ups_.push_back(u.normalized());
        }
    }
    // A loop written with its first point repeated at the end.
    while (points_.size() > 1 && Vector3::Distance(points_.back(), points_.front()) < kSamePoint) {
        // Build joins the last point to the first by itself, so the repeat would add a segment of
        // no length.
        points_.pop_back();
        if (withUps) ups_.pop_back();
        ++duplicates;
    }
    if (notFinite) Log::Warning("Spline: dropped {} control points that are not finite", notFinite);
    if (duplicates) Log::Warning("Spline: dropped {} repeated control points", duplicates);
    if (badUps) Log::Warning("Spline: {} up vectors were zero or not finite; using world up there", badUps);
    Build();
}

void Spline::Build() {
    segments_.clear();
    table_.clear();
    tablePositions_.clear();
    length_ = 0.0f;
    const size_t n = points_.size();
    if (n < 2) return;

    // The spacing is the distance to the power alpha. For points 4 apart, 0.5 gives 2, while 0
    // gives 1 whatever the distance, which is the uniform curve.
    const float alpha = kind_ == CatmullRomKind::Centripetal ? 0.5f : 0.0f;
    auto knot = [alpha](Vector3 a, Vector3 b) { return std::pow(Vector3::Distance(a, b), alpha); };
    segments_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Indices wrap round the loop: with 4 points, segment 3 uses points 2, 3, 0 and 1. Two
        // points give a way there and back.
        Vector3 p0 = points_[(i + n - 1) % n], p1 = points_[i], p2 = points_[(i + 1) % n], p3 = points_[(i + 2) % n];
        float d01 = knot(p0, p1), d12 = knot(p1, p2), d23 = knot(p2, p3);
        // Catmull-Rom in Hermite form: end tangents from the knot spacing, scaled to this segment's span.
        Vector3 m1 = ((p1 - p0) / d01 - (p2 - p0) / (d01 + d12) + (p2 - p1) / d12) * d12;
        // Apart from the scale by d12, this is the m1 of the next segment, so the direction
        // carries on across the joint. With uniform spacing it comes to (p3 - p1) / 2.
        Vector3 m2 = ((p2 - p1) / d12 - (p3 - p1) / (d12 + d23) + (p3 - p2) / d23) * d12;
        Segment s;
        s.d = p1;
        s.c = m1;
        // Taken as a cubic in u with d as the constant term, these give p1 and slope m1 at 0, and
        // p2 and slope m2 at 1.
        s.b = (p2 - p1) * 3.0f - m1 * 2.0f - m2;
        s.a = (p1 - p2) * 2.0f + m1 + m2;
        segments_.push_back(s);
    }

    // One entry for the start of each step and one for the end of the loop. table_[k] is the
    // distance at which tablePositions_[k] lies.
    table_.reserve(n * kSteps + 1);
    tablePositions_.reserve(n * kSteps + 1);
    float total = 0.0f;
    table_.push_back(0.0f);
    for (const Segment& s : segments_) {
        for (int k = 0; k < kSteps; ++k) {
            float u0 = float(k) / kSteps, u1 = float(k + 1) / kSteps;
            tablePositions_.push_back(s.Position(u0));
            total += SpeedIntegral(s, u0, u1);
            table_.push_back(total);
        }
    }
    tablePositions_.push_back(points_[0]);
    length_ = total > 1e-6f ? total : 0.0f;
}

float Spline::SpeedIntegral(const Segment& s, float u0, float u1) const {
    // Three-point Gauss-Legendre over [u0, u1].
    constexpr float kNode = 0.774596669f;  // sqrt(3/5)
    float mid = 0.5f * (u0 + u1), half = 0.5f * (u1 - u0);
    // The weights add up to 2, so a constant speed of 3 over [0, 0.5] gives 3 * 2 * 0.25 = 1.5.
    float sum = (5.0f / 9.0f) * s.Derivative(mid - half * kNode).magnitude() +
                (8.0f / 9.0f) * s.Derivative(mid).magnitude() +
                (5.0f / 9.0f) * s.Derivative(mid + half * kNode).magnitude();
    return sum * half;
}

// Turns a distance along the curve into a segment and its local u. It needs a built table; a
// distance outside it ends up at the nearer end.
void Spline::Locate(float distance, int& segment, float& u) const {
    const int entries = static_cast<int>(segments_.size()) * kSteps;
    // Finds the last entry that starts at or before the distance: in 0, 1, 3, 6 a distance of 3
    // gives entry 2. The full length would give the closing entry, which has no step after it,
    // hence the clamp.
    int k = static_cast<int>(std::upper_bound(table_.begin(), table_.end(), distance) - table_.begin()) - 1;
    k = std::clamp(k, 0, entries - 1);
    segment = k / kSteps;
    const Segment& s = segments_[segment];
    float u0 = float(k % kSteps) / kSteps, u1 = u0 + 1.0f / kSteps;
    float span = table_[k + 1] - table_[k];
    float ds = Mathf::Clamp(distance - table_[k], 0.0f, span);
    // First guess, as if the speed were constant within the step.
    u = span > 0.0f ? u0 + (ds / span) / kSteps : u0;
    // Newton steps on the arc length within the entry.
    for (int it = 0; it < 2; ++it) {
        float speed = s.Derivative(u).magnitude();
        if (speed < 1e-6f) break;
        // The arc length grows at the rate of the speed, so the error divided by the speed is the
        // correction. The clamp keeps a slow spot from throwing u out of its step, and nearly no
        // speed ends the loop before the division.
        u = Mathf::Clamp(u - (SpeedIntegral(s, u0, u) - ds) / speed, u0, u1);
    }
}

// The reverse of Locate. At u = 1 the clamp picks the last step and integrates all of it, which
// gives the end of the segment.
float Spline::DistanceAt(int segment, float u) const {
    int k = std::clamp(static_cast<int>(u * kSteps), 0, kSteps - 1);
    float u0 = float(k) / kSteps;
    return table_[segment * kSteps + k] + SpeedIntegral(segments_[segment], u0, u);
}

Vector3 Spline::TangentAt(int segment, float u, float distance) const {
    Vector3 d = segments_[segment].Derivative(u);
    if (d.sqrMagnitude() > 1e-12f) return d.normalized();
    // A turn-back point: the way to the position a little further on, else the way from one a little before.
    float eps = Mathf::Max(length_ * 1e-4f, 1e-4f);
    Vector3 here = segments_[segment].Position(u);
    for (float step : {eps, -eps}) {
        int other;
        float uo;
        Locate(Mathf::Repeat(distance + step, length_), other, uo);
        // The backward step gives a chord that points back along the curve; the sign turns it
        // forward again.
        Vector3 chord = (segments_[other].Position(uo) - here) * Mathf::Sign(step);
        if (chord.sqrMagnitude() > 1e-12f) return chord.normalized();
    }
    return Vector3::forward();
}

// Blends the up vectors at both ends of the segment by the share of its arc length covered, not by
// u. For a segment from 10 to 14, a distance of 11 gives a weight of 0.25. The last segment blends
// towards the first up.
Vector3 Spline::UpAt(int segment, float u, Vector3 tangent) const {
    if (ups_.empty()) return UpAcross(Vector3::up(), tangent);
    const int next = (segment + 1) % static_cast<int>(ups_.size());
    float start = table_[segment * kSteps], span = table_[(segment + 1) * kSteps] - start;
    float w = span > 0.0f ? Mathf::Clamp01((DistanceAt(segment, u) - start) / span) : 0.0f;
    // The blend is generally not at right angles to the tangent, so it is squared up again.
    return UpAcross(Vector3::Slerp(ups_[segment], ups_[next], w), tangent);
}

float Spline::WrapT(float t) {
    if (!std::isfinite(t)) return 0.0f;
    float r = t - std::floor(t);
    // t minus its floor can round to 1: for -1e-9 the floor is -1 and the float sum is 1.0. Both
    // that and a t of exactly 1 give 0, the same point on the loop, and -0.25 gives 0.75.
    return r >= 1.0f || r < 0.0f ? 0.0f : r;
}

void Spline::Evaluate(float t, Vector3& position, Vector3& tangent, Vector3& up) const {
    if (!IsValid()) {
        position = points_.empty() ? Vector3::zero() : points_[0];
        tangent = Vector3::forward();
        up = UpAcross(ups_.empty() ? Vector3::up() : ups_[0], tangent);
        return;
    }
    float distance = WrapT(t) * length_;
    int segment;
    float u;
    Locate(distance, segment, u);
    position = segments_[segment].Position(u);
    tangent = TangentAt(segment, u, distance);
    up = UpAt(segment, u, tangent);
}

Vector3 Spline::EvaluatePosition(float t) const {
    if (!IsValid()) return points_.empty() ? Vector3::zero() : points_[0];
    int segment;
    float u;
    Locate(WrapT(t) * length_, segment, u);
    return segments_[segment].Position(u);
}

Vector3 Spline::EvaluateTangent(float t) const {
    if (!IsValid()) return Vector3::forward();
    float distance = WrapT(t) * length_;
    int segment;
    float u;
    Locate(distance, segment, u);
    return TangentAt(segment, u, distance);
}

Vector3 Spline::EvaluateUpVector(float t) const {
    Vector3 p, tangent, up;
    // The up vector is built across the tangent, so the full evaluation is needed.
    Evaluate(t, p, tangent, up);
    return up;
}

// Compares the point with every table position, then refines around the best one. On a tie the
// earlier entry wins.
float Spline::GetNearestT(Vector3 point) const {
    if (!IsValid() || !IsFinite(point)) return 0.0f;
    const int entries = static_cast<int>(segments_.size()) * kSteps;
    int best = 0;
    float bestSq = Mathf::Infinity;
    for (int k = 0; k < entries; ++k) {
        float sq = (tablePositions_[k] - point).sqrMagnitude();
        if (sq < bestSq) {
            bestSq = sq;
            best = k;
        }
    }
    // Refine between the neighbouring entries by golden-section search on the distance along the curve.
    float lo = best > 0 ? table_[best - 1] : table_[entries - 1] - length_;
    float hi = table_[best + 1];
    // For best = 0 the range starts before the seam: with a length of 100 and a last step starting
    // at 98, lo is -2. The wrap here turns that into 98.
    auto sqDistance = [&](float s) {
        int segment;
        float u;
        Locate(Mathf::Repeat(s, length_), segment, u);
        return (segments_[segment].Position(u) - point).sqrMagnitude();
    };
    constexpr float kInvPhi = 0.618033989f;
    float a = hi - (hi - lo) * kInvPhi, b = lo + (hi - lo) * kInvPhi;
    float fa = sqDistance(a), fb = sqDistance(b);
    for (int it = 0; it < 40 && hi - lo > 1e-5f; ++it) {
        // The smaller probe shows which end to drop. By the golden ratio the remaining probe sits
        // where the next round needs it, so each round costs one new evaluation: from 0 to 1 the
        // probes are 0.382 and 0.618, and after hi = 0.618 the new b is 0.382.
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - (hi - lo) * kInvPhi;
            fa = sqDistance(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + (hi - lo) * kInvPhi;
            fb = sqDistance(b);
        }
    }
    // The middle may lie before the seam, and wrapping brings it back: -1 on a length of 100 gives
    // 0.99.
    return WrapT(0.5f * (lo + hi) / length_);
}

}  // namespace kd
