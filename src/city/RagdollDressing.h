#pragma once
// Makes a fresh ragdoll look like the body it replaces: every part below the body's root takes
// its place in the ragdoll part of the same name (the same path first, else the first of that
// name found depth first), and the ragdoll's renderers take the materials of the matching parts.
namespace kd {

class Transform;

namespace RagdollDressing {

// The ragdoll's transform matching the body's part (the body's root matches the ragdoll's root).
Transform* Match(const Transform* bodyRoot, const Transform* part, Transform* ragdollRoot);
void CopyPose(const Transform* bodyRoot, Transform* ragdollRoot);
void CopyMaterials(const Transform* bodyRoot, Transform* ragdollRoot);

}  // namespace RagdollDressing
}  // namespace kd
