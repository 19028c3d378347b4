#pragma once
// Scenes, scene loading, templates and the scene-wide look-ups.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/AsyncOperation.h"
#include "platform/scene/Event.h"
#include "platform/scene/GameObject.h"

namespace kd {

void ForEachObject(const std::function<void(GameObject&)>& fn);

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    std::vector<GameObject*> GetRootGameObjects() const;
    // Every object of the scene, children included, in creation order (entries may be null).
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    size_t objectCount() const { return liveCount_; }

private:
    friend class World;
    friend class SceneLoader;
    friend class GameObject;
    friend class SceneManager;
    friend void ForEachObject(const std::function<void(GameObject&)>& fn);
    std::string name_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<GameObject>> objects_;
    size_t liveCount_ = 0;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    static void Register(const std::string& name, SceneBuilder builder);
    static bool Exists(const std::string& name);
    static std::vector<std::string> RegisteredNames();

    // Takes effect at the end of the frame.
    static void LoadScene(const std::string& name);
    // Progress rises to 0.9 while the scene is built and becomes 1 with isDone once it is active.
    static AsyncOperationPtr LoadSceneAsync(const std::string& name);
    // Unloads the active scene and builds and activates the named one now (start-up and tests).
    static bool LoadSceneNow(const std::string& name);

    static Scene& GetActiveScene();
    // The scene that holds objects kept across loads.
    static Scene& GetPersistentScene();

    static Event<Scene&>& sceneLoaded();
    static Event<Scene&, Scene&>& activeSceneChanged();
};

// A template is a builder that makes a fresh object hierarchy and returns its root.
class Template {
public:
    using Builder = std::function<GameObject*()>;
    Template() = default;
    Template(std::string name, Builder builder) : name_(std::move(name)), builder_(std::move(builder)) {}
    const std::string& name() const { return name_; }
    bool valid() const { return static_cast<bool>(builder_); }
    explicit operator bool() const { return valid(); }
    const Builder& builder() const { return builder_; }

private:
    std::string name_;
    Builder builder_;
};

class Templates {
public:
    static void Register(const std::string& name, Template::Builder builder);
    // An empty template when the name is unknown.
    static Template Get(const std::string& name);
    static bool Exists(const std::string& name);
};

// Builds the template's hierarchy, places it and wakes its components (nullptr for an empty template).
GameObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);

// Destroys an object (with its children) or a component at the end of the frame, after the delay
// in scaled seconds.
void Destroy(Object* obj, float delay = 0.0f);
// Destroys at once (engine and tests only; game code uses Destroy).
void DestroyImmediate(Object* obj);
// Keeps a root object (and its children) across scene loads.
void DontDestroyOnLoad(GameObject* obj);

// Runs fn for every object of the loaded scenes (the active scene first).
void ForEachObject(const std::function<void(GameObject&)>& fn);

// The scene-wide look-ups (FindObjectOfType, FindObjectsOfType, Find, FindWithTag,
// FindGameObjectsWithTag) are counted, so a run can show that no frame scans the scene. A failed
// FindObjectOfType is remembered until the object model changes in a way that could make it
// succeed: the generation moves on whenever an object changes scene or a scene is loaded or
// unloaded, and when a component of a type some look-up failed to find is added or switched on
// (itself or with its object). Objects switched on that hold none of those types (traffic
// cars coming out of their pool, say) leave the remembered failures alone.
class SceneLookups {
public:
    using Matcher = bool (*)(const Component&);
    static std::uint64_t Generation() { return generation_; }
    static void Changed() { ++generation_; }
    static std::uint64_t Scans() { return scans_; }
    static void CountScan() { ++scans_; }
    // A look-up found nothing of the type this matcher accepts.
    static void RememberFailure(Matcher m) {
        for (Matcher known : failed_)
            if (known == m) return;
        failed_.push_back(m);
    }
    // A component was added or switched on: moves the generation on when a failed look-up
    // could find it now.
    static void Touched(const Component& c) {
        for (Matcher m : failed_)
            if (m(c)) {
                Changed();
                return;
            }
    }

private:
    static inline std::uint64_t generation_ = 1;
    static inline std::uint64_t scans_ = 0;
    static inline std::vector<Matcher> failed_;
};

namespace detail {
template <typename T>
bool LookupMatches(const Component& c) {
    return dynamic_cast<const T*>(&c) != nullptr;
}
}  // namespace detail

template <typename T>
T* FindObjectOfType(bool includeInactive = false) {
    // The generation at which this look-up last found nothing (per "include inactive" flag).
    static std::uint64_t failedAt[2] = {0, 0};
    const std::uint64_t generation = SceneLookups::Generation();
    if (failedAt[includeInactive ? 1 : 0] == generation) return nullptr;
    SceneLookups::CountScan();
    T* found = nullptr;
    ForEachObject([&](GameObject& g) {
        if (found || (!includeInactive && !g.activeInHierarchy())) return;
        for (auto& c : g.components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) {
                if (!includeInactive && !c->enabled() && !std::is_same_v<T, Transform>) continue;
                found = t;
                return;
            }
    });
    if (!found) {
        failedAt[includeInactive ? 1 : 0] = generation;
        SceneLookups::RememberFailure(&detail::LookupMatches<T>);
    }
    return found;
}

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    SceneLookups::CountScan();
    std::vector<T*> out;
    ForEachObject([&](GameObject& g) {
        if (!includeInactive && !g.activeInHierarchy()) return;
        for (auto& c : g.components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) {
                if (!includeInactive && !c->enabled()) continue;
                out.push_back(t);
            }
    });
    return out;
}

}  // namespace kd
