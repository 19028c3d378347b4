/*
 * Gunshots and blasts both end in TakeDamage, which lowers the health and hands over to Die at
 * zero; a hard collision skips that path and goes straight to SpawnRagdoll. Both ways end with the
 * standing body hidden and its collider and animator off, a state that OnEnable alone undoes.
 * Awake must have gathered the renderers and the collider first, since hiding and restoring work
 * on those cached references.
 */
#include "city/NPCStable.h"

#include "city/KillReporter.h"
#include "city/MoneyPickup.h"
#include "city/RagdollDressing.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

namespace kd {

int NPCStable::deathsSinceLoad = 0;

void NPCStable::Awake() {
    if (!animator) animator = GetComponentInChildren<Animator>(true);
    // The first collider that is not a trigger counts as the body. Triggers are passed over, so
    // they stay on when the body is hidden.
    for (Collider* c : gameObject()->GetComponents<Collider>())
        if (!c->isTrigger()) {
            mainCollider_ = c;
            break;
        }
    for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) renderers_.emplace_back(r);
    wanted_ = KillReporter::Find();
    if (!audioSource) {
        audioSource = GetComponent<AudioSource>();
        if (!audioSource) {
            auto* s = gameObject()->AddComponent<AudioSource>();
            s->playOnAwake = false;
            s->spatialBlend = 1;
            s->maxDistance = 15;
            audioSource = s;
        }
    }
}

void NPCStable::OnEnable() {
    isDead = false;
    toppled_ = false;
    currentHealth = maxHealth;
    for (const Ref<MeshRenderer>& r : renderers_)
        if (r) r->SetEnabled(true);
    if (Collider* c = mainCollider_.get()) c->SetEnabled(true);
    if (Animator* a = animator.get()) {
        a->SetEnabled(true);
        a->applyRootMotion = false;
        // Time 0 restarts the state from its beginning, even if the animator was already in it
        // when it was switched off.
        a->Play(startStateName, 0, 0);
    }
}

void NPCStable::TakeDamage(int damage) {
    if (isDead) return;
    currentHealth -= damage;
    PlayRandom(hitClips);
    if (currentHealth <= 0) Die();
}

void NPCStable::ReportKill() {
    ++deathsSinceLoad;
    // Awake may have found no reporter, so the search is repeated at the kill. Without one the
    // death is still counted.
    if (!wanted_) wanted_ = KillReporter::Find();
    if (auto* k = dynamic_cast<KillReporter*>(wanted_.get())) k->RegisterKill();
}

void NPCStable::Die() {
    if (isDead) return;
    // Set before the report, the sounds and the drop, so further damage arriving during these
    // steps returns early and the kill counts once.
    isDead = true;
    ReportKill();
    PlayRandom(deathClips);
    if (dropMoneyOnDeath)
        MoneyPickup::Drop(money10Prefab, money100Prefab, money100DropChance,
                          transform()->position() + Vector3{0, 0.5f, 0});
    SpawnRagdoll(Vector3::zero());
}

void NPCStable::SpawnRagdoll(Vector3 velocity) {
    if (ragdollPrefab.valid()) {
        GameObject* rag = Instantiate(ragdollPrefab, transform()->position(), transform()->rotation());
        if (rag) {
            if (copySkinnedMaterials) RagdollDressing::CopyMaterials(transform(), rag->transform());
            if (copyPoseToRagdoll) RagdollDressing::CopyPose(transform(), rag->transform());
            if (auto* body = rag->GetComponentInChildren<HumanoidBody>()) body->MakeRagdoll();
            // A death passes zero and gets no push. A knock at 10 m/s with the multiplier 1.2
            // gives each rigidbody an impulse of 12, so lighter parts fly off faster.
            if (velocity.sqrMagnitude() > 0)
                for (Rigidbody* rb : rag->GetComponentsInChildren<Rigidbody>())
                    rb->AddForce(velocity * ragdollImpulseMultiplier, ForceMode::Impulse);
            Destroy(rag, ragdollLifetime);
        }
    }
    // Runs even without a ragdoll template, in which case the bystander simply disappears.
    toppled_ = true;
    for (const Ref<MeshRenderer>& r : renderers_)
        if (r) r->SetEnabled(false);
    if (Collider* c = mainCollider_.get()) c->SetEnabled(false);
    if (Animator* a = animator.get()) a->SetEnabled(false);
}

void NPCStable::OnCollisionEnter(const Collision& c) {
    if (isDead || toppled_) return;
    if (c.relativeVelocity.magnitude() > ragdollVelocityThreshold) SpawnRagdoll(c.relativeVelocity);
}

void NPCStable::PlayRandom(const std::vector<AudioClipPtr>& clips) {
    AudioSource* s = audioSource.get();
    if (!s || clips.empty()) return;
    // The upper bound is exclusive, so the index stays inside the list. An empty slot that is
    // drawn plays nothing.
    const AudioClipPtr& clip = clips[static_cast<size_t>(Random::Range(0, static_cast<int>(clips.size())))];
    if (clip) s->PlayOneShot(clip);
}

}  // namespace kd
