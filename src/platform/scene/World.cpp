#include "platform/scene/World.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "platform/base/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Time.h"

namespace kd {

// ---- phase lists -----------------------------------------------------------------------------

void PhaseList::Add(Component* c) { pending_.push_back({c->executionOrder(), c->creationSeq(), c}); }

void PhaseList::Remove(Component* c) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->c == c) {
            pending_.erase(it);
            return;
        }
    auto key = [](const Entry& e) { return std::pair(e.order, e.seq); };
    auto it = std::lower_bound(items_.begin(), items_.end(), std::pair(c->executionOrder(), c->creationSeq()),
                               [&](const Entry& e, const std::pair<int, uint64_t>& k) { return key(e) < k; });
    if (it != items_.end() && it->c == c) {
        it->c = nullptr;
        holes_ = true;
    }
}

void PhaseList::Flush() {
    if (holes_) {
        items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Entry& e) { return !e.c; }), items_.end());
        holes_ = false;
    }
    if (pending_.empty()) return;
    auto less = [](const Entry& a, const Entry& b) { return std::pair(a.order, a.seq) < std::pair(b.order, b.seq); };
    std::sort(pending_.begin(), pending_.end(), less);
    size_t mid = items_.size();
    items_.insert(items_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(mid), items_.end(), less);
}

// ---- world -----------------------------------------------------------------------------------

World& World::Get() {
    static World w;
    return w;
}

std::map<std::string, SceneBuilder>& World::Builders() {
    static std::map<std::string, SceneBuilder> b;
    return b;
}

std::map<std::string, Template::Builder>& World::TemplateBuilders() {
    static std::map<std::string, Template::Builder> b;
    return b;
}

Scene& World::CreationScene() {
    if (building) return *building;
    if (!active) active = std::make_unique<Scene>("Untitled");
    active->loaded_ = true;
    return *active;
}

void World::Register(GameObject* g, Scene& scene) {
    SceneLookups::Changed();
    g->scene_ = &scene;
    g->sceneIndex_ = scene.objects_.size();
    scene.objects_.emplace_back(g);
    ++scene.liveCount_;
}

void World::MoveToScene(GameObject& root, Scene& scene) {
    Scene* from = root.scene_;
    if (!from || from == &scene) return;
    SceneLookups::Changed();
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        tree.push_back(g);
        for (Transform* c : g->transform()->children()) stack.push_back(c->gameObject());
    }
    for (GameObject* g : tree) {
        if (g->scene_ != from) continue;
        std::unique_ptr<GameObject> owned = std::move(from->objects_[g->sceneIndex_]);
        --from->liveCount_;
        g->scene_ = &scene;
        g->sceneIndex_ = scene.objects_.size();
        scene.objects_.push_back(std::move(owned));
        ++scene.liveCount_;
    }
}

void World::OnComponentAdded(GameObject& g, Component& c) {
    SceneLookups::Changed();
    if (suspendWake > 0 || !g.activeInHierarchy_) return;
    c.awake_ = true;
    c.Awake();
    if (c.enabled_ && !c.activeAndEnabled_ && !c.destroyed_ && g.activeInHierarchy_) Enable(c);
}

void World::RefreshActivation(GameObject& g) {
    Transform* parent = g.transform_->parent();
    bool parentActive = !parent || parent->gameObject()->activeInHierarchy_;
    bool now = g.activeSelf_ && parentActive && !g.destroyed_;
    if (now && !g.activeInHierarchy_) SceneLookups::Changed();
    g.activeInHierarchy_ = now;
    if (suspendWake == 0) {
        if (now) {
            for (size_t i = 0; i < g.components_.size(); ++i) {
                Component* c = g.components_[i].get();
                if (!g.activeInHierarchy_) break;  // a hook switched the object off again
                if (c->destroyed_) continue;
                if (!c->awake_) {
                    c->awake_ = true;
                    c->Awake();
                }
                if (c->enabled_ && !c->activeAndEnabled_ && !c->destroyed_ && g.activeInHierarchy_) Enable(*c);
            }
        } else {
            for (size_t i = 0; i < g.components_.size(); ++i) {
                Component* c = g.components_[i].get();
                if (c->activeAndEnabled_) Disable(*c);
                if (!c->sequences_.empty()) StopAllOf(*c);
            }
        }
    }
    auto kids = g.transform_->children();
    for (Transform* t : kids)
        if (t->parent() == g.transform_) RefreshActivation(*t->gameObject());
}

void World::SetComponentEnabled(Component& c, bool e) {
    if (c.enabled_ == e) return;
    c.enabled_ = e;
    if (e) SceneLookups::Changed();
    if (suspendWake > 0 || !c.awake_ || c.destroyed_ || !c.gameObject_->activeInHierarchy_) return;
    if (e) {
        if (!c.activeAndEnabled_) Enable(c);
    } else if (c.activeAndEnabled_) {
        Disable(c);
    }
}

void World::Enable(Component& c) {
    c.activeAndEnabled_ = true;
    c.OnEnable();
    if (!c.activeAndEnabled_ || c.destroyed_ || c.destroying_) return;
    if (!c.started_) {
        if (!c.inStartQueue_) {
            c.inStartQueue_ = true;
            startQueue.emplace_back(&c);
        }
        return;
    }
    if (c.phases_ & kPhaseUpdate) update.Add(&c);
    if (c.phases_ & kPhaseLateUpdate) lateUpdate.Add(&c);
    if (c.phases_ & kPhaseFixedUpdate) fixedUpdate.Add(&c);
}

void World::Disable(Component& c) {
    c.activeAndEnabled_ = false;
    if (c.started_) {
        if (c.phases_ & kPhaseUpdate) update.Remove(&c);
        if (c.phases_ & kPhaseLateUpdate) lateUpdate.Remove(&c);
        if (c.phases_ & kPhaseFixedUpdate) fixedUpdate.Remove(&c);
    }
    c.OnDisable();
}

void World::RunStarts() {
    while (!startQueue.empty()) {
        auto queue = std::move(startQueue);
        startQueue.clear();
        for (auto& r : queue) {
            Component* c = r.get();
            if (!c) continue;
            c->inStartQueue_ = false;
            if (c->started_ || c->destroyed_ || c->destroying_ || !c->activeAndEnabled_) continue;
            c->started_ = true;
            c->Start();
            if (!c->activeAndEnabled_ || c->destroyed_) continue;
            if (c->phases_ & kPhaseUpdate) update.Add(c);
            if (c->phases_ & kPhaseLateUpdate) lateUpdate.Add(c);
            if (c->phases_ & kPhaseFixedUpdate) fixedUpdate.Add(c);
        }
    }
}

// ---- destruction -----------------------------------------------------------------------------

void World::Destroy(Object* o, float delay) {
    if (!o || o->destroying_) return;
    destroyQueue_.push_back({Ref<Object>(o), Time::timeAsDouble() + std::max(0.0f, delay)});
    if (delay > 0) return;
    // Gone at the end of this frame: no more Start, Update or fixed steps until then, and
    // look-ups no longer find it. OnDisable and OnDestroy still come at the end of the frame.
    auto stopPhases = [this](Component& c) {
        c.destroying_ = true;
        if (c.started_ && c.activeAndEnabled_) {
            if (c.phases_ & kPhaseUpdate) update.Remove(&c);
            if (c.phases_ & kPhaseLateUpdate) lateUpdate.Remove(&c);
            if (c.phases_ & kPhaseFixedUpdate) fixedUpdate.Remove(&c);
        }
    };
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        std::vector<GameObject*> stack{g};
        while (!stack.empty()) {
            GameObject* x = stack.back();
            stack.pop_back();
            x->destroying_ = true;
            for (auto& c : x->components_) stopPhases(*c);
            for (Transform* t : x->transform_->children()) stack.push_back(t->gameObject());
        }
    } else if (auto* c = dynamic_cast<Component*>(o); c && !dynamic_cast<Transform*>(c)) {
        stopPhases(*c);
    }
}

void World::DestroyNow(Object* o) {
    if (!o) return;
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        if (g->destroyed_) return;
        Transform* parent = g->transform_->parent();
        DestroyObjectTree(*g);
        if (parent) {
            auto& sib = const_cast<std::vector<Transform*>&>(parent->children());
            sib.erase(std::remove(sib.begin(), sib.end(), g->transform_), sib.end());
        }
        // Free children before the root; the tree is gone from its parent already.
        std::vector<GameObject*> order;
        std::vector<GameObject*> stack{g};
        while (!stack.empty()) {
            GameObject* x = stack.back();
            stack.pop_back();
            order.push_back(x);
            for (Transform* c : x->transform_->children()) stack.push_back(c->gameObject());
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) FreeObject(**it);
        return;
    }
    auto* c = dynamic_cast<Component*>(o);
    if (!c || c->destroyed_) return;
    if (dynamic_cast<Transform*>(c)) {
        DestroyNow(c->gameObject_);
        return;
    }
    c->destroying_ = true;
    if (c->activeAndEnabled_) Disable(*c);
    c->destroyed_ = true;
    StopAllOf(*c);
    if (c->awake_) c->OnDestroy();
    auto& list = c->gameObject_->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            list.erase(it);
            break;
        }
}

void World::DestroyObjectTree(GameObject& root) {
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        tree.push_back(g);
        g->destroying_ = true;
        for (Transform* c : g->transform_->children()) stack.push_back(c->gameObject());
    }
    root.destroyed_ = true;
    RefreshActivation(root);  // OnDisable through the tree
    for (GameObject* g : tree) {
        g->destroyed_ = true;
        for (auto& c : g->components_) {
            if (c->destroyed_) continue;
            c->destroying_ = true;
            c->destroyed_ = true;
            StopAllOf(*c);
            if (c->awake_ && !dynamic_cast<Transform*>(c.get())) c->OnDestroy();
        }
    }
}

void World::FreeObject(GameObject& g) {
    Scene* s = g.scene_;
    if (s && g.sceneIndex_ < s->objects_.size() && s->objects_[g.sceneIndex_].get() == &g) {
        --s->liveCount_;
        s->objects_[g.sceneIndex_].reset();
    } else {
        delete &g;
    }
}

void World::ProcessDestroyQueue() {
    if (!destroyQueue_.empty()) {
        double now = Time::timeAsDouble();
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& p : queue) {
            if (!p.target) continue;
            if (p.due <= now + 1e-9)
                DestroyNow(p.target.get());
            else
                destroyQueue_.push_back(std::move(p));
        }
    }
    // Compact scenes with many holes.
    for (Scene* s : {active.get(), persistent.get()}) {
        if (!s || s->objects_.size() < 64 || s->liveCount_ * 2 > s->objects_.size()) continue;
        auto& v = s->objects_;
        v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
        for (size_t i = 0; i < v.size(); ++i) v[i]->sceneIndex_ = i;
    }
}

// ---- sequences -------------------------------------------------------------------------------

SequenceHandle World::Start(Component& owner, Sequence seq, std::string name) {
    if (!owner.gameObject_ || !owner.gameObject_->activeInHierarchy_ || owner.destroyed_) {
        Log::Warning("Sequence not started: {} is inactive", owner.gameObject_ ? owner.gameObject_->name() : "?");
        return {};
    }
    auto h = seq.release();
    if (!h) return {};
    auto s = std::make_shared<SequenceState>();
    s->handle = h;
    s->owner = &owner;
    s->name = std::move(name);
    h.promise().state = s.get();
    sequences_.push_back(s);
    owner.sequences_.push_back(s);
    Resume(s);
    return SequenceHandle(s);
}

std::shared_ptr<SequenceState> World::StartChild(Component* owner, Sequence::Handle h) {
    auto s = std::make_shared<SequenceState>();
    s->handle = h;
    s->owner = owner;
    h.promise().state = s.get();
    sequences_.push_back(s);
    if (owner) owner->sequences_.push_back(s);
    Resume(s);
    return s;
}

void World::Resume(const std::shared_ptr<SequenceState>& s) {
    if (s->done || s->running || !s->handle) return;
    s->wait = WaitKind::None;
    s->running = true;
    s->handle.resume();
    s->running = false;
    if (s->handle.done() || s->stopRequested) {
        s->done = true;
        auto h = std::exchange(s->handle, {});
        h.destroy();
    }
}

void World::Stop(const std::weak_ptr<SequenceState>& w) {
    auto s = w.lock();
    if (!s || s->done) return;
    if (s->running) {
        s->stopRequested = true;
        return;
    }
    s->done = true;
    if (s->handle) {
        auto h = std::exchange(s->handle, {});
        h.destroy();
    }
}

void World::StopAllOf(Component& c) {
    auto list = std::move(c.sequences_);
    c.sequences_.clear();
    for (auto& w : list) Stop(w);
}

void World::ResumeDue(bool physicsStage, bool endOfFrameStage) {
    const int frame = TimeNow().frameCount;
    const size_t n = sequences_.size();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<SequenceState> s = sequences_[i];
        if (s->done || s->running) continue;
        bool due = false;
        switch (s->wait) {
            case WaitKind::PhysicsStep: due = physicsStage; break;
            case WaitKind::EndOfFrame: due = endOfFrameStage; break;
            default:
                if (physicsStage || endOfFrameStage) break;
                switch (s->wait) {
                    case WaitKind::Frame: due = frame > s->sinceFrame; break;
                    case WaitKind::Seconds: due = frame > s->sinceFrame && Time::timeAsDouble() >= s->until; break;
                    case WaitKind::RealSeconds:
                        due = frame > s->sinceFrame && Time::unscaledTimeAsDouble() >= s->until;
                        break;
                    case WaitKind::Sequence: {
                        auto t = s->waitingFor.lock();
                        due = !t || t->done;
                        break;
                    }
                    case WaitKind::Async: due = !s->op || s->op->isDone(); break;
                    default: break;
                }
        }
        if (due) Resume(s);
    }
    if (!physicsStage)
        sequences_.erase(std::remove_if(sequences_.begin(), sequences_.end(), [](auto& s) { return s->done; }),
                         sequences_.end());
}

void World::RunInvokes() {
    if (invokes.empty()) return;
    double now = Time::timeAsDouble();
    const size_t n = invokes.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes[i].cancelled || !invokes[i].target || invokes[i].due > now + 1e-9) continue;
        Component* c = invokes[i].target.get();
        std::string name = invokes[i].name;
        if (invokes[i].repeat > 0)
            invokes[i].due += invokes[i].repeat;
        else
            invokes[i].cancelled = true;
        std::function<void()> fn;
        for (auto& [nm, f] : c->invokables_)
            if (nm == name) fn = f;
        if (fn) fn();
    }
    invokes.erase(std::remove_if(invokes.begin(), invokes.end(), [](auto& e) { return e.cancelled || !e.target; }),
                  invokes.end());
}

// ---- scenes ----------------------------------------------------------------------------------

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
    SceneLookups::Changed();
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
    SceneLookups::Changed();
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

// ---- frame -----------------------------------------------------------------------------------

void World::Frame(float unscaledDelta) {
    using Clock = std::chrono::steady_clock;
    std::array<double, kFramePhaseCount> phaseMs{};
    const std::uint64_t scansBefore = SceneLookups::Scans();
    const std::optional<std::uint64_t> allocsBefore = AllocationCount();
    Clock::time_point mark = Clock::now();
    // Adds the time since the last mark to a phase and moves the mark on.
    auto lap = [&](FramePhase p) {
        Clock::time_point now = Clock::now();
        phaseMs[static_cast<std::size_t>(p)] += std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };

    TimeState& t = TimeNow();
    if (unscaledDelta < 0) unscaledDelta = 0;
    t.frameCount++;
    t.unscaledDeltaTime = unscaledDelta;
    t.unscaledTime += unscaledDelta;
    float scaled = std::min(unscaledDelta * t.timeScale, t.maximumDeltaTime);
    t.deltaTime = scaled;
    t.time += scaled;

    for (auto& s : Engine::Systems()) s->BeginFrame();
    lap(FramePhase::Update);

    t.fixedOwed += scaled;
    while (t.fixedOwed >= t.fixedDeltaTime - 1e-7) {
        t.fixedOwed -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        t.deltaTime = t.fixedDeltaTime;
        fixedUpdate.Run([](Component* c) { c->FixedUpdate(); });
        for (auto& s : Engine::Systems()) s->PhysicsStep(t.fixedDeltaTime);
        ResumeDue(true, false);
        t.inFixedStep = false;
        t.deltaTime = scaled;
    }
    if (t.fixedOwed < 0) t.fixedOwed = 0;
    lap(FramePhase::Fixed);

    RunStarts();
    update.Run([](Component* c) { c->Update(); });
    lap(FramePhase::Update);
    ResumeDue(false, false);
    RunInvokes();
    lap(FramePhase::Sequences);
    for (auto& s : Engine::Systems()) s->Animate(t.deltaTime);
    lap(FramePhase::Animation);
    lateUpdate.Run([](Component* c) { c->LateUpdate(); });
    lap(FramePhase::LateUpdate);
    for (auto& s : Engine::Systems()) {
        s->Present();
        lap(s->presentPhase());
    }
    ResumeDue(false, true);
    lap(FramePhase::Sequences);
    for (auto& s : Engine::Systems()) s->EndFrame();
    ProcessDestroyQueue();
    ProcessSceneChange();
    lap(FramePhase::Update);

    std::optional<std::uint64_t> allocs;
    if (allocsBefore) allocs = *AllocationCount() - *allocsBefore;
    FrameTimings::Record(phaseMs, SceneLookups::Scans() - scansBefore, allocs);
}

void World::Reset() {
    SceneLookups::Changed();
    if (active) UnloadScene(*active);
    if (persistent) UnloadScene(*persistent);
    if (prepared) UnloadScene(*prepared);
    active.reset();
    persistent.reset();
    prepared.reset();
    for (auto& s : sequences_) Stop(s);
    sequences_.clear();
    invokes.clear();
    destroyQueue_.clear();
    startQueue.clear();
    update.Clear();
    lateUpdate.Clear();
    fixedUpdate.Clear();
    pendingLoad.clear();
    pendingOp.reset();
    pendingStage = 0;
    building = nullptr;
    suspendWake = 0;
    sceneLoaded.Clear();
    activeSceneChanged.Clear();
    TimeState fresh;
    TimeNow() = fresh;
}

}  // namespace kd
