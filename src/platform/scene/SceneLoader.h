#pragma once
// Engine-internal: the registered scene and template builders, and building, activating and
// unloading scenes, now or at the end of a frame (LoadScene, LoadSceneAsync). The scenes
// themselves are kept by the object store (World::active, World::persistent).
#include <map>
#include <memory>
#include <string>

#include "platform/scene/AsyncOperation.h"
#include "platform/scene/Event.h"
#include "platform/scene/Scene.h"

namespace kd {

class World;

class SceneLoader {
public:
    explicit SceneLoader(World& world) : world_(world) {}

    std::map<std::string, SceneBuilder>& Builders();
    std::map<std::string, Template::Builder>& TemplateBuilders();

    // The scene a builder is filling now (new objects go there), or nullptr.
    Scene* building = nullptr;
    // A load asked for during the frame; with pendingOp, an asynchronous one at pendingStage
    // (1: to build, 2: built, waiting for activation).
    std::string pendingLoad;
    AsyncOperationPtr pendingOp;
    int pendingStage = 0;
    std::unique_ptr<Scene> prepared;
    Event<Scene&> sceneLoaded;
    Event<Scene&, Scene&> activeSceneChanged;

    // At the end of a frame: carries out the load asked for.
    void ProcessSceneChange();
    // Runs the named builder into a new scene whose objects wait to wake; nullptr if unknown.
    std::unique_ptr<Scene> BuildScene(const std::string& name);
    // Unloads the active scene and makes this one active, waking its objects.
    void ActivateScene(std::unique_ptr<Scene> scene);
    void UnloadScene(Scene& scene);
    void WakeScene(Scene& scene);
    // Unloads a prepared scene and forgets the pending load and the subscribers (world reset).
    void Clear();

private:
    World& world_;
};

}  // namespace kd
