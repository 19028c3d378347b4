/*
 * Drop spawns the cash and sets its amount; the pickup then spins each frame until a Player-tagged
 * collider enters its trigger and collects it, or its lifetime runs out.
 */
#include "city/MoneyPickup.h"

#include <algorithm>

#include "core/GameManager.h"
#include "platform/physics/Collider.h"

namespace kd {

int MoneyPickup::droppedSinceLoad = 0;
int MoneyPickup::takenSinceLoad = 0;

void MoneyPickup::Start() {
    if (lifetimeSeconds > 0) Destroy(gameObject(), lifetimeSeconds);
}

void MoneyPickup::Update() { transform()->Rotate(Vector3::up() * (spinSpeed * Time::deltaTime()), Space::World); }

void MoneyPickup::OnTriggerEnter(Collider& other) {
    if (taken_ || !other.gameObject()->CompareTag("Player")) return;
    // Set before the destroy request, so a further trigger event cannot pay the same cash twice.
    taken_ = true;
    if (GameManager* game = GameManager::Instance()) game->playerMoney += std::max(amount, 0);
    ++takenSinceLoad;
    Destroy(gameObject());
}

GameObject* MoneyPickup::Drop(const Template& note10, const Template& note100, float chance100, Vector3 at) {
    const float u = Random::value();
    // With chance100 at 25, a draw of 0.2 gives the hundred (25 > 20), while 0.25 gives the ten.
    const bool hundred = note100.valid() && chance100 > u * 100.0f;
    const Template& t = hundred ? note100 : note10;
    if (!t.valid()) return nullptr;
    GameObject* cash = Instantiate(t, at, Quaternion::identity());
    if (!cash) return nullptr;
    auto* pickup = cash->GetComponent<MoneyPickup>();
    if (!pickup) pickup = cash->AddComponent<MoneyPickup>();
    pickup->amount = hundred ? 100 : 10;
    ++droppedSinceLoad;
    return cash;
}

}  // namespace kd
