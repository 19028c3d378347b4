/*
 * Runs a layered state machine compiled from an AnimatorController. Bind turns names into indices
 * and warns about broken transitions; ResetRuntime then gives layers and parameters their starting
 * values. Setters change parameters at once, while Play and CrossFade only leave a request on a
 * layer. Evaluate, which AnimationSystem calls, steps the layers in order: a request is applied
 * first, then time moves, then a transition may be taken, then the behaviours of the running
 * states are updated. Behaviours may call back into the animator, so rebinding and resetting wait
 * until the pass is over.
 */
#include "platform/anim/Animator.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/anim/AnimationSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Mathf.h"
#include "platform/scene/GameObject.h"

namespace kd {

namespace {
using PT = AnimatorControllerParameterType;

const char* TypeName(PT t) {
    switch (t) {
        case PT::Float:
            return "float";
        case PT::Int:
            return "int";
        case PT::Bool:
            return "bool";
        case PT::Trigger:
            return "trigger";
    }
    return "?";
}

// Time steps are divided by the state length, so a zero, negative or non-finite length becomes 1
// second.
float SafeLength(float length) { return std::isfinite(length) && length > 0 ? length : 1.0f; }
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

int AnimatorControllerParameter::nameHash() const { return Animator::StringToHash(name); }

bool AnimatorStateInfo::IsName(const std::string& n) const {
    if (name.empty()) return false;
    if (n == name) return true;
    // The layer-qualified form is compared in place, without building a string: for layer "Base"
    // and state "Run", "Base.Run" must have 4 + 1 + 3 = 8 characters.
    return n.size() == layerName.size() + 1 + name.size() && n.compare(0, layerName.size(), layerName) == 0 &&
           n[layerName.size()] == '.' && n.compare(layerName.size() + 1, std::string::npos, name) == 0;
}

int Animator::StringToHash(const std::string& name) {
    // 32-bit FNV-1a, read as a signed int.
    uint32_t h = 2166136261u;
    // The unsigned type keeps bytes from 0x80 up from being sign-extended into the hash. "a" gives
    // 0xE40C292C, which reads as -468965076 once signed.
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

Animator::Animator() = default;
// The registry holds raw pointers, so the animator must leave it before its memory goes.
Animator::~Animator() { AnimationSystem::Unregister(this); }

// ---- binding -----------------------------------------------------------------------------------

void Animator::Warn(const std::string& key, const std::string& message) const {
    // Each key is logged once per animator, so a bad call repeated every frame writes a single
    // line.
    if (!warned_.insert(key).second) return;
    const std::string who = gameObject() ? gameObject()->name() : std::string("?");
    Log::Warning("Animator on '{}': {}", who, message);
}

// Binds lazily when the controller pointer differs from the bound one; changes inside the same
// controller go unnoticed until Rebind. During a pass the old binding stays, because StepLayer
// holds references into it.
void Animator::EnsureBound() const {
    if (evaluating_) return;
    if (bound_.ctrl == runtimeAnimatorController) return;
    const_cast<Animator*>(this)->Bind();
}

// The order is fixed: parameters first, since conditions and speed parameters refer to them, then
// all states of a layer, then its transitions, which may lead to states declared later. Problems
// only warn; a faulty transition is kept but marked unusable. Without a controller everything is
// emptied.
void Animator::Bind() {
    bound_ = Bound{};
    bound_.ctrl = runtimeAnimatorController;
    if (!bound_.ctrl) {
        params_.clear();
        layers_.clear();
        return;
    }
    const AnimatorController& c = *bound_.ctrl;
    bound_.parameters = c.parameters;
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        const auto& p = c.parameters[i];
        if (!bound_.paramByName.emplace(p.name, static_cast<int>(i)).second) {
            Warn("dup-param:" + p.name, fmt::format("parameter '{}' is declared twice; the first one is used", p.name));
            continue;
        }
        bound_.paramByHash.emplace(p.nameHash(), static_cast<int>(i));
    }

    auto compile = [&](const AnimatorStateTransition& src, const LayerData& layer, const std::string& from) {
        Transition t;
        t.data = src;
        t.usable = true;
        auto d = layer.byName.find(src.destinationState);
        if (d == layer.byName.end()) {
            Warn("dest:" + layer.name + "." + src.destinationState,
                 fmt::format("transition from '{}' leads to '{}', which layer '{}' does not have; it never fires", from,
                             src.destinationState, layer.name));
            t.usable = false;
        } else {
            t.dest = d->second;
        }
        // With nothing to wait for, such a transition would fire on every step, so it is switched
        // off.
        if (src.conditions.empty() && !src.hasExitTime) {
            Warn("noconds:" + from + ">" + src.destinationState,
                 fmt::format("the transition from '{}' to '{}' has neither conditions nor an exit time; it never fires",
                             from, src.destinationState));
            t.usable = false;
        }
        for (const auto& cond : src.conditions) {
            auto p = bound_.paramByName.find(cond.parameter);
            int idx = -1;
            if (p == bound_.paramByName.end()) {
                Warn("cond:" + cond.parameter,
                     fmt::format("a transition from '{}' tests parameter '{}', which does not exist; it never fires",
                                 from, cond.parameter));
            } else {
                PT type = bound_.parameters[static_cast<size_t>(p->second)].type;
                bool boolish = type == PT::Bool || type == PT::Trigger;
                bool flagMode = cond.mode == AnimatorConditionMode::If || cond.mode == AnimatorConditionMode::IfNot;
                // Bool and Trigger go with If and IfNot, Float and Int with the comparing modes: a
                // Trigger tested with If gives true == true and fits, a Float tested with If gives
                // false == true and does not.
                if (boolish == flagMode) {
                    idx = p->second;
                } else {
                    Warn("condtype:" + cond.parameter,
                         fmt::format("a transition from '{}' tests {} parameter '{}' in a way that does not fit its "
                                     "type; it never fires",
                                     from, TypeName(type), cond.parameter));
                }
            }
            // One bad condition disables the whole transition. Its -1 is still pushed, so
            // params[i] keeps belonging to conditions[i].
            if (idx < 0) t.usable = false;
            t.params.push_back(idx);
        }
        return t;
    };

    for (const auto& srcLayer : c.layers) {
        LayerData L;
        L.name = srcLayer.name;
        L.defaultWeight = Mathf::Clamp01(Finite(srcLayer.defaultWeight, 1.0f));
        for (const auto& s : srcLayer.states) {
            StateData sd;
            sd.data.name = s.name;
            sd.data.tag = s.tag;
            sd.data.loop = s.loop;
            sd.data.speed = Finite(s.speed, 1.0f);
            sd.data.speedParameter = s.speedParameter;
            sd.data.behaviours = s.behaviours;
            sd.length = SafeLength(s.length);
            sd.shortHash = StringToHash(s.name);
            sd.fullHash = StringToHash(srcLayer.name + "." + s.name);
            // A state with a repeated name is still added, since the transition loop below pairs
            // states with the controller's by index; emplace leaves the name and hashes with the
            // first.
            int index = static_cast<int>(L.states.size());
            if (!L.byName.emplace(s.name, index).second) {
                Warn("dup-state:" + srcLayer.name + "." + s.name,
                     fmt::format("layer '{}' has two states named '{}'; the first one is used", srcLayer.name, s.name));
            }
            L.byName.emplace(srcLayer.name + "." + s.name, index);
            L.byHash.emplace(sd.shortHash, index);
            L.byHash.emplace(sd.fullHash, index);
            if (!s.speedParameter.empty()) {
                auto p = bound_.paramByName.find(s.speedParameter);
                if (p != bound_.paramByName.end() &&
                    bound_.parameters[static_cast<size_t>(p->second)].type == PT::Float)
                    sd.speedParam = p->second;
                else
                    Warn("speedparam:" + s.speedParameter,
                         fmt::format("state '{}' takes its speed from '{}', which is not a float parameter", s.name,
                                     s.speedParameter));
            }
            L.states.push_back(std::move(sd));
        }
        for (size_t i = 0; i < srcLayer.states.size(); ++i)
            for (const auto& tr : srcLayer.states[i].transitions)
                L.states[i].transitions.push_back(compile(tr, L, srcLayer.states[i].name));
        for (const auto& tr : srcLayer.anyStateTransitions) L.anyState.push_back(compile(tr, L, "Any State"));
        if (!L.states.empty()) {
            L.defaultState = 0;
            if (!srcLayer.defaultState.empty()) {
                auto d = L.byName.find(srcLayer.defaultState);
                if (d != L.byName.end())
                    L.defaultState = d->second;
                else
                    Warn("default:" + srcLayer.name,
                         fmt::format("layer '{}' starts in '{}', which it does not have; it starts in '{}'",
                                     srcLayer.name, srcLayer.defaultState, L.states[0].data.name));
            }
        }
        bound_.layers.push_back(std::move(L));
    }
    ResetRuntime();
}

// Puts parameters back to their defaults and layers back to their start states, dropping pending
// requests and running blends. OnStateExit is not raised for the states that were running. It must
// not run during a pass, as it clears the behaviour lists being walked.
void Animator::ResetRuntime() {
    params_.assign(bound_.parameters.size(), Param{});
    for (size_t i = 0; i < bound_.parameters.size(); ++i) {
        const auto& p = bound_.parameters[i];
        params_[i].f = p.defaultFloat;
        params_[i].i = p.defaultInt;
        params_[i].b = p.defaultBool;
    }
    // Each layer starts afresh in the storage it had, so a pooled character switched off and on
    // again allocates nothing (unless its states make behaviours anew).
    layers_.resize(bound_.layers.size());
    for (size_t l = 0; l < bound_.layers.size(); ++l) {
        const LayerData& L = bound_.layers[l];
        LayerRun& R = layers_[l];
        auto behaviours = std::move(R.behaviours);
        R = LayerRun{};
        R.behaviours = std::move(behaviours);
        R.weight = l == 0 ? 1.0f : L.defaultWeight;
        R.current = L.defaultState;
        R.behaviours.resize(L.states.size());
        for (size_t s = 0; s < L.states.size(); ++s) {
            R.behaviours[s].clear();
            // Factories are called again on every reset. An empty factory or a null result adds
            // nothing, so Enter, Exit and the updates need no null checks.
            for (const auto& factory : L.states[s].data.behaviours)
                if (factory)
                    if (auto b = factory()) R.behaviours[s].push_back(std::move(b));
        }
    }
}

// Recompiles even when the controller pointer is unchanged, which also resets parameters and
// states. Called from a behaviour, it is put off to the end of Evaluate.
void Animator::Rebind() {
    if (evaluating_) {
        rebindAfterEvaluate_ = true;
        return;
    }
    Bind();
}

void Animator::OnEnable() { AnimationSystem::Register(this); }

void Animator::OnDisable() {
    AnimationSystem::Unregister(this);
    // Start afresh now rather than when switched on again, so that what other components set while
    // they are switched on together with this one (a start state, parameters) is kept.
    if (keepAnimatorStateOnDisable || IsDestroying() || (gameObject() && gameObject()->IsDestroying())) return;
    // Called from a behaviour, the reset has to wait for the end of the pass. With nothing bound
    // yet there is nothing to reset, and the first bind does it.
    if (evaluating_)
        resetAfterEvaluate_ = true;
    else if (bound_.ctrl)
        ResetRuntime();
}

// ---- parameters --------------------------------------------------------------------------------

const std::vector<AnimatorControllerParameter>& Animator::parameters() const {
    EnsureBound();
    return bound_.parameters;
}

// Returns the index when op may use the parameter, otherwise warns and returns -1, which setters
// ignore and getters turn into 0 or false. So SetFloat on an int is dropped, not converted.
int Animator::CheckParamType(int index, PT type, const char* op, const std::string& key) const {
    PT actual = bound_.parameters[static_cast<size_t>(index)].type;
    if (actual == type) return index;
    // A trigger reads as a bool: set or not.
    if (actual == PT::Trigger && type == PT::Bool && std::string_view(op) == "GetBool") return index;
    Warn(std::string("type:") + op + ":" + key,
         fmt::format("{} on '{}', which is a {} parameter; ignored", op,
                     bound_.parameters[static_cast<size_t>(index)].name, TypeName(actual)));
    return -1;
}

// Binding happens here, so parameters set right after a controller is assigned land in the new one
// and not in values about to be thrown away.
bool Animator::NoController() const {
    EnsureBound();
    if (bound_.ctrl) return false;
    Warn("nocontroller", "has no controller; the call is ignored");
    return true;
}

int Animator::FindParam(const std::string& name, PT type, const char* op) const {
    if (NoController()) return -1;
    auto it = bound_.paramByName.find(name);
    if (it == bound_.paramByName.end()) {
        Warn("param:" + name, fmt::format("parameter '{}' does not exist", name));
        return -1;
    }
    return CheckParamType(it->second, type, op, name);
}

int Animator::FindParam(int id, PT type, const char* op) const {
    if (NoController()) return -1;
    auto it = bound_.paramByHash.find(id);
    if (it == bound_.paramByHash.end()) {
        Warn("param#" + std::to_string(id), fmt::format("no parameter has the id {}", id));
        return -1;
    }
    return CheckParamType(it->second, type, op, std::to_string(id));
}

// Writes a float at once or, when damped, moves it part of the way. The -1 of a failed FindParam
// is accepted and does nothing.
void Animator::DoSetFloat(int index, float value, float dampTime, float deltaTime, bool damped) {
    if (index < 0) return;
    Param& p = params_[static_cast<size_t>(index)];
    if (!std::isfinite(value)) {
        Warn("nan:" + bound_.parameters[static_cast<size_t>(index)].name,
             fmt::format("SetFloat on '{}' with a value that is not finite; ignored",
                         bound_.parameters[static_cast<size_t>(index)].name));
        return;
    }
    // A damp time that is not positive and finite means no smoothing. Clearing the velocity makes
    // a later damped call start from rest.
    if (!damped || !(dampTime > 0) || !std::isfinite(dampTime)) {
        p.f = value;
        p.velocity = 0;
        return;
    }
    if (!(deltaTime > 0) || !std::isfinite(deltaTime)) return;
    p.f = Mathf::SmoothDamp(p.f, value, p.velocity, dampTime, deltaTime);
    // If the smoothing overflows, the value jumps to its target, so NaN never stays in a parameter
    // to spoil conditions and state speeds.
    if (!std::isfinite(p.f) || !std::isfinite(p.velocity)) {
        p.f = value;
        p.velocity = 0;
    }
}

void Animator::SetFloat(const std::string& name, float value) {
    DoSetFloat(FindParam(name, PT::Float, "SetFloat"), value, 0, 0, false);
}
void Animator::SetFloat(int id, float value) { DoSetFloat(FindParam(id, PT::Float, "SetFloat"), value, 0, 0, false); }
void Animator::SetFloat(const std::string& name, float value, float dampTime, float deltaTime) {
    DoSetFloat(FindParam(name, PT::Float, "SetFloat"), value, dampTime, deltaTime, true);
}
void Animator::SetFloat(int id, float value, float dampTime, float deltaTime) {
    DoSetFloat(FindParam(id, PT::Float, "SetFloat"), value, dampTime, deltaTime, true);
}
float Animator::GetFloat(const std::string& name) const {
    int i = FindParam(name, PT::Float, "GetFloat");
    return i < 0 ? 0.0f : params_[static_cast<size_t>(i)].f;
}
float Animator::GetFloat(int id) const {
    int i = FindParam(id, PT::Float, "GetFloat");
    return i < 0 ? 0.0f : params_[static_cast<size_t>(i)].f;
}
void Animator::SetInteger(const std::string& name, int value) {
    int i = FindParam(name, PT::Int, "SetInteger");
    if (i >= 0) params_[static_cast<size_t>(i)].i = value;
}
void Animator::SetInteger(int id, int value) {
    int i = FindParam(id, PT::Int, "SetInteger");
    if (i >= 0) params_[static_cast<size_t>(i)].i = value;
}
int Animator::GetInteger(const std::string& name) const {
    int i = FindParam(name, PT::Int, "GetInteger");
    return i < 0 ? 0 : params_[static_cast<size_t>(i)].i;
}
int Animator::GetInteger(int id) const {
    int i = FindParam(id, PT::Int, "GetInteger");
    return i < 0 ? 0 : params_[static_cast<size_t>(i)].i;
}
void Animator::SetBool(const std::string& name, bool value) {
    int i = FindParam(name, PT::Bool, "SetBool");
    if (i >= 0) params_[static_cast<size_t>(i)].b = value;
}
void Animator::SetBool(int id, bool value) {
    int i = FindParam(id, PT::Bool, "SetBool");
    if (i >= 0) params_[static_cast<size_t>(i)].b = value;
}
// Also reads a trigger: true from SetTrigger until it is used up or reset.
bool Animator::GetBool(const std::string& name) const {
    int i = FindParam(name, PT::Bool, "GetBool");
    return i >= 0 && params_[static_cast<size_t>(i)].b;
}
bool Animator::GetBool(int id) const {
    int i = FindParam(id, PT::Bool, "GetBool");
    return i >= 0 && params_[static_cast<size_t>(i)].b;
}
// A trigger is a flag in the same field as a bool. It stays set until a transition that tests it
// is taken, ResetTrigger is called or the animator resets; setting it twice before then counts
// once.
void Animator::SetTrigger(const std::string& name) {
    int i = FindParam(name, PT::Trigger, "SetTrigger");
    if (i >= 0) params_[static_cast<size_t>(i)].b = true;
}
void Animator::SetTrigger(int id) {
    int i = FindParam(id, PT::Trigger, "SetTrigger");
    if (i >= 0) params_[static_cast<size_t>(i)].b = true;
}
void Animator::ResetTrigger(const std::string& name) {
    int i = FindParam(name, PT::Trigger, "ResetTrigger");
    if (i >= 0) params_[static_cast<size_t>(i)].b = false;
}
void Animator::ResetTrigger(int id) {
    int i = FindParam(id, PT::Trigger, "ResetTrigger");
    if (i >= 0) params_[static_cast<size_t>(i)].b = false;
}

// ---- layers ------------------------------------------------------------------------------------

bool Animator::ValidLayer(int layer, const char* op) const {
    if (NoController()) return false;
    if (layer >= 0 && layer < static_cast<int>(layers_.size())) return true;
    Warn(std::string("layer:") + std::to_string(layer),
         fmt::format("{}: there is no layer {} ({} layers)", op, layer, layers_.size()));
    return false;
}

int Animator::layerCount() const {
    EnsureBound();
    return static_cast<int>(layers_.size());
}

int Animator::GetLayerIndex(const std::string& layerName) const {
    EnsureBound();
    for (size_t i = 0; i < bound_.layers.size(); ++i)
        if (bound_.layers[i].name == layerName) return static_cast<int>(i);
    return -1;
}

std::string Animator::GetLayerName(int layer) const {
    if (!ValidLayer(layer, "GetLayerName")) return {};
    return bound_.layers[static_cast<size_t>(layer)].name;
}

float Animator::GetLayerWeight(int layer) const {
    if (!ValidLayer(layer, "GetLayerWeight")) return 0;
    return layers_[static_cast<size_t>(layer)].weight;
}

// Clamped to 0..1, so 1.5 becomes 1. The weight does not affect stepping: a layer at 0 still runs
// its states, transitions and behaviours.
void Animator::SetLayerWeight(int layer, float weight) {
    if (!ValidLayer(layer, "SetLayerWeight")) return;
    if (!std::isfinite(weight)) {
        Warn("weight:" + std::to_string(layer), "SetLayerWeight with a weight that is not finite; ignored");
        return;
    }
    layers_[static_cast<size_t>(layer)].weight = Mathf::Clamp01(weight);
}

// ---- state queries -----------------------------------------------------------------------------

float Animator::StateRate(const StateData& s) const {
    // The rate is the state's speed times its speed parameter: 1.5 with a parameter at 2 gives 3.
    // A negative or non-finite result becomes 0, so a state can stand still but never runs
    // backwards.
    float mult = s.speedParam >= 0 ? params_[static_cast<size_t>(s.speedParam)].f : 1.0f;
    float r = s.data.speed * mult;
    return std::isfinite(r) && r > 0 ? r : 0.0f;
}

// An index out of range gives an empty info, for which IsName is false. speedMultiplier is the raw
// parameter, so it may be negative where StateRate uses 0.
AnimatorStateInfo Animator::MakeInfo(int layer, int state, float time) const {
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(bound_.layers.size())) return info;
    const LayerData& L = bound_.layers[static_cast<size_t>(layer)];
    if (state < 0 || state >= static_cast<int>(L.states.size())) return info;
    const StateData& s = L.states[static_cast<size_t>(state)];
    info.name = s.data.name;
    info.layerName = L.name;
    info.shortNameHash = s.shortHash;
    info.fullPathHash = s.fullHash;
    info.tag = s.data.tag;
    info.normalizedTime = time;
    info.length = s.length;
    info.speed = s.data.speed;
    info.speedMultiplier = s.speedParam >= 0 ? params_[static_cast<size_t>(s.speedParam)].f : 1.0f;
    info.loop = s.data.loop;
    return info;
}

// A request does not show here until a step applies it: right after Play this still reports the
// old state.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!ValidLayer(layer, "GetCurrentAnimatorStateInfo")) return {};
    const LayerRun& R = layers_[static_cast<size_t>(layer)];
    return MakeInfo(layer, R.current, R.currentTime);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!ValidLayer(layer, "GetNextAnimatorStateInfo")) return {};
    const LayerRun& R = layers_[static_cast<size_t>(layer)];
    if (R.next < 0) return {};
    return MakeInfo(layer, R.next, R.nextTime);
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    AnimatorTransitionInfo t;
    if (!ValidLayer(layer, "GetAnimatorTransitionInfo")) return t;
    const LayerRun& R = layers_[static_cast<size_t>(layer)];
    if (R.next < 0) return t;
    t.active = true;
    t.duration = R.duration;
    t.normalizedTime = R.duration > 0 ? Mathf::Clamp01(R.elapsed / R.duration) : 1.0f;
    t.anyState = R.anyState;
    return t;
}

bool Animator::IsInTransition(int layer) const {
    if (!ValidLayer(layer, "IsInTransition")) return false;
    return layers_[static_cast<size_t>(layer)].next >= 0;
}

bool Animator::HasState(int layer, int stateNameHash) const {
    EnsureBound();
    if (layer < 0 || layer >= static_cast<int>(bound_.layers.size())) return false;
    return bound_.layers[static_cast<size_t>(layer)].byHash.count(stateNameHash) > 0;
}

// ---- requests ----------------------------------------------------------------------------------

int Animator::ResolveState(const std::string& name, int hash, int layer, int& layerOut) const {
    // Returns the state's index and writes its layer to layerOut, or returns -1 after a warning. A
    // hash of 0 means that the name is used.
    if (NoController()) return -1;
    const bool byName = hash == 0;
    // Named only for a warning: a found state costs no string.
    auto label = [&] { return byName ? "'" + name + "'" : "with id " + std::to_string(hash); };
    auto lookup = [&](const LayerData& L) -> int {
        if (byName) {
            auto it = L.byName.find(name);
            return it == L.byName.end() ? -1 : it->second;
        }
        auto it = L.byHash.find(hash);
        return it == L.byHash.end() ? -1 : it->second;
    };
    // A layer of 0 or more is searched alone; with a negative one the first layer that has the
    // state wins.
    if (layer >= 0) {
        if (!ValidLayer(layer, "Play/CrossFade")) return -1;
        int s = lookup(bound_.layers[static_cast<size_t>(layer)]);
        if (s < 0)
            Warn("state:" + std::to_string(layer) + ":" + label(),
                 fmt::format("layer '{}' has no state {}", bound_.layers[static_cast<size_t>(layer)].name, label()));
        layerOut = layer;
        return s;
    }
    for (size_t l = 0; l < bound_.layers.size(); ++l) {
        int s = lookup(bound_.layers[l]);
        if (s >= 0) {
            layerOut = static_cast<int>(l);
            return s;
        }
    }
    Warn("state:" + label(), fmt::format("no layer has a state {}", label()));
    return -1;
}

// Shared end of the Play and CrossFade calls. It only stores the request for StepLayer, so no
// behaviour is called from inside Play. A layer holds one request: the last one before a step
// wins, and an unknown state leaves the earlier one in place.
void Animator::Request_(const std::string& name, int hash, int layer, RequestKind kind, float duration,
                        bool fixedDuration, float offset, bool offsetIsFixed) {
    int l = -1;
    int s = ResolveState(name, hash, layer, l);
    if (s < 0) return;
    const StateData& target = bound_.layers[static_cast<size_t>(l)].states[static_cast<size_t>(s)];
    Request r;
    r.kind = kind;
    r.state = s;
    r.duration = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
    r.fixedDuration = fixedDuration;
    offset = Finite(offset, 0.0f);
    // Offsets are stored as a share of the target's length: 0.5 s into a 2 s state becomes 0.25.
    // Negative ones become 0.
    r.offset = std::max(0.0f, offsetIsFixed ? offset / target.length : offset);
    layers_[static_cast<size_t>(l)].request = r;
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    Request_(stateName, 0, layer, RequestKind::Play, 0, true, normalizedTime, false);
}
void Animator::Play(int stateNameHash, int layer, float normalizedTime) {
    Request_({}, stateNameHash, layer, RequestKind::Play, 0, true, normalizedTime, false);
}
void Animator::PlayInFixedTime(const std::string& stateName, int layer, float fixedTime) {
    Request_(stateName, 0, layer, RequestKind::Play, 0, true, fixedTime, true);
}
// The duration is a share of the length of the state being left, known only when the request is
// applied, so it is stored unconverted. The offset is a share of the target's length.
void Animator::CrossFade(const std::string& stateName, float normalizedDuration, int layer,
                         float normalizedTimeOffset) {
    Request_(stateName, 0, layer, RequestKind::CrossFade, normalizedDuration, false, normalizedTimeOffset, false);
}
void Animator::CrossFade(int stateNameHash, float normalizedDuration, int layer, float normalizedTimeOffset) {
    Request_({}, stateNameHash, layer, RequestKind::CrossFade, normalizedDuration, false, normalizedTimeOffset, false);
}
void Animator::CrossFadeInFixedTime(const std::string& stateName, float fixedDuration, int layer,
                                    float fixedTimeOffset) {
    Request_(stateName, 0, layer, RequestKind::CrossFade, fixedDuration, true, fixedTimeOffset, true);
}
void Animator::CrossFadeInFixedTime(int stateNameHash, float fixedDuration, int layer, float fixedTimeOffset) {
    Request_({}, stateNameHash, layer, RequestKind::CrossFade, fixedDuration, true, fixedTimeOffset, true);
}

// ---- stepping ----------------------------------------------------------------------------------

void Animator::Enter(int layer, int state, float time) {
    if (state < 0) return;
    auto& list = layers_[static_cast<size_t>(layer)].behaviours[static_cast<size_t>(state)];
    if (list.empty()) return;
    AnimatorStateInfo info = MakeInfo(layer, state, time);
    for (auto& b : list) b->OnStateEnter(*this, info, layer);
}

void Animator::Exit(int layer, int state, float time) {
    if (state < 0) return;
    auto& list = layers_[static_cast<size_t>(layer)].behaviours[static_cast<size_t>(state)];
    if (list.empty()) return;
    AnimatorStateInfo info = MakeInfo(layer, state, time);
    for (auto& b : list) b->OnStateExit(*this, info, layer);
}

// Begins a blend to dest, or switches at once when the duration is 0. During a blend the old state
// stays current and keeps running; CompleteTransition raises its exit. No other blend may be
// running at the call, or its destination would be dropped without an exit.
void Animator::StartTransition(int layer, int dest, float durationSeconds, float offset, bool anyState) {
    LayerRun& R = layers_[static_cast<size_t>(layer)];
    R.next = dest;
    R.nextTime = offset;
    R.duration = durationSeconds;
    R.elapsed = 0;
    R.anyState = anyState;
    if (durationSeconds > 0) {
        Enter(layer, dest, offset);
        return;
    }
    // No blend: the old state is left before the new one is entered.
    const int old = R.current;
    const float oldTime = R.currentTime;
    R.current = dest;
    R.currentTime = offset;
    R.next = -1;
    R.nextTime = 0;
    R.duration = R.elapsed = 0;
    R.anyState = false;
    Exit(layer, old, oldTime);
    Enter(layer, dest, offset);
}

// Makes the destination current. Its time carries over, so a state blended in up to 0.3 goes on
// from 0.3. Only the old state is told, as the new one was entered when the blend began.
void Animator::CompleteTransition(int layer) {
    LayerRun& R = layers_[static_cast<size_t>(layer)];
    if (R.next < 0) return;
    const int old = R.current;
    const float oldTime = R.currentTime;
    R.current = R.next;
    R.currentTime = R.nextTime;
    R.next = -1;
    R.nextTime = 0;
    R.duration = R.elapsed = 0;
    R.anyState = false;
    Exit(layer, old, oldTime);
}

// All conditions must hold; an empty list holds, which leaves the decision to the exit time.
// Callers check usable first, as an unusable transition may have -1 in params.
bool Animator::ConditionsHold(const Transition& t) const {
    for (size_t i = 0; i < t.data.conditions.size(); ++i) {
        const AnimatorCondition& c = t.data.conditions[i];
        const Param& p = params_[static_cast<size_t>(t.params[i])];
        const bool isInt = bound_.parameters[static_cast<size_t>(t.params[i])].type == PT::Int;
        const float v = isInt ? static_cast<float>(p.i) : p.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = p.b;
                break;
            case AnimatorConditionMode::IfNot:
                ok = !p.b;
                break;
            case AnimatorConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = v < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                // Ints are compared with the rounded threshold, so 2.6 matches 3; floats have to
                // match exactly.
                ok = isInt ? p.i == static_cast<int>(std::lround(c.threshold)) : v == c.threshold;
                break;
            case AnimatorConditionMode::NotEqual:
                ok = isInt ? p.i != static_cast<int>(std::lround(c.threshold)) : v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Times count lengths of the state: 1.75 is three quarters through the second loop. prev is the
// time before this step, now the time after it.
bool Animator::ExitTimeReached(const Transition& t, const StateData& src, float prev, float now) const {
    if (!t.data.hasExitTime) return true;
    const float e = std::max(0.0f, Finite(t.data.exitTime, 0.0f));
    if (now < e) return false;
    if (!src.data.loop) return true;  // a finished one-shot keeps waiting for the rest of the conditions
    // Looping: the moments e, e + 1, e + 2, ...; one of them must fall in (prev, now].
    const float k = std::floor(now - e);
    // k picks the latest such moment not after now. With e = 0.75, a step from 1.7 to 1.8 gives k
    // = 1 and 1.75 > 1.7, so it fires; the next, from 1.8 to 1.9, gives 1.75 again and does not.
    return e + k > prev;
}

// Takes at most one transition. Any-state ones are tried before the state's own, each list in
// declared order, and the first match wins. During a blend the caller sets anyStateOnly, so the
// state's own transitions wait until it is over.
void Animator::EvaluateTransitions(int layer, float prev, float now, bool anyStateOnly) {
    LayerRun& R = layers_[static_cast<size_t>(layer)];
    const LayerData& L = bound_.layers[static_cast<size_t>(layer)];
    if (R.current < 0) return;
    const Transition* chosen = nullptr;
    bool fromAny = false;
    for (const Transition& t : L.anyState) {
        // Skipping the state already being blended to keeps a condition that stays true from
        // restarting the blend on every step.
        if (!t.usable || t.dest == R.next || (t.dest == R.current && !t.data.canTransitionToSelf)) continue;
        if (!ConditionsHold(t)) continue;
        chosen = &t;
        fromAny = true;
        break;
    }
    if (!chosen && !anyStateOnly)
        for (const Transition& t : L.states[static_cast<size_t>(R.current)].transitions) {
            if (!t.usable || !ConditionsHold(t) ||
                !ExitTimeReached(t, L.states[static_cast<size_t>(R.current)], prev, now))
                continue;
            chosen = &t;
            break;
        }
    if (!chosen) return;
    // Only the transition taken uses up its triggers; those tested by others stay set. This comes
    // before the callbacks, so a trigger set again in OnStateEnter is not lost.
    for (size_t i = 0; i < chosen->data.conditions.size(); ++i)
        if (bound_.parameters[static_cast<size_t>(chosen->params[i])].type == PT::Trigger)
            params_[static_cast<size_t>(chosen->params[i])].b = false;
    // An any-state transition may cut into a blend: the blend completes first.
    if (R.next >= 0) CompleteTransition(layer);
    float d = Finite(chosen->data.duration, 0.0f);
    // A relative duration is a share of the current state's length: 0.25 of 2 s is 0.5 s. After an
    // interrupted blend that is the state just blended in.
    if (!chosen->data.hasFixedDuration) d *= L.states[static_cast<size_t>(R.current)].length;
    StartTransition(layer, chosen->dest, std::max(0.0f, d), std::max(0.0f, Finite(chosen->data.offset, 0.0f)), fromAny);
}

void Animator::ApplyRequest(int layer) {
    LayerRun& R = layers_[static_cast<size_t>(layer)];
    Request r = R.request;
    // Cleared before the callbacks run, so a request that a behaviour makes here is kept for the
    // next step.
    R.request = Request{};
    if (r.kind == RequestKind::None) return;
    const LayerData& L = bound_.layers[static_cast<size_t>(layer)];
    if (r.kind == RequestKind::Play) {
        const int oldNext = R.next;
        const float oldNextTime = R.nextTime;
        const int old = R.current;
        const float oldTime = R.currentTime;
        R.next = -1;
        R.duration = R.elapsed = 0;
        R.anyState = false;
        R.current = r.state;
        R.currentTime = r.offset;
        // An instant switch: what played is left before the new state is entered.
        Exit(layer, old, oldTime);
        // A blend that is cut short had entered both its states, so both are left.
        if (oldNext >= 0) Exit(layer, oldNext, oldNextTime);
        Enter(layer, r.state, r.offset);
        return;
    }
    if (R.next >= 0) {
        // Already blending there: the request is dropped and the blend goes on with its own
        // duration and offset.
        if (R.next == r.state) return;
        CompleteTransition(layer);
    }
    float d = r.duration;
    if (!r.fixedDuration) d *= R.current >= 0 ? L.states[static_cast<size_t>(R.current)].length : 1.0f;
    StartTransition(layer, r.state, d, r.offset, false);
}

// The order matters: the request goes first, so a state started by Play already advances by dt in
// this step, and behaviours are updated last, so they see the states the step ended in. A layer
// without states does nothing.
void Animator::StepLayer(int layer, float dt) {
    LayerRun& R = layers_[static_cast<size_t>(layer)];
    const LayerData& L = bound_.layers[static_cast<size_t>(layer)];
    if (L.states.empty()) return;
    if (!R.entered) {
        // The start state is entered on the first step; a request made before it replaces it.
        R.entered = true;
        // Play swaps the start state without entering the default one. A CrossFade is left for
        // ApplyRequest, which blends out of the start state once that is entered.
        if (R.request.kind == RequestKind::Play) {
            R.current = R.request.state;
            R.currentTime = R.request.offset;
            R.request = Request{};
        }
        Enter(layer, R.current, R.currentTime);
    }
    ApplyRequest(layer);

    // Read after ApplyRequest, so a blend requested now gets its first dt here, while one started
    // by a transition below begins counting on the next step.
    const bool wasBlending = R.next >= 0;
    const float prev = R.currentTime;
    // Time counts lengths, not seconds: dt 0.1 at rate 2 in a state of 0.5 s adds 0.4. It is not
    // wrapped for loops, so 2.4 means the third round.
    R.currentTime +=
        dt * StateRate(L.states[static_cast<size_t>(R.current)]) / L.states[static_cast<size_t>(R.current)].length;
    // A step that completes a blend tests no transitions; the new state's own ones are first
    // looked at in the next step.
    if (wasBlending) {
        const StateData& n = L.states[static_cast<size_t>(R.next)];
        R.nextTime += dt * StateRate(n) / n.length;
        // The blend runs on the animator's time alone; state speeds do not shorten it.
        R.elapsed += dt;
        // A little slack so that a blend of n frames ends on the n-th frame despite rounding.
        if (R.elapsed >= R.duration - 1e-5f)
            CompleteTransition(layer);
        else
            EvaluateTransitions(layer, prev, R.currentTime, true);
    } else {
        EvaluateTransitions(layer, prev, R.currentTime, false);
    }

    auto update = [&](int state, float time) {
        auto& list = R.behaviours[static_cast<size_t>(state)];
        if (list.empty()) return;
        AnimatorStateInfo info = MakeInfo(layer, state, time);
        for (auto& b : list) b->OnStateUpdate(*this, info, layer);
    };
    // Taken after the transitions: a state just left gets no update, and one just entered gets its
    // enter and an update in the same step. In a blend the old state is updated before the new
    // one.
    const int cur = R.current, nxt = R.next;
    const float curT = R.currentTime, nxtT = R.nextTime;
    update(cur, curT);
    if (nxt >= 0) update(nxt, nxtT);
}

void Animator::Evaluate(float deltaTime) {
    EnsureBound();
    if (!bound_.ctrl) return;
    float s = std::isfinite(speed) && speed > 0 ? speed : 0.0f;
    // A step of 0 still runs in full: requests are applied, conditions can fire transitions and
    // behaviours are updated; only the times stand still.
    float dt = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime * s : 0.0f;
    // While this is set, Bind and ResetRuntime are held off, since the steps keep references into
    // bound_ and layers_.
    evaluating_ = true;
    for (size_t l = 0; l < layers_.size(); ++l) StepLayer(static_cast<int>(l), dt);
    evaluating_ = false;
    if (rebindAfterEvaluate_) {
        rebindAfterEvaluate_ = resetAfterEvaluate_ = false;
        Bind();
    } else if (resetAfterEvaluate_) {
        resetAfterEvaluate_ = false;
        ResetRuntime();
    }
}

}  // namespace kd
