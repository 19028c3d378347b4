#pragma once
// A test's steady hands on the wheel: carries a car along the road graph's lane points (the pose
// and the velocity of its body, nothing else), passing or braking behind what stands in its lane
// (a car, a person; not a dead body lying there)
// and choosing at every junction through a callback. Between two lane points it follows the
// curve their headings make, as the road does: on a winding road the straight line between
// points 20 m apart cuts across the inside of the bend, onto the footpath. The whole-game scenarios use it where a
// player would drive a route the test cannot steer by keys: an escape, a drive back to a spot.
#include <functional>
#include <map>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "city/Waypoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "platform/scene/Layers.h"

namespace kd::test {

class LaneDrive {
public:
    // Where the car may go on from `at`, having come from `from`, and the one taken.
    using Chooser = std::function<Waypoint*(Waypoint* at, Waypoint* from, const std::vector<Waypoint*>& options)>;

    // The car starts at the lane point nearest it, heading the way the car faces.
    explicit LaneDrive(GameObject* car) : car_(car) {
        const Vector3 at = car->transform()->position();
        Vector3 facing = car->transform()->forward();
        facing.y = 0;
        float best = Mathf::Infinity;
        for (Waypoint* w : FindObjectsOfType<Waypoint>()) {
            for (const Ref<Waypoint>& n : w->nextWaypoints) {
                if (!n) continue;
                const Vector3 d = Flat(n->transform()->position() - w->transform()->position());
                if (d.sqrMagnitude() < 0.01f) continue;
                // Nearest first; of two chains along the same road, the one the car faces.
                const float score = Flat(w->transform()->position() - at).magnitude() +
                                    (Vector3::Dot(d.normalized(), facing.normalized()) < 0 ? 8.0f : 0.0f);
                if (score < best) {
                    best = score;
                    from_ = w;
                    to_ = n.get();
                }
            }
        }
        if (car_ && from_) {
            RaycastHit hit;
            lift_ = std::max(0.3f, at.y - (Ground(at, hit) ? hit.point.y : from_->transform()->position().y));
            // The way onto the road: from where the car stands to the first lane point.
            lead_ = at;
            leadLeft_ = Flat(LanePoint(from_, to_, 0) - at).magnitude();
        }
    }

    bool ready() const { return car_ && from_ && to_; }
    Waypoint* from() const { return from_; }
    Waypoint* to() const { return to_; }
    float speed() const { return speed_; }
    Vector3 position() const { return car_ ? car_->transform()->position() : Vector3::zero(); }
    Vector3 heading() const { return ready() ? Tangent(from_, to_, along_) : Vector3::forward(); }

    // One frame of driving: up to `topSpeed` m/s in the left lane, out into the right one to pass
    // what blocks it (a car, a person) when that lane is clear far enough ahead, braking behind
    // it when not, and back in once past.
    void Drive(float dt, float topSpeed, const Chooser& choose) {
        if (!ready()) return;
        const float own = FirstObstacle(1, 4, 50, kMoving), other = FirstObstacle(-1, 4, 150, kMoving);
        if (lane_ > 0 && own < 50 && other >= 150 && FirstObstacle(-1, 0, 50, kFixed) >= 50) lane_ = -1;
        // Round something standing in the lane, at a crawl, when the other lane is open nearby.
        if (lane_ > 0 && own < 25 && speed_ < 8 && FirstObstacle(-1, -2, 30, kMoving) >= 30 &&
            FirstObstacle(-1, 0, 30, kFixed) >= 30)
            lane_ = -1;
        if (lane_ < 0 && FirstObstacle(1, -7, 30, kMoving) >= 30) lane_ = 1;
        const float ahead = lane_ > 0 ? own : std::min(other, side_ > 0 ? own : Mathf::Infinity);
        float limit = std::min(topSpeed, std::sqrt(2 * 9.0f * std::max(0.0f, ahead - 8)));
        // Into a junction that a car is crossing or turning at, at a crawl.
        if (JunctionBusy(45)) limit = std::min(limit, 15.0f);
        // Boxed in (a car stopped across the lane, someone standing in the other one): after a
        // while the driver turns round across the road, if the way back is open.
        stuck_ = speed_ < 0.5f && ahead < 15 && turn_ <= 0 ? stuck_ + dt : 0.0f;
        sinceTurn_ += dt;
        if (stuck_ > kStuckFor && sinceTurn_ > kTurnEvery && TurnBack()) stuck_ = sinceTurn_ = 0;
        if (turn_ > 0) {
            limit = std::min(limit, kTurnSpeed);
            turn_ = std::max(0.0f, turn_ - dt / kTurnTime);
        }
        speed_ = Mathf::MoveTowards(speed_, limit, (limit < speed_ ? 25.0f : 8.0f) * dt);
        side_ = Mathf::MoveTowards(side_, static_cast<float>(lane_), (turn_ > 0 ? 2.0f / kTurnTime : 2.0f) * dt);
        Advance(speed_ * dt, choose);
    }

    // Turns the car round on the spot's road: onto the stretch nearest it that runs the other way,
    // from where it stands (now on the far side) across into the lane it will keep. Refused, and
    // nothing changes, when there is no such stretch within 12 m or the way back is not open for
    // 30 m.
    bool TurnBack() {
        if (!ready()) return false;
        const Vector3 at = Flat(car_->transform()->position());
        const Vector3 facing = heading();
        Waypoint *bestFrom = nullptr, *bestTo = nullptr;
        float best = 12, bestAlong = 0;
        for (Waypoint* w : FindObjectsOfType<Waypoint>())
            for (const Ref<Waypoint>& n : w->nextWaypoints) {
                if (!n) continue;
                const Vector3 pa = Flat(w->transform()->position());
                const Vector3 d = Flat(n->transform()->position()) - pa;
                const float len = d.magnitude();
                if (len < 0.1f || Vector3::Dot(d / len, facing) > -0.7f) continue;
                const float along = Mathf::Clamp(Vector3::Dot(at - pa, d / len), 0.0f, len);
                const float off = (pa + d / len * along - at).magnitude();
                if (off < best) {
                    best = off;
                    bestFrom = w;
                    bestTo = n.get();
                    bestAlong = along;
                }
            }
        if (!bestFrom) return false;
        Waypoint *oldFrom = from_, *oldTo = to_;
        const float oldAlong = along_, oldSide = side_;
        from_ = bestFrom;
        to_ = bestTo;
        along_ = bestAlong * Length(from_, to_) /
                 std::max(0.1f, Flat(to_->transform()->position() - from_->transform()->position()).magnitude());
        const Vector3 left = Vector3::Cross(Tangent(from_, to_, along_), Vector3::up());
        side_ = Vector3::Dot(at - Flat(CurvePoint(from_, to_, along_)), left) /
                std::max(0.1f, from_->waypointWidth * 0.35f);
        if (FirstObstacle(1, -4, 30, kMoving) < 30) {
            from_ = oldFrom;
            to_ = oldTo;
            along_ = oldAlong;
            side_ = oldSide;
            return false;
        }
        lane_ = 1;
        leadLeft_ = 0;
        speed_ = 0;
        turn_ = 1;
        return true;
    }

    // Carries the car `metres` on along the lane points.
    void Advance(float metres, const Chooser& choose) {
        if (!ready()) return;
        while (metres > 0 && leadLeft_ > 0) {
            const float step = std::min(metres, leadLeft_);
            leadLeft_ -= step;
            metres -= step;
        }
        for (int guard = 0; metres > 0 && guard < 64; ++guard) {
            const float len = Length(from_, to_);
            if (along_ + metres < len) {
                along_ += metres;
                break;
            }
            metres -= len - along_;
            along_ = 0;
            std::vector<Waypoint*> options;
            for (const Ref<Waypoint>& n : to_->nextWaypoints)
                if (n && n.get() != from_) options.push_back(n.get());
            if (options.empty()) {
                // A dead end: back the way it came.
                std::swap(from_, to_);
                continue;
            }
            Waypoint* next = options.size() == 1 ? options[0] : choose(to_, from_, options);
            from_ = to_;
            to_ = next ? next : options[0];
        }
        Place();
    }

    // The point `along` metres from a on the way to b, `side` lanes to the left of the centre line
    // (1: the left lane, where traffic keeps; -1: the right one).
    Vector3 LanePoint(Waypoint* a, Waypoint* b, float along, float side = 1) const {
        const Vector3 pa = a->transform()->position();
        const float len = Length(a, b);
        if (len < 1e-3f) return pa;
        const Vector3 left = Vector3::Cross(Tangent(a, b, along), Vector3::up());
        return CurvePoint(a, b, along) + left * (a->waypointWidth * 0.35f * side);
    }

    // The road's curve from a to b: the cubic that leaves a along a's heading and reaches b along
    // b's (the straight line's direction where a heading points back, as at a dead end's turn).
    // Its length, its point `along` metres from a (straight back along a's heading before a), and
    // its flat unit direction there.
    float Length(Waypoint* a, Waypoint* b) const {
        const auto key = std::make_pair(a, b);
        if (auto it = lengths_.find(key); it != lengths_.end()) return it->second;
        float len = 0;
        Vector3 prev = Flat(a->transform()->position());
        for (int i = 1; i <= 8; ++i) {
            const Vector3 q = Flat(Curve(a, b, i / 8.0f));
            len += (q - prev).magnitude();
            prev = q;
        }
        lengths_.emplace(key, len);
        return len;
    }
    Vector3 CurvePoint(Waypoint* a, Waypoint* b, float along) const {
        const float len = Length(a, b);
        if (len < 1e-3f) return a->transform()->position();
        if (along < 0) return a->transform()->position() + Heading(a, b, true) * along;
        return Curve(a, b, std::min(1.0f, along / len));
    }
    Vector3 Tangent(Waypoint* a, Waypoint* b, float along) const {
        const float len = Length(a, b);
        if (len < 1e-3f || along < 0) return Heading(a, b, true);
        const float u = std::min(1.0f, along / len);
        const Vector3 d = Flat(Curve(a, b, std::min(1.0f, u + 0.01f)) - Curve(a, b, std::max(0.0f, u - 0.01f)));
        return d.sqrMagnitude() > 1e-8f ? d.normalized() : Heading(a, b, true);
    }

    // The shortest way through the graph from the node being driven to to the node nearest
    // `target`; a chooser that follows it.
    Chooser RouteTo(Vector3 target) const {
        std::vector<Waypoint*> all = FindObjectsOfType<Waypoint>();
        Waypoint* goal = nullptr;
        float best = Mathf::Infinity;
        for (Waypoint* w : all)
            if (const float d = Flat(w->transform()->position() - target).magnitude(); d < best) {
                best = d;
                goal = w;
            }
        std::unordered_map<Waypoint*, Waypoint*> cameBy;
        std::unordered_map<Waypoint*, float> cost;
        using Item = std::pair<float, Waypoint*>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        cost[to_] = 0;
        open.push({0.0f, to_});
        while (!open.empty()) {
            auto [c, w] = open.top();
            open.pop();
            if (w == goal) break;
            if (c > cost[w]) continue;
            for (const Ref<Waypoint>& n : w->nextWaypoints) {
                if (!n || (w == to_ && n.get() == from_)) continue;
                const float nc = c + (n->transform()->position() - w->transform()->position()).magnitude();
                if (auto it = cost.find(n.get()); it != cost.end() && it->second <= nc) continue;
                cost[n.get()] = nc;
                cameBy[n.get()] = w;
                open.push({nc, n.get()});
            }
        }
        std::unordered_map<Waypoint*, Waypoint*> next;  // the step the route takes from each node
        for (Waypoint* w = goal; w && cameBy.count(w); w = cameBy[w]) next[cameBy[w]] = w;
        return [next](Waypoint* at, Waypoint*, const std::vector<Waypoint*>& options) {
            if (auto it = next.find(at); it != next.end()) return it->second;
            return options[0];
        };
    }

    // Nothing solid (a car, a building) stands in the `metres` ahead of a car's nose.
    static bool OpenAhead(GameObject* car, float metres) {
        Vector3 fwd = Flat(car->transform()->forward());
        if (fwd.sqrMagnitude() < 0.01f) return false;
        fwd.Normalize();
        RaycastHit hit;
        return !Physics::SphereCast(car->transform()->position() + fwd * 3 + Vector3::up() * 0.8f, 1.0f, fwd, hit,
                                    metres, kMoving | kFixed, QueryTriggerInteraction::Ignore);
    }

private:
    static Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

    // The flat heading the curve has at a (atStart) or at b.
    static Vector3 Heading(Waypoint* a, Waypoint* b, bool atStart) {
        const Vector3 chord = Flat(b->transform()->position() - a->transform()->position());
        const Vector3 line = chord.sqrMagnitude() > 1e-6f ? chord.normalized() : Flat(a->transform()->forward());
        const Vector3 own = Flat((atStart ? a : b)->transform()->forward());
        if (own.sqrMagnitude() < 1e-6f) return line;
        return Vector3::Dot(own.normalized(), line) > 0.2f ? own.normalized() : line;
    }
    static Vector3 Curve(Waypoint* a, Waypoint* b, float u) {
        const Vector3 pa = a->transform()->position(), pb = b->transform()->position();
        const float chord = Flat(pb - pa).magnitude();
        const Vector3 ta = Heading(a, b, true) * chord, tb = Heading(a, b, false) * chord;
        const float u2 = u * u, u3 = u2 * u;
        return pa * (2 * u3 - 3 * u2 + 1) + ta * (u3 - 2 * u2 + u) + pb * (-2 * u3 + 3 * u2) + tb * (u3 - u2);
    }

    // The first car or person in the lane `side` between `from` and `to` metres ahead (straight on
    // at junctions), or infinity.
    float FirstObstacle(float side, float from, float to, int mask) const {
        Waypoint *a = from_, *b = to_;
        float at = along_ + from;  // metres from a
        Rigidbody* own = car_->GetComponent<Rigidbody>();
        for (float d = from; d <= to && a && b; d += 3, at += 3) {
            for (float len = Length(a, b); at > len && b;) {
                at -= len;
                Waypoint* next = Straightest(a, b);
                a = b;
                b = next;
                if (b) len = Length(a, b);
            }
            if (!b) break;
            // Behind a's node (a negative `at`) the line runs back the way a's road comes.
            const Vector3 p = LanePoint(a, b, at, side) + Vector3::up() * 0.8f;
            for (Collider* c : Physics::OverlapSphere(p, 1.0f, mask, QueryTriggerInteraction::Ignore)) {
                if (c->attachedRigidbody() == own || c->transform()->IsChildOf(car_->transform())) continue;
                if (IsBodyPart(c)) continue;
                return d;
            }
        }
        return Mathf::Infinity;
    }

    // A car (not this one) in the next junction within `within` metres ahead, or just behind.
    bool JunctionBusy(float within) const {
        Waypoint *a = from_, *b = to_;
        float run = -along_;
        for (int guard = 0; guard < 16 && a && b && run < within; ++guard) {
            run += Length(a, b);
            if (b->nextWaypoints.size() > 1 || run < 0) {
                const Rigidbody* own = car_->GetComponent<Rigidbody>();
                for (Collider* c : Physics::OverlapSphere(b->transform()->position() + Vector3::up(), 14,
                                                          1 << LayerMask::Car, QueryTriggerInteraction::Ignore))
                    if (c->attachedRigidbody() != own && !c->transform()->IsChildOf(car_->transform())) return true;
                if (run > 0) return false;
            }
            Waypoint* next = Straightest(a, b);
            a = b;
            b = next;
        }
        return false;
    }

    // A dead body lying in the road: the living walk on controllers, a ragdoll's limbs are bodies
    // of their own. A driver goes over it rather than wait behind it for good.
    static bool IsBodyPart(const Collider* c) {
        const Rigidbody* rb = c->attachedRigidbody();
        return rb && !rb->isKinematic() && c->gameObject()->layer() == LayerMask::NPC;
    }

    static Waypoint* Straightest(Waypoint* a, Waypoint* b) {
        const Vector3 dir = Flat(b->transform()->position() - a->transform()->position()).normalized();
        Waypoint* best = nullptr;
        float turn = 60;
        for (const Ref<Waypoint>& n : b->nextWaypoints)
            if (n)
                if (const float t = Vector3::Angle(dir, Flat(n->transform()->position() - b->transform()->position()));
                    t < turn) {
                    turn = t;
                    best = n.get();
                }
        return best;
    }

    // The road's surface under a point, from a few metres above the road graph's height there
    // (under a bridge, the road below it).
    static bool Ground(Vector3 at, RaycastHit& hit) {
        return Physics::Raycast(at + Vector3::up() * 3, Vector3::down(), hit, 8, 1 << LayerMask::Ground,
                                QueryTriggerInteraction::Ignore);
    }

    void Place() {
        Vector3 at = LanePoint(from_, to_, along_, side_);
        if (leadLeft_ > 0) {
            const Vector3 first = LanePoint(from_, to_, 0);
            const float whole = Flat(first - lead_).magnitude();
            at = first + (lead_ - first) * (whole > 1e-3f ? leadLeft_ / whole : 0.0f);
        }
        // On the road's surface as its wheels find it: pitched from where the front and the rear
        // axle stand (so at the foot of a ramp the nose does not dig into the flat road ahead),
        // rolled with the road under its middle, and never lower than that (over a crest).
        const Vector3 dir = leadLeft_ > 0 ? Flat(LanePoint(from_, to_, 0) - lead_).normalized() : heading();
        Vector3 up = Vector3::up();
        Vector3 along = dir;
        RaycastHit hit, front, rear;
        if (Ground(at, hit)) {
            up = hit.normal;
            float y = hit.point.y;
            if (Ground(at + dir * kAxle, front) && Ground(at - dir * kAxle, rear)) {
                y = std::max(y, (front.point.y + rear.point.y) * 0.5f);
                along = (front.point - rear.point).normalized();
                up = Vector3::ProjectOnPlane(up, along).normalized();
            } else {
                along = Vector3::ProjectOnPlane(dir, up).normalized();
            }
            at.y = y;
        }
        at.y += lift_;
        // Mid-turn the nose swings from the old heading, across the road, round to the new one.
        if (turn_ > 0) {
            const float a = turn_ * Mathf::PI;
            const Vector3 left = Vector3::Cross(along, up).normalized();
            along = (along * Mathf::Cos(a) + left * Mathf::Sin(a)).normalized();
        }
        const Quaternion facing =
            along.sqrMagnitude() > 0.5f ? Quaternion::LookRotation(along, up) : car_->transform()->rotation();
        if (Rigidbody* rb = car_->GetComponent<Rigidbody>()) {
            rb->SetPosition(at);
            rb->SetRotation(facing);
            rb->SetVelocity(along * speed_);
            rb->SetAngularVelocity(Vector3::zero());
        }
        car_->transform()->SetPositionAndRotation(at, facing);
    }

    // What a driver slows for or passes (cars, people), and what keeps him in his lane (a bridge's
    // pier beside the other one).
    static constexpr int kMoving = (1 << LayerMask::Car) | (1 << LayerMask::NPC);
    static constexpr int kFixed = 1 << LayerMask::Building;
    static constexpr float kAxle = 1.4f;       // from the middle to an axle
    static constexpr float kStuckFor = 1.5f;   // seconds boxed in before turning round
    static constexpr float kTurnEvery = 8.0f;  // seconds at least from one turn round to the next
    static constexpr float kTurnTime = 2.0f;   // seconds a turn round takes
    static constexpr float kTurnSpeed = 3.0f;  // m/s while turning
    GameObject* car_ = nullptr;
    Waypoint* from_ = nullptr;
    Waypoint* to_ = nullptr;
    float along_ = 0;
    float lift_ = 0.5f;
    Vector3 lead_;
    float leadLeft_ = 0;
    float speed_ = 0;
    float side_ = 1;   // where the car is across the road, in lanes to the left of the centre line
    int lane_ = 1;     // the lane it is heading for
    float stuck_ = 0;  // seconds stopped behind something
    float sinceTurn_ = 1e9f;
    float turn_ = 0;  // how much of a turn round is left (1 at its start)
    mutable std::map<std::pair<Waypoint*, Waypoint*>, float> lengths_;  // each stretch's curve, measured once
};

}  // namespace kd::test
