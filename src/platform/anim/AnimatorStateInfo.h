#pragma once
// What an animator reports about the state playing on a layer, and about a transition.
#include <string>

namespace kd {

struct AnimatorStateInfo {
    std::string name;  // the state's own name; empty when there is no such state
    std::string layerName;
    int shortNameHash = 0;  // Animator::StringToHash(name)
    int fullPathHash = 0;   // Animator::StringToHash(layerName + "." + name)
    std::string tag;
    // Grows with play time: for a looping state the integer part counts the loops done; a state
    // that does not loop keeps counting past 1 while it holds its last pose.
    float normalizedTime = 0;
    float length = 0;           // seconds at speed 1
    float speed = 1;            // the state's speed
    float speedMultiplier = 1;  // the value of the state's speed parameter (1 without one)
    bool loop = false;

    bool valid() const { return !name.empty(); }
    // True for the state's own name or its "Layer.State" path.
    bool IsName(const std::string& n) const;
    bool IsTag(const std::string& t) const { return !name.empty() && tag == t; }
};

struct AnimatorTransitionInfo {
    bool active = false;
    float normalizedTime = 0;  // 0 at the start of the blend, 1 at its end
    float duration = 0;        // seconds
    bool anyState = false;
};

}  // namespace kd
