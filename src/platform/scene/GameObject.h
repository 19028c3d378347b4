/*
 * Owns the components of one object and answers typed queries on it, its descendants and its
 * ancestors. Create builds the object with its Transform, AddComponent hands further ones to
 * Attach, and the queries test each component with dynamic_cast, so asking for a base class also
 * finds derived types. Child queries recurse through the Transform hierarchy and parent queries
 * climb it. The Component templates at the end forward to the owning object.
 */
#pragma once
// A named object in a scene: a tag, a layer, an active flag, one Transform and components.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

namespace kd {

// Scene.h includes this header, so Scene is only declared here and used through pointers and
// references.
class Scene;

class GameObject final : public Object {
public:
    // Made in the scene being built, else the active scene. Use Create rather than new.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    ~GameObject() override;

    Transform* transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(const std::string& t) const { return tag_ == t; }
    int layer() const { return layer_; }
    // Clamped to 0..31 so that the layer is a valid bit position in a 32-bit mask: -3 becomes 0
    // and 40 becomes 31.
    void SetLayer(int l) { layer_ = l < 0 ? 0 : (l > 31 ? 31 : l); }
    void SetLayerRecursively(int l);

    // activeSelf is the object's own switch; activeInHierarchy is the resulting state, which World
    // updates and the queries test.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs Awake/OnEnable or OnDisable of the affected components before it returns.
    void SetActive(bool active);

    template <typename T, typename... A>
    T* AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        // Taken before the move empties c. The object owns the component, so callers must not
        // delete the returned pointer.
        T* raw = c.get();
        Attach(std::move(c), T::kExecutionOrder, detail::PhasesOf<T>());
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        // The first match in order of adding wins. Destroyed components are passed over, but
        // disabled ones are still returned.
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    bool TryGetComponent(T*& out) const {
        out = GetComponent<T>();
        return out != nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> r;
        AppendComponents<T>(r);
        return r;
    }
    // The same, added to the end of the caller's list.
    template <typename T>
    void AppendComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    // Searches depth first, the object itself before its children. Unless includeInactive is set,
    // an inactive object ends the search of its whole branch.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_->children())
            if (auto* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> r;
        CollectInChildren<T>(r, includeInactive);
        return r;
    }
    // The same into the caller's list (cleared first), which keeps its storage between calls.
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        // Cleared only here, at the entry point, because the recursion below appends to the same
        // list.
        out.clear();
        CollectInChildren<T>(out, includeInactive);
    }
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const GameObject* g = this; g;
             g = g->transform_->parent() ? g->transform_->parent()->gameObject() : nullptr) {
            // continue still takes the step to the parent, so an inactive object is passed over
            // and the climb goes on; in the child queries it would cut off the branch.
            if (!includeInactive && !g->activeInHierarchy_) continue;
            if (auto* t = g->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Scene-wide look-ups in the loaded scenes (the active one and the one that survives loads).
    static GameObject* Find(const std::string& name);
    static GameObject* FindWithTag(const std::string& tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

private:
    friend class World;
    friend class SceneLoader;
    friend class Scene;
    explicit GameObject(std::string name);
    void Attach(std::unique_ptr<Component> c, int order, unsigned phases);
    // Adds an object's own matches before those of its children, so the list comes out parent
    // first.
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* ch : transform_->children()) ch->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    // Points into components_, which owns the Transform; Create sets it. The hierarchy queries use
    // it without a null check.
    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    // Starts false, unlike activeSelf_, so a new object stays out of active-only queries until its
    // activation is refreshed.
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    size_t sceneIndex_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

// Defined here because the body needs the complete GameObject. The component must already be
// attached: gameObject_ is used without a null check, so these calls do not belong in a
// component's constructor.
template <typename T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return gameObject_->GetComponentInParent<T>(includeInactive);
}
template <typename T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <typename T>
void Component::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    gameObject_->GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace kd
