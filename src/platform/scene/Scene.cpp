/*
 * Front end to the scene state held in World: scene and template builders are registered by name,
 * loads are requested or run, and templates are turned into live objects. LoadScene and
 * LoadSceneAsync only note what is pending, while LoadSceneNow builds and activates within the
 * call. Destruction and moves between scenes are passed on to World, and ForEachObject is the walk
 * beneath the scene-wide look-ups.
 */
#include "platform/scene/Scene.h"

#include "platform/base/Log.h"
#include "platform/scene/World.h"

namespace kd {

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    for (auto& g : objects_)
        if (g && !g->transform()->parent()) roots.push_back(g.get());
    return roots;
}

void SceneManager::Register(const std::string& name, SceneBuilder builder) {
    World::Get().scenes.Builders()[name] = std::move(builder);
}

bool SceneManager::Exists(const std::string& name) { return World::Get().scenes.Builders().count(name) > 0; }

std::vector<std::string> SceneManager::RegisteredNames() {
    std::vector<std::string> names;
    for (auto& [n, b] : World::Get().scenes.Builders()) names.push_back(n);
    return names;
}

void SceneManager::LoadScene(const std::string& name) {
    if (!Exists(name)) {
        Log::Error("LoadScene: no scene named \"{}\"", name);
        return;
    }
    World& w = World::Get();
    if (w.scenes.pendingOp) return;  // an asynchronous load is under way
    // A later LoadScene before the load is carried out overwrites the name, so the last request
    // wins.
    w.scenes.pendingLoad = name;
}

AsyncOperationPtr SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    World& w = World::Get();
    if (!Exists(name) || w.scenes.pendingOp) {
        if (!Exists(name)) Log::Error("LoadSceneAsync: no scene named \"{}\"", name);
        // A refused request still returns an operation, already completed, so callers need no null
        // check. Only an unknown name is logged.
        op->Complete();
        return op;
    }
    w.scenes.pendingLoad = name;
    w.scenes.pendingOp = op;
    w.scenes.pendingStage = 1;
    return op;
}

bool SceneManager::LoadSceneNow(const std::string& name) {
    World& w = World::Get();
    auto scene = w.scenes.BuildScene(name);
    // Returning before ActivateScene means an unknown name does not replace the active scene.
    if (!scene) {
        Log::Error("LoadSceneNow: no scene named \"{}\"", name);
        return false;
    }
    w.scenes.ActivateScene(std::move(scene));
    return true;
}

Scene& SceneManager::GetActiveScene() {
    World& w = World::Get();
    if (!w.active) {
        w.active = std::make_unique<Scene>("Untitled");
        // No builder runs for this stand-by scene, so it is marked loaded by hand.
        w.active->loaded_ = true;
    }
    return *w.active;
}

Scene& SceneManager::GetPersistentScene() {
    World& w = World::Get();
    if (!w.persistent) {
        w.persistent = std::make_unique<Scene>("DontDestroyOnLoad");
        w.persistent->loaded_ = true;
    }
    return *w.persistent;
}

Event<Scene&>& SceneManager::sceneLoaded() { return World::Get().scenes.sceneLoaded; }
Event<Scene&, Scene&>& SceneManager::activeSceneChanged() { return World::Get().scenes.activeSceneChanged; }

void Templates::Register(const std::string& name, Template::Builder builder) {
    World::Get().scenes.TemplateBuilders()[name] = std::move(builder);
}

Template Templates::Get(const std::string& name) {
    auto& b = World::Get().scenes.TemplateBuilders();
    // find, unlike operator[], adds no empty entry for an unknown name, which would make Exists
    // return true.
    auto it = b.find(name);
    if (it == b.end()) return {};
    // The Template holds its own copy of the builder, so registering the name again does not
    // change templates already handed out.
    return Template(name, it->second);
}

bool Templates::Exists(const std::string& name) { return World::Get().scenes.TemplateBuilders().count(name) > 0; }

GameObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation, Transform* parent) {
    if (!t.valid()) return nullptr;
    World& w = World::Get();
    // A counter, not a flag, because a builder may call Instantiate itself: the depth goes 1, 2,
    // 1, 0, and only the outermost call, back at 0, refreshes activation for the finished
    // hierarchy.
    ++w.suspendWake;
    GameObject* root = t.builder()();
    --w.suspendWake;
    if (!root) return nullptr;
    if (parent) root->transform()->SetParent(parent, false);
    // Placed after parenting and before activation, so components wake with the parent and pose
    // already set.
    root->transform()->SetPositionAndRotation(position, rotation);
    if (w.suspendWake == 0) w.RefreshActivation(*root);
    return root;
}

GameObject* Instantiate(const Template& t, Transform* parent) {
    if (!t.valid()) return nullptr;
    World& w = World::Get();
    ++w.suspendWake;
    GameObject* root = t.builder()();
    --w.suspendWake;
    if (!root) return nullptr;
    // Unlike the overload above, no pose is applied after parenting.
    if (parent) root->transform()->SetParent(parent, false);
    if (w.suspendWake == 0) w.RefreshActivation(*root);
    return root;
}

void Destroy(Object* obj, float delay) { World::Get().Destroy(obj, delay); }
void DestroyImmediate(Object* obj) { World::Get().DestroyNow(obj); }

void DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    // Any object of a hierarchy may be passed; its root is what moves, so the whole hierarchy is
    // kept.
    GameObject* root = obj->transform()->root()->gameObject();
    World::Get().MoveToScene(*root, SceneManager::GetPersistentScene());
}

void ForEachObject(const std::function<void(GameObject&)>& fn) {
    World& w = World::Get();
    for (Scene* s : {w.active.get(), w.persistent.get()}) {
        if (!s) continue;
        auto& v = s->objects_;
        // Goes by index and reads the size again at each step, since fn may create objects and
        // make the vector reallocate. Objects appended to this scene during the walk are visited
        // too.
        for (size_t i = 0; i < v.size(); ++i)
            if (GameObject* g = v[i].get(); g && !g->IsDestroying()) fn(*g);
    }
}

}  // namespace kd
