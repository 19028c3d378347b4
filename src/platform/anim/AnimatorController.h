#pragma once
// Animator controllers as plain data, built in code by the content: parameters, layers, states,
// transitions with conditions, and the state behaviours each animator instantiates for itself.
//
// Layers, states and transitions live in deques, so a reference returned by AddLayer, AddState
// or AddTransition stays valid while more are added:
//
//     auto c = std::make_shared<AnimatorController>("Player");
//     c->AddParameter("Speed", AnimatorControllerParameterType::Float);
//     auto& base = c->AddLayer("Base Layer");
//     auto& idle = base.AddState("Idle", 2.0f, true);
//     auto& walk = base.AddState("Walk", 1.0f, true);
//     idle.AddTransition("Walk").When(AnimatorConditionMode::Greater, "Speed", 0.1f).Fixed(0.25f);
//     walk.AddTransition("Idle").When(AnimatorConditionMode::Less, "Speed", 0.1f);
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kd {

class StateMachineBehaviour;

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;  // also the starting state of a trigger
    int nameHash() const;
};

enum class AnimatorConditionMode {
    If,        // bool true, or trigger set
    IfNot,     // bool false (not meaningful for triggers)
    Greater,   // float or int above the threshold
    Less,      // float or int below the threshold
    Equals,    // int (or float) equal to the threshold
    NotEqual,  // int (or float) different from the threshold
};

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

// A transition out of a state, or out of "any state" when it sits in a layer's
// anyStateTransitions. It fires when every condition holds and, with hasExitTime, once the source
// state's normalised time reaches exitTime (for looping states: each time it passes exitTime + k,
// k = 0, 1, 2, ...). A transition without conditions and without exit time never fires.
struct AnimatorStateTransition {
    std::string destinationState;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 0.75f;  // normalised time of the source state
    bool hasFixedDuration = true;
    float duration = 0.25f;           // seconds, or a fraction of the source state's length
    float offset = 0;                 // normalised start time in the destination
    bool canTransitionToSelf = true;  // any-state transitions only

    AnimatorStateTransition& When(AnimatorConditionMode mode, std::string parameter, float threshold = 0) {
        conditions.push_back({mode, std::move(parameter), threshold});
        return *this;
    }
    AnimatorStateTransition& ExitTime(float normalizedTime) {
        hasExitTime = true;
        exitTime = normalizedTime;
        return *this;
    }
    AnimatorStateTransition& Fixed(float seconds) {
        hasFixedDuration = true;
        duration = seconds;
        return *this;
    }
    AnimatorStateTransition& Normalized(float fraction) {
        hasFixedDuration = false;
        duration = fraction;
        return *this;
    }
    AnimatorStateTransition& Offset(float normalizedTime) {
        offset = normalizedTime;
        return *this;
    }
    AnimatorStateTransition& ToSelf(bool allowed) {
        canTransitionToSelf = allowed;
        return *this;
    }
};

struct AnimatorState {
    using BehaviourFactory = std::function<std::unique_ptr<StateMachineBehaviour>()>;

    std::string name;
    std::string tag;
    float length = 1;  // seconds at speed 1; 0 or less (or not finite) counts as 1 s, like an empty state
    bool loop = false;
    float speed = 1;
    std::string speedParameter;  // a float parameter multiplying speed; empty for none
    std::deque<AnimatorStateTransition> transitions;
    // Each animator makes its own instances from these when it binds the controller.
    std::vector<BehaviourFactory> behaviours;

    AnimatorStateTransition& AddTransition(std::string destination) {
        transitions.emplace_back();
        transitions.back().destinationState = std::move(destination);
        return transitions.back();
    }
    AnimatorState& AddBehaviour(BehaviourFactory factory) {
        behaviours.push_back(std::move(factory));
        return *this;
    }
    // Instances of T, each made with a copy of the given arguments.
    template <typename T, typename... A>
    AnimatorState& AddBehaviour(A... args) {
        behaviours.push_back(
            [args...]() -> std::unique_ptr<StateMachineBehaviour> { return std::make_unique<T>(args...); });
        return *this;
    }
};

struct AnimatorControllerLayer {
    std::string name;
    float defaultWeight = 1;  // the first layer always plays at full weight
    std::deque<AnimatorState> states;
    std::string defaultState;  // empty: the first state
    std::deque<AnimatorStateTransition> anyStateTransitions;

    AnimatorState& AddState(std::string stateName, float length = 1, bool loop = false, float speed = 1) {
        states.emplace_back();
        AnimatorState& s = states.back();
        s.name = std::move(stateName);
        s.length = length;
        s.loop = loop;
        s.speed = speed;
        return s;
    }
    AnimatorStateTransition& AddAnyStateTransition(std::string destination) {
        anyStateTransitions.emplace_back();
        anyStateTransitions.back().destinationState = std::move(destination);
        return anyStateTransitions.back();
    }
};

class AnimatorController {
public:
    AnimatorController() = default;
    explicit AnimatorController(std::string n) : name(std::move(n)) {}

    std::string name;
    std::vector<AnimatorControllerParameter> parameters;
    std::deque<AnimatorControllerLayer> layers;

    // The reference is good until the next parameter is added.
    AnimatorControllerParameter& AddParameter(std::string paramName, AnimatorControllerParameterType type) {
        parameters.push_back({std::move(paramName), type, 0, 0, false});
        return parameters.back();
    }
    void AddFloat(std::string paramName, float defaultValue = 0) {
        AddParameter(std::move(paramName), AnimatorControllerParameterType::Float).defaultFloat = defaultValue;
    }
    void AddInt(std::string paramName, int defaultValue = 0) {
        AddParameter(std::move(paramName), AnimatorControllerParameterType::Int).defaultInt = defaultValue;
    }
    void AddBool(std::string paramName, bool defaultValue = false) {
        AddParameter(std::move(paramName), AnimatorControllerParameterType::Bool).defaultBool = defaultValue;
    }
    void AddTrigger(std::string paramName) {
        AddParameter(std::move(paramName), AnimatorControllerParameterType::Trigger);
    }

    AnimatorControllerLayer& AddLayer(std::string layerName, float defaultWeight = 1) {
        layers.emplace_back();
        layers.back().name = std::move(layerName);
        layers.back().defaultWeight = defaultWeight;
        return layers.back();
    }
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

}  // namespace kd
