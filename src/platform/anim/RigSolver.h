#pragma once
// Solves a rig's constraints on bones already posed this frame. Each solve turns the bones (world
// rotations) from their pose towards the constrained pose by the weight given, so weight 0 leaves
// the pose untouched and 1 applies the constraint fully.
namespace kd {

class TwoBoneIKConstraint;
class MultiAimConstraint;
class RigConstraint;

// Bends root and mid so that the tip reaches the target (or points straight at a target out of
// reach), with the middle joint on the hint's side; the tip takes the target's rotation by
// targetRotationWeight. Does nothing for an incomplete chain or a chain of zero length.
void SolveTwoBoneIK(const TwoBoneIKConstraint& c, float weight);

// Turns the constrained bone so that its aim axis (in its own space) points at the sources'
// weighted average, by at most the larger of |minLimit| and |maxLimit| degrees, then adds the
// Euler offset in the bone's space. Does nothing without a bone or a source.
void SolveMultiAim(const MultiAimConstraint& c, float weight);

// Either of the above, with the constraint's effective weight.
void SolveConstraint(const RigConstraint& c);

}  // namespace kd
