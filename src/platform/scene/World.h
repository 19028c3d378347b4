#pragma once
// Engine-internal state of the object model. Game code does not include this header. Its parts
// live in their own files:
//   World.cpp        the object store: objects, activation, phase lists, start queue, destruction
//   Scheduler.cpp    timed sequences and delayed calls (Scheduler.h)
//   SceneLoader.cpp  scene and template builders, loading, activating and unloading scenes
//                    (SceneLoader.h)
//   FramePhases.cpp  one frame, phase by phase, and the reset of the whole world
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneLoader.h"
#include "platform/scene/Scheduler.h"

namespace kd {

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1;
    double time = 0;
    double fixedTime = 0;
    double unscaledTime = 0;
    double realStart = 0;
    int frameCount = 0;
    bool inFixedStep = false;
    float frameDeltaTime = 0;  // deltaTime of the frame, restored after fixed steps
    double frameTime = 0;
    double fixedOwed = 0;
};
TimeState& TimeNow();

// Components sorted by (execution order, creation) for one phase. Additions wait in a pending
// list until the next run, so a phase never visits a component added while it runs.
class PhaseList {
public:
    void Add(Component* c);
    void Remove(Component* c);
    template <typename F>
    void Run(F&& f) {
        Flush();
        const size_t n = items_.size();
        for (size_t i = 0; i < n; ++i)
            if (Component* c = items_[i].c) f(c);
        if (holes_) Flush();
    }
    void Clear() {
        items_.clear();
        pending_.clear();
        holes_ = false;
    }
    size_t size() const { return items_.size() + pending_.size(); }

private:
    struct Entry {
        int order;
        uint64_t seq;
        Component* c;
    };
    void Flush();
    // merged_ is where a flush merges the new entries in; it keeps its room, so that components
    // coming and going in steady play allocate nothing.
    std::vector<Entry> items_, pending_, merged_;
    bool holes_ = false;
};

class World {
public:
    static World& Get();

    // Object model
    void OnComponentAdded(GameObject& g, Component& c);
    void RefreshActivation(GameObject& root);
    void SetComponentEnabled(Component& c, bool e);
    void Register(GameObject* g, Scene& scene);
    void MoveToScene(GameObject& root, Scene& scene);
    Scene& CreationScene();
    int suspendWake = 0;

    // Destruction
    void Destroy(Object* o, float delay);
    void DestroyNow(Object* o);
    void ProcessDestroyQueue();

    // Sequences and delayed calls
    Scheduler scheduler;

    // Scenes: the loaded ones, and their loader
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> persistent;
    SceneLoader scenes{*this};

    // Frame
    void Frame(float unscaledDelta);
    void Reset();

    PhaseList update, lateUpdate, fixedUpdate;
    std::vector<Ref<Component>> startQueue;
    uint64_t nextSeq = 1;

private:
    void Enable(Component& c);
    void Disable(Component& c);
    void RunStarts();
    void DestroyObjectTree(GameObject& g);
    void FreeObject(GameObject& g);
    struct Pending {
        Ref<Object> target;
        double due;
    };
    std::vector<Pending> destroyQueue_;
    // The queue being worked through (swapped with destroyQueue_, so both keep their storage).
    std::vector<Pending> destroyWork_;
    // The start queue being worked through, and whether it is.
    std::vector<Ref<Component>> startWork_;
    bool runningStarts_ = false;
    // Lists for walking an object tree, kept between frames; a destruction can start another
    // from an OnDestroy, so each walk borrows its own list (by depth) and gives it back.
    class TreeList {
    public:
        explicit TreeList(World& w);
        ~TreeList();
        TreeList(const TreeList&) = delete;
        TreeList& operator=(const TreeList&) = delete;
        std::vector<GameObject*>& operator*() { return *list_; }
        std::vector<GameObject*>* operator->() { return list_; }

    private:
        World& world_;
        std::vector<GameObject*>* list_;
    };
    std::vector<std::unique_ptr<std::vector<GameObject*>>> treeLists_;
    size_t treeListsInUse_ = 0;
    std::vector<Transform*> activationChildren_;  // RefreshActivation's stack of children
};

}  // namespace kd
