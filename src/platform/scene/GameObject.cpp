/*
 * Creates game objects, attaches components, and holds the parts of Component that need the full
 * GameObject and World. World carries the shared state: it registers objects, hands out sequence
 * numbers, refreshes activation, and owns the scheduler that sequences and delayed calls go
 * through. The name and tag look-ups walk the loaded scenes through ForEachObject and count each
 * walk.
 */
#include "platform/scene/GameObject.h"

#include "platform/base/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"
#include "platform/scene/World.h"

namespace kd {

GameObject::GameObject(std::string name) { name_ = std::move(name); }
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    World& w = World::Get();
    Scene& scene = parent ? *parent->gameObject()->scene() : w.CreationScene();
    auto* g = new GameObject(std::move(name));
    w.Register(g, scene);
    auto t = std::make_unique<Transform>();
    Transform* raw = t.get();
    // The Transform is wired by hand instead of through Attach, so it is marked awake here and
    // OnComponentAdded is not called for it.
    t->gameObject_ = g;
    t->seq_ = w.nextSeq++;
    t->awake_ = true;
    g->components_.push_back(std::move(t));
    g->transform_ = raw;
    if (parent) raw->SetParent(parent, false);
    // Comes last because activeInHierarchy_ starts false and the object must already have its
    // Transform and parent when its activation is worked out.
    w.RefreshActivation(*g);
    return g;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    World::Get().RefreshActivation(*this);
}

void GameObject::SetLayerRecursively(int l) {
    SetLayer(l);
    for (Transform* c : transform_->children()) c->gameObject()->SetLayerRecursively(l);
}

void GameObject::Attach(std::unique_ptr<Component> c, int order, unsigned phases) {
    World& w = World::Get();
    c->gameObject_ = this;
    c->order_ = order;
    c->phases_ = phases;
    c->seq_ = w.nextSeq++;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // World is told only once the component is owned by the list and its order, phases and
    // sequence number are set.
    w.OnComponentAdded(*this, *raw);
}

GameObject* GameObject::Find(const std::string& name) {
    SceneLookups::CountScan();
    GameObject* found = nullptr;
    ForEachObject([&](GameObject& g) {
        // The walk cannot be stopped early, so !found keeps the first match when several objects
        // share the name.
        if (!found && g.activeInHierarchy() && !g.IsDestroying() && g.name() == name) found = &g;
    });
    return found;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
    SceneLookups::CountScan();
    GameObject* found = nullptr;
    ForEachObject([&](GameObject& g) {
        if (!found && g.activeInHierarchy() && !g.IsDestroying() && g.tag() == tag) found = &g;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    SceneLookups::CountScan();
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject& g) {
        if (g.activeInHierarchy() && !g.IsDestroying() && g.tag() == tag) out.push_back(&g);
    });
    return out;
}

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(const std::string& t) const { return gameObject_->CompareTag(t); }

void Component::SetEnabled(bool e) { World::Get().SetComponentEnabled(*this, e); }

SequenceHandle Component::StartSequence(Sequence seq, std::string name) {
    return World::Get().scheduler.Start(*this, std::move(seq), std::move(name));
}

void Component::StopSequence(const SequenceHandle& handle) { World::Get().scheduler.Stop(handle.state()); }

void Component::StopSequence(const std::string& name) {
    // Looping over a copy keeps the iteration valid even if Stop alters sequences_; entries that
    // have expired fail to lock and are skipped.
    auto list = sequences_;
    for (auto& w : list)
        if (auto s = w.lock(); s && s->name == name) World::Get().scheduler.Stop(w);
}

void Component::StopAllSequences() { World::Get().scheduler.StopAllOf(*this); }

// Registering a name again replaces its function, so each name is held at most once.
void Component::RegisterInvokable(const std::string& name, std::function<void()> fn) {
    for (auto& [n, f] : invokables_)
        if (n == name) {
            f = std::move(fn);
            return;
        }
    invokables_.emplace_back(name, std::move(fn));
}

// A single call is queued as a repeating one with rate 0.
void Component::Invoke(const std::string& name, float delay) { InvokeRepeating(name, delay, 0.0f); }

void Component::InvokeRepeating(const std::string& name, float delay, float repeatRate) {
    bool known = false;
    for (auto& [n, f] : invokables_) known |= n == name;
    if (!known) {
        Log::Warning("Invoke: no method named {} on {}", name, gameObject_ ? gameObject_->name() : "?");
        return;
    }
    // The entry holds a weak Ref and the name, not the function. At time 12.5 a delay of 2 makes
    // it due at 14.5.
    World::Get().scheduler.invokes.push_back(
        {Ref<Component>(this), name, Time::timeAsDouble() + delay, repeatRate, false});
}

void Component::CancelInvoke(const std::string& name) {
    // Entries are only marked, not erased, so the list keeps its shape; IsInvoking disregards
    // marked ones.
    for (auto& e : World::Get().scheduler.invokes)
        if (e.target.get() == this && e.name == name) e.cancelled = true;
}

void Component::CancelInvoke() {
    for (auto& e : World::Get().scheduler.invokes)
        if (e.target.get() == this) e.cancelled = true;
}

bool Component::IsInvoking(const std::string& name) const {
    for (auto& e : World::Get().scheduler.invokes)
        if (e.target.get() == this && !e.cancelled && e.name == name) return true;
    return false;
}

}  // namespace kd
