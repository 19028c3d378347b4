/*
 * Stores each pose relative to the parent and derives world values from it. The world matrix is
 * cached: changing a pose or parent marks the whole subtree dirty, and the next read rebuilds what
 * it needs. World-space setters convert into the parent's space first, and reparenting updates
 * both child lists before it lets the World adjust scene and activation.
 */
#include "platform/scene/Transform.h"

#include <algorithm>

#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace kd {

// Walks the whole subtree even where it is already dirty, because hasChanged and version_ must
// register every change, not just the first since the last read.
void Transform::MarkDirty() {
    dirty_ = true;
    hasChanged = true;
    ++version_;
    for (Transform* c : children_) c->MarkDirty();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        // The parent's matrix is brought up to date first by recursion. With an unrotated,
        // unscaled parent at x = 10 and a local x of 1, the world x is 11.
        world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        dirty_ = false;
    }
    return world_;
}

Vector3 Transform::position() const { return localToWorldMatrix().GetPosition(); }

// Composed from the local rotations up the chain instead of being taken from the matrix, so scale
// cannot distort it.
Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

// Multiplies scales axis by axis and ignores rotations between levels, so under a rotated,
// unevenly scaled parent it is only an approximation.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(p->localScale_, s);
    return s;
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    if (!parent_) {
        // Undoes translation, rotation and scale in that order without a matrix inverse. At
        // position 10 with scale 2 and no rotation, world 14 gives (14 - 10) / 2 = 2. An axis with
        // zero scale yields 0 instead of a division by zero.
        Vector3 d = Quaternion::Inverse(localRotation_) * (p - localPosition_);
        return {localScale_.x != 0 ? d.x / localScale_.x : 0, localScale_.y != 0 ? d.y / localScale_.y : 0,
                localScale_.z != 0 ? d.z / localScale_.z : 0};
    }
    return worldToLocalMatrix().MultiplyPoint3x4(p);
}

void Transform::SetPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    MarkDirty();
}

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent times local, so the parent's inverse goes on the left. Normalising
    // stops rounding errors from building up over repeated turns.
    localRotation_ =
        parent_ ? Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * q) : Quaternion::Normalize(q);
    MarkDirty();
}

// Sets both parts with a single walk of the subtree, where separate setters would take two.
void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    if (parent_) {
        localPosition_ = parent_->InverseTransformPoint(p);
        localRotation_ = Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * q);
    } else {
        localPosition_ = p;
        localRotation_ = Quaternion::Normalize(q);
    }
    MarkDirty();
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = Quaternion::Normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    MarkDirty();
}
void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
    localPosition_ = p;
    localRotation_ = Quaternion::Normalize(q);
    MarkDirty();
}

void Transform::Translate(Vector3 d, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(d) : d));
}

void Transform::Rotate(Vector3 eulers, Space space) {
    Quaternion e = Quaternion::Euler(eulers);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * e);
    else
        SetRotation(e * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space space) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // Turns the offset from the pivot, then the object itself by the same amount. With the pivot
    // at the origin, 180 degrees about y takes (1, 0, 0) to (-1, 0, 0).
    Vector3 p = point + q * (position() - point);
    SetPositionAndRotation(p, q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // A target closer than about 1e-6 gives no usable direction, so the rotation is kept.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    if (parent == this || (parent && parent->IsChildOf(this))) return;  // no cycles
    // The world pose must be read before relinking, since afterwards the chain leads through the
    // new parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    ++hierarchyVersion_;
    // Without keepWorldPose the local values stay, and the object takes up the same offset from
    // its new parent.
    if (keepWorldPose) {
        if (parent_) {
            localPosition_ = parent_->InverseTransformPoint(wp);
            localRotation_ = Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * wr);
            Vector3 ps = parent_->lossyScale();
            // World scale 6 under a parent of scale 2 gives local 3. Where the parent's scale is 0
            // no local value can restore it, so the world scale is used as it is.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    MarkDirty();
    GameObject* g = gameObject();
    if (g) {
        // A root object follows its parent into the parent's scene.
        if (parent_ && parent_->gameObject()->scene() != g->scene())
            World::Get().MoveToScene(*g, *parent_->gameObject()->scene());
        // Whether an object is active in the hierarchy depends on its ancestors, so a new parent
        // can switch it on or off.
        World::Get().RefreshActivation(*g);
    }
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// Follows a slash-separated path, one child level per part. For "A/B", if the first A has no B,
// later siblings named A are tried too. Objects being destroyed are passed over.
Transform* Transform::Find(const std::string& name) const {
    auto slash = name.find('/');
    std::string head = slash == std::string::npos ? name : name.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject()->IsDestroying() || c->gameObject()->name() != head) continue;
        if (slash == std::string::npos) return c;
        if (Transform* r = c->Find(name.substr(slash + 1))) return r;
    }
    return nullptr;
}

// Checks all direct children before going deeper, then searches each child's subtree in turn, so a
// match deep under the first child comes before a shallower one under the second. A slash is just
// part of the name here.
Transform* Transform::FindDeep(const std::string& name) const {
    for (Transform* c : children_)
        if (!c->gameObject()->IsDestroying() && c->gameObject()->name() == name) return c;
    for (Transform* c : children_)
        if (Transform* r = c->FindDeep(name)) return r;
    return nullptr;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The range is taken after removal, so the size itself means last place. Moving A to index 2
    // in A, B, C leaves B, C, and inserting at 2 gives B, C, A.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
    ++hierarchyVersion_;
}

// Passes a count that still includes this transform, one more than the highest valid place;
// SetSiblingIndex clamps it.
void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<int>(parent_ ? parent_->children_.size() : 0)); }

void Transform::DetachChildren() {
    // Works on a copy because each SetParent call removes an entry from children_.
    auto kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

}  // namespace kd
