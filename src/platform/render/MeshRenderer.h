#pragma once
// Draws the mesh of the object's MeshFilter with its material. Only the first material is
// drawn (meshes have one triangle list). The built-in plane is ground: it takes shadows but
// casts none.
#include <vector>

#include "platform/base/Math.h"
#include "platform/render/Material.h"
#include "platform/render/MaterialPropertyBlock.h"
#include "platform/render/Primitives.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace kd {

class GameObject;
class MeshFilter;

enum class ShadowCastingMode { Off, On };

class MeshRenderer : public Component {
public:
    std::vector<MaterialPtr> sharedMaterials;
    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;

    MaterialPtr sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(MaterialPtr m);
    // This renderer's own copy of its first material, made on the first call; changing it
    // changes only this renderer.
    MaterialPtr material();
    void SetMaterial(MaterialPtr m) { SetSharedMaterial(std::move(m)); }

    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    bool HasPropertyBlock() const { return !block_.isEmpty(); }
    const MaterialPropertyBlock& propertyBlock() const { return block_; }

    // The colour it is drawn with: the block's main colour, else the material's.
    Color drawColor() const;
    // World-space bounds of its mesh (empty at the object's position when there is no mesh).
    Bounds bounds() const;
    MeshFilter* meshFilter() const;

    void OnEnable() override;
    void OnDisable() override;
    // Enabled renderers on active objects, in the order they were switched on.
    static const std::vector<MeshRenderer*>& All();

private:
    friend class RenderSystem;
    // The render system's notes on this renderer for the static set (RenderSystem::BuildFrame):
    // what it saw last frame and for how many frames it has stayed so.
    uint64_t seenPose_ = ~uint64_t{0};
    uint32_t seenMesh_ = 0;
    int seenLayer_ = -1;
    int stillFrames_ = 0;
    bool static_ = false;
    // Bumped whenever a renderer joins or leaves the static set.
    static uint64_t& StaticSetVersion();

    MaterialPropertyBlock block_;
    MaterialPtr own_;
    mutable Ref<MeshFilter> filter_;
};

// An object with a MeshFilter holding the shared primitive and a MeshRenderer with its own
// material of the given colour.
GameObject* CreatePrimitive(PrimitiveType type, const std::string& name = {}, Color color = Color::white());

}  // namespace kd
