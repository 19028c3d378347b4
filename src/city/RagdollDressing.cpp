/*
 * Both copies walk the body's hierarchy and look up each part's partner with Match, so parts
 * without a counterpart are skipped. The ragdoll may therefore have fewer or differently nested
 * bones.
 */
#include "city/RagdollDressing.h"

#include <array>

#include "platform/render/MeshRenderer.h"
#include "platform/scene/Core.h"

namespace kd::RagdollDressing {
namespace {

Transform* DepthFirst(Transform* t, const std::string& name) {
    for (Transform* c : t->children()) {
        if (c->gameObject()->name() == name) return c;
        if (Transform* f = DepthFirst(c, name)) return f;
    }
    return nullptr;
}

// The part's chain of ancestors up to (not including) the body's root; false when it is not below.
bool Chain(const Transform* bodyRoot, const Transform* part, std::array<const Transform*, 32>& out, int& n) {
    n = 0;
    for (const Transform* t = part; t && t != bodyRoot; t = t->parent()) {
        // Deeper than 32 levels the path is given up and Match falls back to the search by name.
        if (n == static_cast<int>(out.size())) return false;
        out[n++] = t;
    }
    return true;
}

template <typename F>
void Walk(const Transform* t, F&& f) {
    f(t);
    for (const Transform* c : t->children()) Walk(c, f);
}

}  // namespace

Transform* Match(const Transform* bodyRoot, const Transform* part, Transform* ragdollRoot) {
    if (!bodyRoot || !part || !ragdollRoot) return nullptr;
    if (part == bodyRoot) return ragdollRoot;
    std::array<const Transform*, 32> chain{};
    int n = 0;
    if (Chain(bodyRoot, part, chain, n)) {
        Transform* at = ragdollRoot;
        // The chain was filled from the part upward, so it is read backwards to descend from the
        // root. For hips/spine/head it holds head, spine, hips, and the ragdoll is searched for
        // hips first. A missing link ends the descent with null.
        for (int i = n - 1; i >= 0 && at; --i) {
            Transform* next = nullptr;
            for (Transform* c : at->children())
                if (c->gameObject()->name() == chain[i]->gameObject()->name()) {
                    next = c;
                    break;
                }
            at = next;
        }
        if (at) return at;
    }
    return DepthFirst(ragdollRoot, part->gameObject()->name());
}

void CopyPose(const Transform* bodyRoot, Transform* ragdollRoot) {
    if (!bodyRoot || !ragdollRoot) return;
    Walk(bodyRoot, [&](const Transform* t) {
        // The root is left out so that the ragdoll keeps the place in the world it was given.
        if (t == bodyRoot) return;
        if (Transform* m = Match(bodyRoot, t, ragdollRoot)) {
            // Local values suffice because parents are visited before children and carry them
            // along.
            m->SetLocalPosition(t->localPosition());
            m->SetLocalRotation(t->localRotation());
        }
    });
}

void CopyMaterials(const Transform* bodyRoot, Transform* ragdollRoot) {
    if (!bodyRoot || !ragdollRoot) return;
    Walk(bodyRoot, [&](const Transform* t) {
        auto* from = t->GetComponent<MeshRenderer>();
        if (!from) return;
        if (Transform* m = Match(bodyRoot, t, ragdollRoot))
            if (auto* to = m->GetComponent<MeshRenderer>()) to->SetSharedMaterial(from->sharedMaterial());
    });
}

}  // namespace kd::RagdollDressing
