/*
 * Keeps the list of enabled renderers and answers how each one looks and where it is. OnEnable
 * adds a renderer to the list; OnDisable takes it out and resets its static-set notes. A colour in
 * the property block wins over the material, and material() puts its private copy in the first
 * slot so that later reads see it.
 */
#include "platform/render/MeshRenderer.h"

#include <algorithm>

#include "platform/render/Frustum.h"
#include "platform/render/MeshFilter.h"
#include "platform/scene/GameObject.h"

namespace kd {
namespace {
std::vector<MeshRenderer*>& Registry() {
    static std::vector<MeshRenderer*> r;
    return r;
}
}  // namespace

void MeshRenderer::SetSharedMaterial(MaterialPtr m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
}

MaterialPtr MeshRenderer::material() {
    // The copy is reused only while it still sits in the first slot; once another material is set
    // there, that one is copied afresh.
    if (own_ && sharedMaterial() == own_) return own_;
    MaterialPtr base = sharedMaterial() ? sharedMaterial() : Material::Default();
    own_ = std::make_shared<Material>(*base);
    own_->name = base->name + " (Instance)";
    SetSharedMaterial(own_);
    return own_;
}

Color MeshRenderer::drawColor() const {
    Color c;
    if (block_.TryGetMainColor(c)) return c;
    const MaterialPtr& m = sharedMaterials.empty() || !sharedMaterials[0] ? Material::Default() : sharedMaterials[0];
    return m->mainColor();
}

MeshFilter* MeshRenderer::meshFilter() const {
    // A null result is looked up again on the next call, so a filter added later is still found.
    if (!filter_) filter_ = GetComponent<MeshFilter>();
    return filter_.get();
}

Bounds MeshRenderer::bounds() const {
    MeshFilter* f = meshFilter();
    const Matrix4x4& world = transform()->localToWorldMatrix();
    if (!f || !f->sharedMesh || f->sharedMesh->vertexCount() == 0) {
        Bounds b;
        b.center = world.GetPosition();
        return b;
    }
    return Frustum::TransformBounds(f->sharedMesh->bounds(), world);
}

void MeshRenderer::OnEnable() { Registry().push_back(this); }

void MeshRenderer::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    // Only a renderer that was in the static set changes the version, so switching off a moving
    // one does not disturb it.
    if (static_) ++StaticSetVersion();
    static_ = false;
    stillFrames_ = 0;
    seenPose_ = ~uint64_t{0};
}

uint64_t& MeshRenderer::StaticSetVersion() {
    static uint64_t version = 0;
    return version;
}

const std::vector<MeshRenderer*>& MeshRenderer::All() { return Registry(); }

GameObject* CreatePrimitive(PrimitiveType type, const std::string& name, Color color) {
    GameObject* g = GameObject::Create(name.empty() ? Primitives::Name(type) : name);
    g->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(type);
    auto* r = g->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(Material::Create(g->name(), color));
    return g;
}

}  // namespace kd
