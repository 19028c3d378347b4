/*
 * Turns the pickup about its own up axis and, when a collider whose object has a PlayerMovement
 * enters, heals, plays the sound and destroys the object.
 */
#include "player/HealthPickup.h"

#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "player/PlayerMovement.h"

namespace kd {

void HealthPickup::Update() { transform()->Rotate(Vector3::up() * (rotateSpeed * Time::deltaTime()), Space::Self); }

void HealthPickup::OnTriggerEnter(Collider& other) {
    // Destruction is not immediate, so a second collider entering meanwhile must not heal again.
    if (IsDestroying() || gameObject()->IsDestroying()) return;
    PlayerMovement* player = other.gameObject()->GetComponent<PlayerMovement>();
    if (!player) return;
    player->RestoreHealth(healAmount);
    if (pickupSound) {
        // A one-shot at the pickup's position that outlives the pickup.
        GameObject* sound = GameObject::Create("HealthPickupSound");
        sound->transform()->SetPosition(transform()->position());
        AudioSource* src = sound->AddComponent<AudioSource>();
        src->playOnAwake = false;
        src->spatialBlend = 1;
        src->PlayOneShot(pickupSound);
        // The extra 0.1 seconds keeps the end of the clip from being cut off.
        Destroy(sound, pickupSound->length() + 0.1f);
    }
    Destroy(gameObject());
}

}  // namespace kd
