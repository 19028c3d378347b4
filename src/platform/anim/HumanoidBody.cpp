#include "platform/anim/HumanoidBody.h"

#include "platform/anim/Animator.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace kd {
namespace {
Transform* MakeBone(const char* name, Transform* parent, Vector3 local) {
    GameObject* g = GameObject::Create(name, parent);
    g->SetLayer(parent->gameObject()->layer());
    g->transform()->SetLocalPosition(local);
    return g->transform();
}
void AddPart(Transform* bone, PrimitiveType type, Vector3 center, Vector3 scale, Color color) {
    GameObject* g = GameObject::Create("Visual", bone);
    g->SetLayer(bone->gameObject()->layer());
    g->transform()->SetLocalPosition(center);
    g->transform()->SetLocalScale(scale);
    g->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(type);
    g->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create("Body", color));
}
}  // namespace

void HumanoidBody::Awake() {
    Build();
    animator_ = GetComponentInParent<Animator>(true);
    if (!animator_) animator_ = GetComponentInChildren<Animator>(true);
}

void HumanoidBody::Build() {
    float k = height / 1.8f;
    Transform* root = transform();
    auto idx = [](HumanBone b) { return static_cast<size_t>(b); };
    Transform* hips = MakeBone("Hips", root, Vector3(0, 0.95f, 0) * k);
    Transform* spine = MakeBone("Spine", hips, Vector3(0, 0.08f, 0) * k);
    Transform* head = MakeBone("Head", spine, Vector3(0, 0.62f, 0) * k);
    Transform* lua = MakeBone("LeftUpperArm", spine, Vector3(-0.23f, 0.52f, 0) * k);
    Transform* lla = MakeBone("LeftLowerArm", lua, Vector3(0, -0.3f, 0) * k);
    Transform* rua = MakeBone("RightUpperArm", spine, Vector3(0.23f, 0.52f, 0) * k);
    Transform* rla = MakeBone("RightLowerArm", rua, Vector3(0, -0.3f, 0) * k);
    Transform* lul = MakeBone("LeftUpperLeg", hips, Vector3(-0.1f, -0.04f, 0) * k);
    Transform* lll = MakeBone("LeftLowerLeg", lul, Vector3(0, -0.44f, 0) * k);
    Transform* rul = MakeBone("RightUpperLeg", hips, Vector3(0.1f, -0.04f, 0) * k);
    Transform* rll = MakeBone("RightLowerLeg", rul, Vector3(0, -0.44f, 0) * k);
    Transform* all[kHumanBoneCount] = {hips, spine, head, lua, lla, rua, rla, lul, lll, rul, rll};
    for (int i = 0; i < kHumanBoneCount; ++i) {
        bones_[static_cast<size_t>(i)] = all[i];
        rest_[static_cast<size_t>(i)] = all[i]->localRotation();
    }
    hipsRest_ = hips->localPosition();
    AddPart(hips, PrimitiveType::Capsule, {0, 0, 0}, Vector3(0.34f, 0.12f, 0.2f) * k, trouserColor);
    AddPart(spine, PrimitiveType::Capsule, Vector3(0, 0.3f, 0) * k, Vector3(0.4f, 0.3f, 0.24f) * k, shirtColor);
    AddPart(head, PrimitiveType::Sphere, Vector3(0, 0.1f, 0) * k, Vector3(0.24f, 0.27f, 0.25f) * k, skinColor);
    for (Transform* upper : {lua, rua})
        AddPart(upper, PrimitiveType::Capsule, Vector3(0, -0.15f, 0) * k, Vector3(0.11f, 0.17f, 0.11f) * k, shirtColor);
    for (Transform* lower : {lla, rla})
        AddPart(lower, PrimitiveType::Capsule, Vector3(0, -0.14f, 0) * k, Vector3(0.09f, 0.16f, 0.09f) * k, skinColor);
    for (Transform* upper : {lul, rul})
        AddPart(upper, PrimitiveType::Capsule, Vector3(0, -0.22f, 0) * k, Vector3(0.15f, 0.23f, 0.15f) * k,
                trouserColor);
    for (Transform* lower : {lll, rll})
        AddPart(lower, PrimitiveType::Capsule, Vector3(0, -0.23f, 0) * k, Vector3(0.12f, 0.24f, 0.12f) * k,
                trouserColor);
    (void)idx;
}

void HumanoidBody::LateUpdate() {
    HumanoidPoseInput in;
    if (Animator* a = animator_.get()) {
        in = HumanoidPoseInput::FromAnimator(*a);
        in.speed = a->GetFloat(speedParameter);
    }
    in.grounded = grounded;
    in.swimming = swimming;
    in.sitting = sitting;
    in.aiming = aiming;
    in.dead = dead;
    in.time = Time::time();
    HumanoidPose pose = ProceduralHumanoidPose(in);
    for (int i = 0; i < kHumanBoneCount; ++i)
        if (Transform* b = bones_[static_cast<size_t>(i)].get())
            b->SetLocalRotation(rest_[static_cast<size_t>(i)] * pose.rotations[static_cast<size_t>(i)]);
    if (Transform* hips = bones_[0].get()) hips->SetLocalPosition(hipsRest_ + pose.hipsOffset * (height / 1.8f));
}

}  // namespace kd
