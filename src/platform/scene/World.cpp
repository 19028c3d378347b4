// The object store: the objects of the scenes, their activation, the phase lists of their
// components and their destruction.
#include "platform/scene/World.h"

#include <algorithm>
#include <iterator>

#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"

namespace kd {

// ---- phase lists -----------------------------------------------------------------------------

void PhaseList::Add(Component* c) { pending_.push_back({c->executionOrder(), c->creationSeq(), c}); }

// Takes a component out wherever it waits. A pending entry is erased outright, while a sorted one
// is only set to null, because Run may be stepping through items_ by index and erasing would shift
// the entries under it.
void PhaseList::Remove(Component* c) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->c == c) {
            pending_.erase(it);
            return;
        }
    auto key = [](const Entry& e) { return std::pair(e.order, e.seq); };
    // Nulled entries keep their order and seq, so items_ stays sorted even with holes and the
    // binary search still works. With keys (0,3), (0,7), (5,2), a component of order 0 and seq 7
    // lands on the second entry. The search relies on executionOrder() returning what it did at
    // Add.
    auto it = std::lower_bound(items_.begin(), items_.end(), std::pair(c->executionOrder(), c->creationSeq()),
                               [&](const Entry& e, const std::pair<int, uint64_t>& k) { return key(e) < k; });
    // A component that is not listed lands on another entry, a hole or the end, and nothing
    // changes. Destroy and the later Disable both remove the same component, so a second removal
    // has to be harmless.
    if (it != items_.end() && it->c == c) {
        it->c = nullptr;
        holes_ = true;
    }
}

// Closes the holes, then merges the pending entries in. It moves entries about, so Run calls it
// before and after its loop and not inside it.
void PhaseList::Flush() {
    if (holes_) {
        items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Entry& e) { return !e.c; }), items_.end());
        holes_ = false;
    }
    if (pending_.empty()) return;
    auto less = [](const Entry& a, const Entry& b) { return std::pair(a.order, a.seq) < std::pair(b.order, b.seq); };
    std::sort(pending_.begin(), pending_.end(), less);
    // Merged through a kept list rather than in place: an in-place merge takes a fresh buffer
    // every time.
    merged_.clear();
    const size_t need = items_.size() + pending_.size();
    if (merged_.capacity() < need) merged_.reserve(need + need / 2 + 16);  // with room to grow
    // Both ranges must be sorted by the same rule here. Equal execution orders are settled by the
    // creation number, so the older component runs first.
    std::merge(items_.begin(), items_.end(), pending_.begin(), pending_.end(), std::back_inserter(merged_), less);
    items_.swap(merged_);
    pending_.clear();
}

// ---- world -----------------------------------------------------------------------------------

World& World::Get() {
    static World w;
    return w;
}

// While a scene is being built, new objects go into that one. Otherwise they go into the active
// scene, which is made on demand so that an object can be created before any scene was loaded.
Scene& World::CreationScene() {
    if (scenes.building) return *scenes.building;
    if (!active) active = std::make_unique<Scene>("Untitled");
    active->loaded_ = true;
    return *active;
}

void World::Register(GameObject* g, Scene& scene) {
    // A new object holds no component yet; adding them moves the look-ups on.
    g->scene_ = &scene;
    // Read before the append, so it is the slot the object is about to get: with 5 slots in use it
    // becomes 5. MoveToScene and FreeObject use it to find the owning pointer without a search.
    g->sceneIndex_ = scene.objects_.size();
    scene.objects_.emplace_back(g);
    ++scene.liveCount_;
}

// Hands a whole tree over to another scene. The tree is collected first, then the ownership of
// each object moves. A root with no scene, or already in the target, is left alone.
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
        // A descendant that belongs to some third scene stays there. Its index counts in that
        // scene's list and would pick a wrong object out of this one.
        if (g->scene_ != from) continue;
        // The old slot stays behind as null, which keeps the indices of the other objects valid.
        // ProcessDestroyQueue closes such holes later.
        std::unique_ptr<GameObject> owned = std::move(from->objects_[g->sceneIndex_]);
        --from->liveCount_;
        g->scene_ = &scene;
        g->sceneIndex_ = scene.objects_.size();
        scene.objects_.push_back(std::move(owned));
        ++scene.liveCount_;
    }
}

// Wakes and enables a new component at once if its object is active. Otherwise awake_ stays false,
// and RefreshActivation makes up for it when the object is switched on.
void World::OnComponentAdded(GameObject& g, Component& c) {
    SceneLookups::Touched(c);
    if (suspendWake > 0 || !g.activeInHierarchy_) return;
    // Set before the call, so a refresh of the object from inside Awake does not call Awake again.
    c.awake_ = true;
    c.Awake();
    // Awake may have disabled or destroyed the component, switched its object off, or already got
    // it enabled through a refresh, so everything is checked afresh.
    if (c.enabled_ && !c.activeAndEnabled_ && !c.destroyed_ && g.activeInHierarchy_) Enable(c);
}

// Works out whether the object is active from its own switch and its parent's result, runs the
// hooks that follow, then does the same for the children. The parent's activeInHierarchy_ must be
// up to date before the call.
void World::RefreshActivation(GameObject& g) {
    Transform* parent = g.transform_->parent();
    bool parentActive = !parent || parent->gameObject()->activeInHierarchy_;
    bool now = g.activeSelf_ && parentActive && !g.destroyed_;
    if (now && !g.activeInHierarchy_)
        for (auto& c : g.components_) SceneLookups::Touched(*c);
    g.activeInHierarchy_ = now;
    // While waking is suspended only the flags change. A later refresh still runs the hooks, since
    // it looks at awake_ and activeAndEnabled_ rather than at whether the object has just changed.
    if (suspendWake == 0) {
        if (now) {
            // Goes by index and reads the size each time round, because a hook may add components
            // and make the vector reallocate.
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
                // Sequences stop when the object goes inactive, even those of a component that was
                // already disabled. SetComponentEnabled does not stop them itself.
                if (!c->sequences_.empty()) scheduler.StopAllOf(*c);
            }
        }
    }
    // The children as they were, in a stack the world keeps (a hook may re-parent one): each call
    // pushes its own and pops them when done, so a steady switch on or off allocates nothing.
    const size_t base = activationChildren_.size();
    const std::vector<Transform*>& kids = g.transform_->children();
    activationChildren_.insert(activationChildren_.end(), kids.begin(), kids.end());
    const size_t end = activationChildren_.size();
    for (size_t i = base; i < end; ++i) {
        // Read by index, since nested calls may reallocate the vector. With 3 children from base
        // 0, a first child with 2 of its own uses slots 3 and 4 and shrinks the list back to 3.
        Transform* t = activationChildren_[i];
        if (t->parent() == g.transform_) RefreshActivation(*t->gameObject());
    }
    activationChildren_.resize(base);
}

// enabled_ is what was asked for, activeAndEnabled_ is what is in force. If the component cannot
// be enabled yet, only the request is stored, and RefreshActivation acts on it later.
void World::SetComponentEnabled(Component& c, bool e) {
    if (c.enabled_ == e) return;
    c.enabled_ = e;
    if (e) SceneLookups::Touched(c);
    if (suspendWake > 0 || !c.awake_ || c.destroyed_ || !c.gameObject_->activeInHierarchy_) return;
    if (e) {
        if (!c.activeAndEnabled_) Enable(c);
    } else if (c.activeAndEnabled_) {
        Disable(c);
    }
}

// Calls OnEnable and then lets the component into its phases, but only if it has started. One that
// has not goes to the start queue, and RunStarts adds it to the phases after Start, so no Update
// comes before Start.
void World::Enable(Component& c) {
    c.activeAndEnabled_ = true;
    c.OnEnable();
    // OnEnable may have switched the component off again or destroyed it.
    if (!c.activeAndEnabled_ || c.destroyed_ || c.destroying_) return;
    if (!c.started_) {
        // Switching off and on before the first Start must not queue the component twice.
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
    // A component that has not started is in no phase list. It may still be in the start queue,
    // where RunStarts passes over it if it is inactive when its turn comes.
    if (c.started_) {
        if (c.phases_ & kPhaseUpdate) update.Remove(&c);
        if (c.phases_ & kPhaseLateUpdate) lateUpdate.Remove(&c);
        if (c.phases_ & kPhaseFixedUpdate) fixedUpdate.Remove(&c);
    }
    c.OnDisable();
}

void World::RunStarts() {
    // The queue is worked through in a kept list (swapped, so both keep their storage); a Start
    // that runs the starts again works through a list of its own.
    const bool nested = runningStarts_;
    runningStarts_ = true;
    std::vector<Ref<Component>> own;
    std::vector<Ref<Component>>& queue = nested ? own : startWork_;
    while (!startQueue.empty()) {
        queue.clear();
        std::swap(startQueue, queue);
        for (auto& r : queue) {
            Component* c = r.get();
            if (!c) continue;
            // Cleared before the checks, so a component passed over now because it is inactive can
            // queue again when it is next enabled.
            c->inStartQueue_ = false;
            if (c->started_ || c->destroyed_ || c->destroying_ || !c->activeAndEnabled_) continue;
            c->started_ = true;
            c->Start();
            // A Start that disables or destroys its own component keeps it out of the phases.
            if (!c->activeAndEnabled_ || c->destroyed_) continue;
            if (c->phases_ & kPhaseUpdate) update.Add(c);
            if (c->phases_ & kPhaseLateUpdate) lateUpdate.Add(c);
            if (c->phases_ & kPhaseFixedUpdate) fixedUpdate.Add(c);
        }
        queue.clear();
    }
    // Put back rather than cleared: after a nested run the outer one is still stepping through
    // startWork_.
    runningStarts_ = nested;
}

// ---- destruction -----------------------------------------------------------------------------

World::TreeList::TreeList(World& w) : world_(w) {
    // A new list is made only when the walks nest deeper than ever before. Each list sits behind
    // its own pointer, so it stays put when treeLists_ grows while outer walks hold on to theirs.
    if (w.treeListsInUse_ == w.treeLists_.size()) w.treeLists_.push_back(std::make_unique<std::vector<GameObject*>>());
    list_ = w.treeLists_[w.treeListsInUse_++].get();
    list_->clear();
}

World::TreeList::~TreeList() {
    list_->clear();
    // Lists are handed out by depth, so they must come back in reverse order, which scoped locals
    // guarantee.
    --world_.treeListsInUse_;
}

void World::Destroy(Object* o, float delay) {
    // Only a call without delay sets destroying_. An object with a delayed destruction pending can
    // therefore still be destroyed sooner by a second call.
    if (!o || o->destroying_) return;
    // A negative delay counts as none. At time 10 a delay of 2.5 is due at 12.5.
    destroyQueue_.push_back({Ref<Object>(o), Time::timeAsDouble() + std::max(0.0f, delay)});
    if (delay > 0) return;
    // Gone at the end of this frame: no more Start, Update or fixed steps until then, and
    // look-ups no longer find it. OnDisable and OnDestroy still come at the end of the frame.
    auto stopPhases = [this](Component& c) {
        // activeAndEnabled_ stays true, so the real destruction still sees an enabled component
        // and calls OnDisable.
        c.destroying_ = true;
        if (c.started_ && c.activeAndEnabled_) {
            if (c.phases_ & kPhaseUpdate) update.Remove(&c);
            if (c.phases_ & kPhaseLateUpdate) lateUpdate.Remove(&c);
            if (c.phases_ & kPhaseFixedUpdate) fixedUpdate.Remove(&c);
        }
    };
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        TreeList stack(*this);
        stack->push_back(g);
        while (!stack->empty()) {
            GameObject* x = stack->back();
            stack->pop_back();
            x->destroying_ = true;
            for (auto& c : x->components_) stopPhases(*c);
            for (Transform* t : x->transform_->children()) stack->push_back(t->gameObject());
        }
    } else if (auto* c = dynamic_cast<Component*>(o); c && !dynamic_cast<Transform*>(c)) {
        // A Transform is not stopped here; DestroyNow turns its destruction into that of its whole
        // object.
        stopPhases(*c);
    }
}

void World::DestroyNow(Object* o) {
    if (!o) return;
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        if (g->destroyed_) return;
        Transform* parent = g->transform_->parent();
        // All hooks of the tree run before this call frees any of it, so they can still reach the
        // other objects in the tree.
        DestroyObjectTree(*g);
        if (parent) {
            auto& sib = const_cast<std::vector<Transform*>&>(parent->children());
            sib.erase(std::remove(sib.begin(), sib.end(), g->transform_), sib.end());
        }
        // Free children before the root; the tree is gone from its parent already.
        TreeList order(*this), stack(*this);
        stack->push_back(g);
        while (!stack->empty()) {
            GameObject* x = stack->back();
            stack->pop_back();
            order->push_back(x);
            for (Transform* c : x->transform_->children()) stack->push_back(c->gameObject());
        }
        // The list has parents before children, so it is freed backwards. For A with children B
        // and C, and D under B, the order is A, C, B, D and the freeing goes D, B, C, A.
        for (auto it = order->rbegin(); it != order->rend(); ++it) FreeObject(**it);
        return;
    }
    auto* c = dynamic_cast<Component*>(o);
    if (!c || c->destroyed_) return;
    if (dynamic_cast<Transform*>(c)) {
        DestroyNow(c->gameObject_);
        return;
    }
    c->destroying_ = true;
    // OnDisable comes first, while destroyed_ is still false, and OnDestroy follows only for a
    // component that was woken.
    if (c->activeAndEnabled_) Disable(*c);
    c->destroyed_ = true;
    scheduler.StopAllOf(*c);
    if (c->awake_) c->OnDestroy();
    auto& list = c->gameObject_->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            // Looked up after the hooks, which may have changed the list. c must not be used
            // beyond this point.
            list.erase(it);
            break;
        }
}

void World::DestroyObjectTree(GameObject& root) {
    TreeList tree(*this), stack(*this);
    stack->push_back(&root);
    while (!stack->empty()) {
        GameObject* g = stack->back();
        stack->pop_back();
        tree->push_back(g);
        g->destroying_ = true;
        for (Transform* c : g->transform_->children()) stack->push_back(c->gameObject());
    }
    // Marking the root alone is enough: it turns inactive, and its descendants follow because
    // their parent is inactive. Every OnDisable thus comes before the first OnDestroy below.
    root.destroyed_ = true;
    RefreshActivation(root);  // OnDisable through the tree
    for (GameObject* g : *tree) {
        g->destroyed_ = true;
        for (auto& c : g->components_) {
            // A hook may have destroyed this component on its own already.
            if (c->destroyed_) continue;
            c->destroying_ = true;
            c->destroyed_ = true;
            scheduler.StopAllOf(*c);
            if (c->awake_ && !dynamic_cast<Transform*>(c.get())) c->OnDestroy();
        }
    }
}

void World::FreeObject(GameObject& g) {
    Scene* s = g.scene_;
    // The slot is emptied, not erased, so other indices hold. An object that its scene's slot does
    // not own is deleted directly.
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
        // Destructions started meanwhile go to the (emptied) queue; both lists keep their storage.
        destroyWork_.clear();
        std::swap(destroyQueue_, destroyWork_);
        for (auto& p : destroyWork_) {
            if (!p.target) continue;
            // The small margin absorbs rounding in the sum of time and delay. Entries not yet due
            // go back to the queue.
            if (p.due <= now + 1e-9)
                DestroyNow(p.target.get());
            else
                destroyQueue_.push_back(std::move(p));
        }
        destroyWork_.clear();
    }
    // Compact scenes with many holes.
    for (Scene* s : {active.get(), persistent.get()}) {
        // Compacts from 64 slots up when at most half are live: 100 slots with 50 live objects are
        // compacted, with 51 they are not.
        if (!s || s->objects_.size() < 64 || s->liveCount_ * 2 > s->objects_.size()) continue;
        auto& v = s->objects_;
        v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
        // Every object behind a closed hole has moved, so the stored indices are written anew.
        for (size_t i = 0; i < v.size(); ++i) v[i]->sceneIndex_ = i;
    }
}

}  // namespace kd
