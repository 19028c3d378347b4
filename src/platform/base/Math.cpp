/*
 * Implements the curved or longer parts of the engine's 3D math: damped motion, rotations held as
 * quaternions, 4x4 transforms and projections, and ray tests against boxes and planes. Rotations
 * can be built from angles, an axis, directions or matrix columns, and the basis conversion is
 * shared by LookRotation and Matrix4x4::rotation. Quaternion builders and blends finish with a
 * normalize or produce unit values directly, because Angle, SlerpUnclamped and the vector rotation
 * read the parts as half-angle sines and cosines. Near-zero lengths are caught before dividing,
 * usually by returning identity or a straight blend. There is no shared state; SmoothDamp carries
 * its velocity through the caller's reference.
 */
#include "platform/base/Math.h"

namespace kd {

// Runs the 3D version with z held at 0, so both overloads share one formula. The velocity is
// copied in and back out because the caller must pass the same variable on the next step.
Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float maxSpeed,
                            float deltaTime) {
    Vector3 v{velocity.x, velocity.y, 0};
    Vector3 r =
        Vector3::SmoothDamp({current.x, current.y, 0}, {target.x, target.y, 0}, v, smoothTime, maxSpeed, deltaTime);
    velocity = {v.x, v.y};
    return {r.x, r.y};
}

// A critically damped spring moves current towards target, with velocity as the state carried
// between calls. Passing a fresh velocity each frame would lose the smooth start and stop.
Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float maxSpeed,
                            float deltaTime) {
    // The floor keeps the division below finite when smoothTime is zero or negative.
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Rational approximation of e^-x that stays bounded for large steps. With smoothTime 0.5 and
    // deltaTime 0.25, omega is 4, x is 1 and exp is 1 / 2.715 = 0.368, close to e^-1.
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTo = target;
    // Speed is limited by capping the distance the spring sees: maxSpeed 2 with smoothTime 0.5
    // allows a change of at most 1.
    float maxChange = maxSpeed * smoothTime;
    float sq = change.sqrMagnitude();
    if (sq > maxChange * maxChange) change = change / std::sqrt(sq) * maxChange;
    // From here target is the end point of the capped change, so the spring pulls no harder than
    // allowed. The real goal stays in originalTo for the overshoot test.
    target = current - change;
    Vector3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * exp;
    Vector3 output = target + (change + temp) * exp;
    // Never overshoot the target.
    if (Dot(originalTo - current, output - originalTo) > 0.0f) {
        // The step has passed the real target, so it lands exactly there. The difference on the
        // next line is then zero, which stops the motion instead of letting it swing back.
        output = originalTo;
        velocity = deltaTime > 0.0f ? (output - originalTo) / deltaTime : Vector3{};
    }
    return output;
}

// Direction and length are blended separately: the direction turns at constant angular speed while
// the length changes linearly. A vector of almost no length has no direction, so that case falls
// back to a straight blend.
Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
    t = Mathf::Clamp01(t);
    float ma = a.magnitude(), mb = b.magnitude();
    if (ma < 1e-6f || mb < 1e-6f) return LerpUnclamped(a, b, t);
    Vector3 na = a / ma, nb = b / mb;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    float dot = Mathf::Clamp(Dot(na, nb), -1.0f, 1.0f);
    float theta = std::acos(dot) * t;
    // The part of nb at right angles to na. Its length is the sine of the angle between them, so
    // it vanishes for both equal and opposite directions, and the sign of dot tells the two apart.
    Vector3 rel = (nb - na * dot);
    if (rel.sqrMagnitude() < 1e-12f) {
        if (dot > 0) return LerpUnclamped(a, b, t);
        // Opposite: rotate about any perpendicular axis.
        Vector3 axis = Cross(na, Mathf::Abs(na.x) < 0.9f ? Vector3::right() : Vector3::up()).normalized();
        return Quaternion::AngleAxis(180.0f * t, axis) * na * Mathf::LerpUnclamped(ma, mb, t);
    }
    // na and rel now form a perpendicular unit pair in the plane of the turn, so cosine and sine
    // of theta trace the arc from na towards nb.
    rel = rel.normalized();
    Vector3 dir = na * std::cos(theta) + rel * std::sin(theta);
    return dir * Mathf::LerpUnclamped(ma, mb, t);
}

// Turns by at most maxRadiansDelta and changes length by at most maxMagnitudeDelta, each limit
// applied on its own.
Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta) {
    float mc = current.magnitude(), mt = target.magnitude();
    if (mc < 1e-6f || mt < 1e-6f) return MoveTowards(current, target, maxMagnitudeDelta);
    float angle = std::acos(Mathf::Clamp(Dot(current / mc, target / mt), -1.0f, 1.0f));
    // Converts the angle limit into a fraction of the whole turn: for vectors 1.571 radians apart
    // and a limit of 0.5236, t is 1/3. Directions that already agree use 1, which avoids dividing
    // by zero.
    float t = angle > 1e-6f ? Mathf::Min(1.0f, maxRadiansDelta / angle) : 1.0f;
    Vector3 dir = Slerp(current / mc, target / mt, t).normalized();
    return dir * Mathf::MoveTowards(mc, mt, maxMagnitudeDelta);
}

// A quaternion too short to hold a direction becomes identity, so callers receive a valid rotation
// rather than NaN parts.
Quaternion Quaternion::Normalize(const Quaternion& q) {
    float n = std::sqrt(Dot(q, q));
    if (n < 1e-20f) return identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    // Quaternions store half angles: a 90 degree turn about y becomes (0, 0.7071, 0, 0.7071).
    float hx = ex * Mathf::Deg2Rad * 0.5f, hy = ey * Mathf::Deg2Rad * 0.5f, hz = ez * Mathf::Deg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;  // z first, then x, then y
}

namespace {
// Brings an angle into [0, 360): -90 gives 270 and 450 gives 90. fmod keeps the sign of its input,
// hence the correction for negative results.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    // Tiny negative values rounded up to 360 read as 0.
    if (r > 359.9999f) r = 0.0f;
    return r;
}
}  // namespace

// Recovers the angles from the matrix entries that Euler's y-x-z order produces. The x angle comes
// out between -90 and 90 before wrapping, so angles may differ from those given while the rotation
// is the same: Euler(100, 0, 0) reads back as (80, 180, 180).
Vector3 Quaternion::eulerAngles() const {
    // Worked in double: near straight up or down the angles come from small matrix entries, and
    // float rounding there costs tenths of a degree.
    double qx = x, qy = y, qz = z, qw = w;
    // Normalizing here lets the matrix formulas below hold for input that isn't exactly unit
    // length.
    double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (n < 1e-20) return {};
    qx /= n;
    qy /= n;
    qz /= n;
    qw /= n;
    // Rotation matrix entries of R = Ry * Rx * Rz.
    double m02 = 2 * (qx * qz + qw * qy);
    double m22 = 1 - 2 * (qx * qx + qy * qy);
    double m12 = 2 * (qy * qz - qw * qx);
    double m10 = 2 * (qx * qy + qw * qz);
    double m11 = 1 - 2 * (qx * qx + qz * qz);
    double m00 = 1 - 2 * (qy * qy + qz * qz);
    double m20 = 2 * (qx * qz - qw * qy);
    double sx = -m12;                              // sin x
    // m10 and m11 are cos x times the sine and cosine of z, so their combined length is cos x
    // without its sign.
    double cx = std::sqrt(m10 * m10 + m11 * m11);  // |cos x|
    double ex, ey, ez;
    if (cx > 1e-5) {
        ex = std::atan2(sx, cx);
        // Both arguments carry the same factor cos x, which cancels in atan2 as long as it isn't
        // close to zero; the next line relies on the same thing for z.
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down (within a few thousandths of a degree): the z part folds into y.
        constexpr double kHalfPi = 1.57079632679489661923;
        ex = sx > 0 ? kHalfPi : -kHalfPi;
        // With z fixed at 0, m00 is cos y and -m20 is sin y, and neither depends on the vanishing
        // cos x.
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    constexpr double kRad2Deg = 57.295779513082320876;
    return {Wrap360(static_cast<float>(ex * kRad2Deg)), Wrap360(static_cast<float>(ey * kRad2Deg)),
            Wrap360(static_cast<float>(ez * kRad2Deg))};
}

// The axis may have any length, since it is normalized first. One too short to normalize gives
// identity.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() < 1e-12f) return identity();
    float h = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
    Quaternion q = Normalize(*this);
    // q and -q are the same rotation. Choosing the one with w >= 0 keeps the angle within 180
    // degrees: 270 about +y comes back as 90 about -y.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    degrees = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    // The sine of the half angle, which is the factor the axis was multiplied by. When it is
    // almost zero there is no turn and no axis to recover, so +x stands in.
    float s = std::sqrt(Mathf::Max(0.0f, 1.0f - q.w * q.w));
    axis = s < 1e-6f ? Vector3::right() : Vector3{q.x / s, q.y / s, q.z / s};
}

namespace {
// Expects perpendicular unit columns. The branches find a component that is large enough to divide
// by, then derive the other three from sums and differences of mirrored entries.
Quaternion FromBasis(Vector3 xa, Vector3 ya, Vector3 za) {
    // Columns xa, ya, za of a rotation matrix.
    float m00 = xa.x, m10 = xa.y, m20 = xa.z;
    float m01 = ya.x, m11 = ya.y, m21 = ya.z;
    float m02 = za.x, m12 = za.y, m22 = za.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // The trace equals 4w² - 1, so a positive trace means |w| is above 0.5 and s, which is 4w, is
    // well away from zero.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        // Same idea with y as the largest part. A half turn about y has diagonal (-1, 1, -1), so s
        // is 4 and y is 1.
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}
}  // namespace

// Builds a frame whose z axis is forward and whose y axis is as close to up as that allows. A zero
// forward gives identity.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 z = forward.normalized();
    if (z.sqrMagnitude() < 1e-12f) return identity();
    // The operand order sets the handedness: up +y with forward +z gives +x, and therefore
    // identity. Swapping the operands would mirror the frame.
    Vector3 x = Vector3::Cross(up, z);
    if (x.sqrMagnitude() < 1e-12f) {
        // Forward parallel to up: turn from +z to forward the shortest way.
        return FromToRotation(Vector3::forward(), z);
    }
    x = x.normalized();
    // Recomputed rather than taken from up, which need not be perpendicular to forward.
    Vector3 y = Vector3::Cross(z, x);
    return FromBasis(x, y, z);
}

// Shortest rotation that carries one direction onto the other; lengths are ignored, and a zero
// vector on either side gives identity.
Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() < 1e-12f || b.sqrMagnitude() < 1e-12f) return identity();
    float d = Vector3::Dot(a, b);
    if (d > 1.0f - 1e-7f) return identity();
    if (d < -1.0f + 1e-7f) {
        // Opposite vectors have many half-turn axes and a cross product near zero, so a
        // perpendicular is made from +x, or from +y when a itself lies along x. AngleAxis
        // normalizes it.
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin θ and 1 + d is 1 + cos θ; their ratio is tan(θ/2), so
    // normalizing gives the half-angle form without trigonometry. At 90 degrees both are 1, giving
    // 0.7071 each.
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // The absolute value treats q and -q as the same rotation, which keeps the result at 180
    // degrees or less.
    float d = Mathf::Min(Mathf::Abs(Dot(Normalize(a), Normalize(b))), 1.0f);
    // Differences under about 0.16 degrees count as exactly 0. RotateTowards tests for that value
    // before it divides.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

// Expects unit inputs, because the raw dot product is used as the cosine of the angle between
// them. Values of t outside 0 to 1 continue along the same arc.
Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    float d = Dot(a, b);
    // Negating b keeps its rotation but selects the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(theta) is too small to divide by reliably, and a normalized
    // straight blend is almost the same path.
    if (d > 0.9995f) return LerpUnclamped(a, b, t);
    float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Cheaper than the arc version, with a turning speed that isn't constant over t. The sign flip is
// needed here too because callers can reach this without going through SlerpUnclamped.
Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    // Already within Angle's tolerance, so it snaps to the exact goal, and the division below
    // can't see a zero.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

// Applied to a column vector, the right-hand matrix acts first: (A * B) * v equals A * (B * v).
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r = zero();
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(rr, k) * o(k, c);
            r(rr, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    Vector4 r;
    for (int rr = 0; rr < 4; ++rr)
        r[rr] = (*this)(rr, 0) * v.x + (*this)(rr, 1) * v.y + (*this)(rr, 2) * v.z + (*this)(rr, 3) * v.w;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // Perspective matrices put view depth into w. A w of zero is replaced by 1 so the divide can't
    // fail.
    float w = r.w != 0.0f ? r.w : 1.0f;
    return {r.x / w, r.y / w, r.z / w};
}

// Skips the bottom row and the divide, so it matches MultiplyPoint only when that row is (0, 0, 0,
// 1).
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves out the translation column, as suits directions and offsets. Scale still applies, so a
// unit input may not stay unit length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) r(a, b) = (*this)(b, a);
    return r;
}

// Computes the signed 3x3 cofactors, already transposed into place, then divides them by the
// determinant. All entries are read from m and written to a separate array, so no input is
// overwritten midway.
Matrix4x4 Matrix4x4::inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // First row of the cofactor result times the first column of the matrix, which reuses values
    // already computed.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r = zero();
    // A matrix with determinant exactly zero has no inverse and yields the all-zero matrix instead
    // of infinities.
    if (det == 0.0f) return r;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
    return r;
}

// Divides each column by its length before conversion, since FromBasis needs unit columns. A
// zero-length column is divided by 1 and stays zero.
Quaternion Matrix4x4::rotation() const {
    Vector3 s = lossyScale();
    Vector3 xa = Vector3{m[0], m[1], m[2]} / (s.x != 0 ? s.x : 1.0f);
    Vector3 ya = Vector3{m[4], m[5], m[6]} / (s.y != 0 ? s.y : 1.0f);
    Vector3 za = Vector3{m[8], m[9], m[10]} / (s.z != 0 ? s.z : 1.0f);
    return FromBasis(xa, ya, za);
}

// Column lengths are the scale factors TRS applied. Lengths carry no sign, so a scale of -2 reads
// back as 2.
Vector3 Matrix4x4::lossyScale() const {
    return {Vector3{m[0], m[1], m[2]}.magnitude(), Vector3{m[4], m[5], m[6]}.magnitude(),
            Vector3{m[8], m[9], m[10]}.magnitude()};
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// Normalizes first because the formulas below assume unit length. For 90 degrees about y, r(0, 2)
// is 1 and r(2, 0) is -1, so +z turns to +x.
Matrix4x4 Matrix4x4::Rotate(const Quaternion& qIn) {
    Quaternion q = Quaternion::Normalize(qIn);
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r(0, 0) = 1 - 2 * (yy + zz);
    r(0, 1) = 2 * (xy - wz);
    r(0, 2) = 2 * (xz + wy);
    r(1, 0) = 2 * (xy + wz);
    r(1, 1) = 1 - 2 * (xx + zz);
    r(1, 2) = 2 * (yz - wx);
    r(2, 0) = 2 * (xz - wy);
    r(2, 1) = 2 * (yz + wx);
    r(2, 2) = 1 - 2 * (xx + yy);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// Same result as Translate * Rotate * Scale without two full products: points are scaled, then
// rotated, then moved.
Matrix4x4 Matrix4x4::TRS(Vector3 t, const Quaternion& q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    for (int i = 0; i < 3; ++i) {
        // Scale multiplies whole columns, one per source axis. Multiplying rows would scale after
        // the rotation instead.
        r.m[i] *= s.x;
        r.m[4 + i] *= s.y;
        r.m[8 + i] *= s.z;
    }
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    // Cotangent of half the vertical field of view; 90 degrees gives 1. The near and far distances
    // must differ, and aspect must not be zero.
    float f = 1.0f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r = zero();
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // View space looks down +z: clip w = +z, depth from -1 at near to +1 at far.
    r(2, 2) = (zFar + zNear) / (zFar - zNear);
    // With near 1 and far 3 the depth terms are 2 and -3: z = 1 gives (2 - 3) / 1 = -1 and z = 3
    // gives (6 - 3) / 3 = 1.
    r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    r(3, 2) = 1.0f;
    return r;
}

// Maps each range linearly onto -1 to 1 and keeps w at 1 from the identity start. For left 0 and
// right 10 the scale is 0.2 and the offset -1, so x = 10 lands on 1.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r;
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = 2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

bool Bounds::IntersectRay(const Ray& ray, float* distance) const {
    Vector3 mn = min(), mx = max();
    // Starting at 0 rather than minus infinity rejects boxes wholly behind the origin and makes an
    // inside origin report 0.
    float tmin = 0.0f, tmax = Mathf::Infinity;
    for (int i = 0; i < 3; ++i) {
        float o = ray.origin[i], d = ray.direction[i];
        // A ray parallel to this pair of faces never crosses them, so it either lies between them
        // throughout or misses the box.
        if (Mathf::Abs(d) < 1e-12f) {
            if (o < mn[i] || o > mx[i]) return false;
            continue;
        }
        float t1 = (mn[i] - o) / d, t2 = (mx[i] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        // The ray is inside the box only while it is inside all three slabs, so the latest entry
        // and earliest exit count. From z = -5 along +z, a box from -1 to 1 gives entry 4 and exit
        // 6.
        tmin = Mathf::Max(tmin, t1);
        tmax = Mathf::Min(tmax, t2);
        if (tmin > tmax) return false;
    }
    if (distance) *distance = tmin;
    return true;
}

// Solves Dot(normal, origin + direction * t) + distance = 0 for t. From height 5 straight down
// onto the plane y = 0, that is -5 / -1 = 5.
bool Plane::Raycast(const Ray& ray, float& enter) const {
    float vdot = Vector3::Dot(ray.direction, normal);
    float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (Mathf::Abs(vdot) < 1e-12f) {
        enter = 0.0f;
        return false;
    }
    enter = ndot / vdot;
    // When the plane lies behind, enter still receives the negative distance. An origin exactly on
    // the plane gives 0 and counts as no hit.
    return enter > 0.0f;
}

}  // namespace kd
