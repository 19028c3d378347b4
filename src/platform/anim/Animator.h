#pragma once
// Plays an animator controller on an object: parameters, one state machine per layer, cross-fades
// and state behaviours. The animation system steps every enabled animator on an active object once
// a frame, after Update, with the scaled frame time times `speed`.
//
// Play and the cross-fades are requests: they take effect at the animator's next step (within the
// same frame when made during Update), so the state information read right after the call still
// shows the state that was playing. Names that the controller does not have, and parameters used
// with the wrong type, write one warning per animator and name to the log and are otherwise ignored.
//
// The animator binds its controller the first time it is used after `runtimeAnimatorController`
// changes: it takes a copy of the controller's data and makes its own state behaviours. Later changes
// to the controller's data reach the animator through Rebind.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/AnimatorStateInfo.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/scene/Component.h"

namespace kd {

class Animator : public Component {
public:
    AnimatorControllerPtr runtimeAnimatorController;
    // Kept for the game to read and set; poses are procedural, so the animator never moves the body.
    bool applyRootMotion = false;
    float speed = 1;  // below 0 or not finite counts as 0
    // When false (the default) switching the animator or its object off starts the controller
    // afresh: default states, default parameters, default layer weights, new state behaviours.
    bool keepAnimatorStateOnDisable = false;

    Animator();
    ~Animator() override;

    static int StringToHash(const std::string& name);

    // ---- parameters ----
    void SetFloat(const std::string& name, float value);
    void SetFloat(int id, float value);
    // Moves the float towards value with critically damped smoothing over dampTime seconds,
    // keeping a velocity per parameter between calls.
    void SetFloat(const std::string& name, float value, float dampTime, float deltaTime);
    void SetFloat(int id, float value, float dampTime, float deltaTime);
    float GetFloat(const std::string& name) const;
    float GetFloat(int id) const;
    void SetInteger(const std::string& name, int value);
    void SetInteger(int id, int value);
    int GetInteger(const std::string& name) const;
    int GetInteger(int id) const;
    void SetBool(const std::string& name, bool value);
    void SetBool(int id, bool value);
    // Also reads whether a trigger is set.
    bool GetBool(const std::string& name) const;
    bool GetBool(int id) const;
    // A trigger stays set until a transition uses it or ResetTrigger clears it.
    void SetTrigger(const std::string& name);
    void SetTrigger(int id);
    void ResetTrigger(const std::string& name);
    void ResetTrigger(int id);
    bool IsParameterControlledByCurve(const std::string&) const { return false; }
    // The controller's parameters (empty without a controller).
    const std::vector<AnimatorControllerParameter>& parameters() const;
    int parameterCount() const { return static_cast<int>(parameters().size()); }

    // ---- states ----
    // layer -1: the first layer that has the state. A name may be the state's own name or
    // "Layer.State"; the int overloads take either hash.
    void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
    void Play(int stateNameHash, int layer = -1, float normalizedTime = 0);
    void PlayInFixedTime(const std::string& stateName, int layer = -1, float fixedTime = 0);
    // The blend lasts normalizedDuration times the length of the state playing now; the target
    // starts at normalizedTimeOffset. A cross-fade to the state the layer is already blending into
    // is ignored; one made during another blend first completes that blend.
    void CrossFade(const std::string& stateName, float normalizedDuration, int layer = -1,
                   float normalizedTimeOffset = 0);
    void CrossFade(int stateNameHash, float normalizedDuration, int layer = -1, float normalizedTimeOffset = 0);
    void CrossFadeInFixedTime(const std::string& stateName, float fixedDuration, int layer = -1,
                              float fixedTimeOffset = 0);
    void CrossFadeInFixedTime(int stateNameHash, float fixedDuration, int layer = -1, float fixedTimeOffset = 0);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The state being blended into; an empty info (valid() false) outside a transition.
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
    bool IsInTransition(int layer) const;
    bool HasState(int layer, int stateNameHash) const;

    // ---- layers ----
    int layerCount() const;
    int GetLayerIndex(const std::string& layerName) const;  // -1 when missing
    std::string GetLayerName(int layer) const;
    float GetLayerWeight(int layer) const;
    // Clamped to [0, 1]; values that are not finite are ignored with a warning.
    void SetLayerWeight(int layer, float weight);

    // Back to the controller's defaults: states, parameters, weights and new state behaviours.
    // Also picks up changes made to the controller's data since it was bound.
    void Rebind();
    bool isInitialized() const { return bound_.ctrl != nullptr; }
    bool hasController() const { return runtimeAnimatorController != nullptr; }

    // Advances the state machines by deltaTime × speed (the animation system calls this).
    void Evaluate(float deltaTime);

    // This animator's instances of behaviours of type T, over all layers and states.
    template <typename T>
    T* GetBehaviour() {
        EnsureBound();
        for (auto& layer : layers_)
            for (auto& state : layer.behaviours)
                for (auto& b : state)
                    if (auto* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetBehaviours() {
        EnsureBound();
        std::vector<T*> out;
        for (auto& layer : layers_)
            for (auto& state : layer.behaviours)
                for (auto& b : state)
                    if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
        return out;
    }

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Param {
        float f = 0;
        int i = 0;
        bool b = false;
        float velocity = 0;
    };
    struct Transition {
        AnimatorStateTransition data;
        int dest = -1;
        std::vector<int> params;  // parameter index per condition, -1 when unusable
        bool usable = false;
    };
    struct StateData {
        AnimatorState data;  // transitions and behaviours moved into the compiled form
        float length = 1;
        int speedParam = -1;
        int shortHash = 0, fullHash = 0;
        std::vector<Transition> transitions;
    };
    struct LayerData {
        std::string name;
        float defaultWeight = 1;
        int defaultState = -1;
        std::vector<StateData> states;
        std::vector<Transition> anyState;
        std::unordered_map<std::string, int> byName;
        std::unordered_map<int, int> byHash;
    };
    struct Bound {
        AnimatorControllerPtr ctrl;  // the controller bound (kept to notice a change)
        std::vector<AnimatorControllerParameter> parameters;
        std::unordered_map<std::string, int> paramByName;
        std::unordered_map<int, int> paramByHash;
        std::vector<LayerData> layers;
    };
    enum class RequestKind { None, Play, CrossFade };
    struct Request {
        RequestKind kind = RequestKind::None;
        int state = -1;
        float duration = 0;  // seconds when fixed, else a fraction of the current state
        bool fixedDuration = true;
        float offset = 0;  // normalised
    };
    struct LayerRun {
        float weight = 1;
        int current = -1;
        float currentTime = 0;
        int next = -1;
        float nextTime = 0;
        float duration = 0, elapsed = 0;
        bool anyState = false;
        bool entered = false;
        Request request;
        std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours;
    };

    void EnsureBound() const;
    void Bind();
    void ResetRuntime();
    int FindParam(const std::string& name, AnimatorControllerParameterType type, const char* op) const;
    int FindParam(int id, AnimatorControllerParameterType type, const char* op) const;
    int CheckParamType(int index, AnimatorControllerParameterType type, const char* op, const std::string& key) const;
    void DoSetFloat(int index, float value, float dampTime, float deltaTime, bool damped);
    // Finds the state for a request: fills layerOut and returns the state index, or -1 (warned).
    int ResolveState(const std::string& name, int hash, int layer, int& layerOut) const;
    void Request_(const std::string& name, int hash, int layer, RequestKind kind, float duration, bool fixedDuration,
                  float offset, bool offsetIsFixed);
    bool ValidLayer(int layer, const char* op) const;
    bool NoController() const;
    void Warn(const std::string& key, const std::string& message) const;

    AnimatorStateInfo MakeInfo(int layer, int state, float time) const;
    float StateRate(const StateData& s) const;
    bool ConditionsHold(const Transition& t) const;
    bool ExitTimeReached(const Transition& t, const StateData& src, float prev, float now) const;
    void StartTransition(int layer, int dest, float durationSeconds, float offset, bool anyState);
    void CompleteTransition(int layer);
    void EvaluateTransitions(int layer, float prev, float now, bool anyStateOnly);
    void ApplyRequest(int layer);
    void Enter(int layer, int state, float time);
    void Exit(int layer, int state, float time);
    void StepLayer(int layer, float dt);

    mutable Bound bound_;
    mutable std::vector<Param> params_;
    mutable std::vector<LayerRun> layers_;
    mutable std::set<std::string> warned_;
    bool evaluating_ = false;
    bool rebindAfterEvaluate_ = false;
    bool resetAfterEvaluate_ = false;
};

}  // namespace kd
