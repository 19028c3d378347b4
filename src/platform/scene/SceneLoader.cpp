// The scene loader: registered scene and template builders, building, activating and unloading
// scenes, and the loads asked for during a frame.
#include "platform/scene/World.h"

#include "platform/scene/Engine.h"

namespace kd {

// ---- scenes ----------------------------------------------------------------------------------

std::map<std::string, SceneBuilder>& World::Builders() {
    static std::map<std::string, SceneBuilder> b;
    return b;
}

std::map<std::string, Template::Builder>& World::TemplateBuilders() {
    static std::map<std::string, Template::Builder> b;
    return b;
}

std::unique_ptr<Scene> World::BuildScene(const std::string& name) {
    auto it = Builders().find(name);
    if (it == Builders().end()) return nullptr;
    auto scene = std::make_unique<Scene>(name);
    Scene* prev = building;
    building = scene.get();
    ++suspendWake;
    it->second(*scene);
    --suspendWake;
    building = prev;
    return scene;
}

void World::UnloadScene(Scene& scene) {
    for (auto& sys : Engine::Systems()) sys->OnSceneUnloading(scene);
    for (GameObject* root : scene.GetRootGameObjects())
        if (!root->destroyed_) DestroyNow(root);
    scene.objects_.clear();
    scene.liveCount_ = 0;
    scene.loaded_ = false;
}

void World::WakeScene(Scene& scene) {
    for (GameObject* root : scene.GetRootGameObjects())
        if (!root->destroyed_) RefreshActivation(*root);
}

void World::ActivateScene(std::unique_ptr<Scene> scene) {
    std::unique_ptr<Scene> old = std::move(active);
    if (old) UnloadScene(*old);
    active = std::move(scene);
    active->loaded_ = true;
    WakeScene(*active);
    sceneLoaded.Invoke(*active);
    Scene placeholder("");
    activeSceneChanged.Invoke(old ? *old : placeholder, *active);
}

void World::ProcessSceneChange() {
    if (!pendingLoad.empty() && !pendingOp) {
        std::string name = std::move(pendingLoad);
        pendingLoad.clear();
        if (auto s = BuildScene(name)) ActivateScene(std::move(s));
        return;
    }
    if (!pendingOp) return;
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
        auto op = std::move(pendingOp);
        pendingOp.reset();
        pendingLoad.clear();
        pendingStage = 0;
        ActivateScene(std::move(prepared));
        op->Complete();
    }
}

}  // namespace kd
