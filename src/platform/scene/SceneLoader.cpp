// The scene loader: registered scene and template builders, building, activating and unloading
// scenes, and the loads asked for during a frame.
#include "platform/scene/SceneLoader.h"

#include "platform/scene/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace kd {

// ---- scenes ----------------------------------------------------------------------------------

std::map<std::string, SceneBuilder>& SceneLoader::Builders() {
    // A function-local static is built on first call, so builders can register during static
    // initialisation in whatever order. All SceneLoader instances share this map.
    static std::map<std::string, SceneBuilder> b;
    return b;
}

std::map<std::string, Template::Builder>& SceneLoader::TemplateBuilders() {
    static std::map<std::string, Template::Builder> b;
    return b;
}

std::unique_ptr<Scene> SceneLoader::BuildScene(const std::string& name) {
    auto it = Builders().find(name);
    if (it == Builders().end()) return nullptr;
    auto scene = std::make_unique<Scene>(name);
    // The previous value is restored afterwards, so a builder that builds another scene gets its
    // own scene back as the target for new objects.
    Scene* prev = building;
    building = scene.get();
    // A counter rather than a flag: with nested builds the inner decrement leaves it above zero,
    // and objects still wait for the outermost build to end.
    ++world_.suspendWake;
    it->second(*scene);
    --world_.suspendWake;
    building = prev;
    return scene;
}

// Systems hear of the unload while the objects still exist; only then are the roots destroyed and
// the scene's bookkeeping emptied. The Scene itself stays allocated, since its owner decides when
// it goes.
void SceneLoader::UnloadScene(Scene& scene) {
    SceneLookups::Changed();
    for (auto& sys : Engine::Systems()) sys->OnSceneUnloading(scene);
    for (GameObject* root : scene.GetRootGameObjects())
        if (!root->destroyed_) world_.DestroyNow(root);
    scene.objects_.clear();
    scene.liveCount_ = 0;
    scene.loaded_ = false;
}

void SceneLoader::WakeScene(Scene& scene) {
    for (GameObject* root : scene.GetRootGameObjects())
        if (!root->destroyed_) world_.RefreshActivation(*root);
}

void SceneLoader::ActivateScene(std::unique_ptr<Scene> scene) {
    // The old scene leaves world_.active before it is unloaded, so active is null meanwhile. Its
    // emptied shell lives to the end of this method because activeSceneChanged passes a reference
    // to it.
    std::unique_ptr<Scene> old = std::move(world_.active);
    if (old) UnloadScene(*old);
    world_.active = std::move(scene);
    Scene& now = *world_.active;
    now.loaded_ = true;
    SceneLookups::Changed();
    WakeScene(now);
    sceneLoaded.Invoke(now);
    // Subscribers receive a reference, so the first activation, with no old scene, passes an
    // unnamed empty one.
    Scene placeholder("");
    activeSceneChanged.Invoke(old ? *old : placeholder, now);
}

void SceneLoader::ProcessSceneChange() {
    if (!pendingLoad.empty() && !pendingOp) {
        // The request is cleared before building and waking, so a load asked for by an object that
        // wakes here survives until the next call. An unknown name leaves the active scene in
        // place.
        std::string name = std::move(pendingLoad);
        pendingLoad.clear();
        if (auto s = BuildScene(name)) ActivateScene(std::move(s));
        return;
    }
    if (!pendingOp) return;
    // Building and activating take separate calls: stage 1 returns after the build, so activation
    // comes on the next call at the earliest. An unknown name completes the operation without
    // changing scene, which keeps its waiters from hanging.
    if (pendingStage == 1) {
        prepared = BuildScene(pendingLoad);
        pendingOp->SetProgress(0.9f);
        pendingStage = 2;
        if (!prepared) {
            pendingOp->Complete();
            pendingOp.reset();
            pendingLoad.clear();
            pendingStage = 0;
        }
        return;
    }
    if (pendingStage == 2 && pendingOp->allowSceneActivation) {
        // All pending state is reset before activation so that waking objects can ask for another
        // load. The operation completes last, when the new scene is already active and awake.
        auto op = std::move(pendingOp);
        pendingOp.reset();
        pendingLoad.clear();
        pendingStage = 0;
        ActivateScene(std::move(prepared));
        op->Complete();
    }
}

void SceneLoader::Clear() {
    if (prepared) UnloadScene(*prepared);
    prepared.reset();
    pendingLoad.clear();
    pendingOp.reset();
    pendingStage = 0;
    building = nullptr;
    sceneLoaded.Clear();
    activeSceneChanged.Clear();
}

}  // namespace kd
