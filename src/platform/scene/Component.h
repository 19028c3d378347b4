#pragma once
// A behaviour attached to a game object. Every hook is virtual with an empty default; only
// components that override a per-frame hook are visited in that phase.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/scene/Sequence.h"

namespace kd {

class GameObject;
class Transform;
class Collider;
struct Collision;
struct ControllerColliderHit;

enum PhaseMask : unsigned {
    kPhaseUpdate = 1u << 0,
    kPhaseLateUpdate = 1u << 1,
    kPhaseFixedUpdate = 1u << 2,
};

class Component : public Object {
public:
    // Lower runs first within each phase; ties run in creation order. A class that needs a
    // place in the order redeclares this constant.
    static constexpr int kExecutionOrder = 0;

    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const { return activeAndEnabled_; }

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;

    // Timed sequences. They stop when this object is switched off or destroyed, not when only
    // this component is disabled.
    SequenceHandle StartSequence(Sequence seq, std::string name = {});
    void StopSequence(const SequenceHandle& handle);
    void StopSequence(const std::string& name);
    void StopAllSequences();

    // Delayed calls of methods the component registered by name (scaled time).
    void RegisterInvokable(const std::string& name, std::function<void()> fn);
    void Invoke(const std::string& name, float delay);
    void InvokeRepeating(const std::string& name, float delay, float repeatRate);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit&) {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationFocus(bool) {}
    virtual void OnApplicationQuit() {}

    // Engine bookkeeping (read-only for game code).
    bool awakened() const { return awake_; }
    bool started() const { return started_; }
    int executionOrder() const { return order_; }
    uint64_t creationSeq() const { return seq_; }
    unsigned phaseMask() const { return phases_; }

private:
    friend class GameObject;
    friend class World;
    friend class Scheduler;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awake_ = false;
    bool started_ = false;
    bool activeAndEnabled_ = false;
    bool inStartQueue_ = false;
    bool destroyed_ = false;
    int order_ = 0;
    uint64_t seq_ = 0;
    unsigned phases_ = 0;
    std::vector<std::weak_ptr<SequenceState>> sequences_;
    std::vector<std::pair<std::string, std::function<void()>>> invokables_;
};

namespace detail {
template <typename T>
constexpr unsigned PhasesOf() {
    unsigned m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kPhaseUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kPhaseLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kPhaseFixedUpdate;
    return m;
}
}  // namespace detail

}  // namespace kd
