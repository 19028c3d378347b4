/*
 * Passes trigger contacts on to whoever touches the water. The three callbacks share Report, which
 * looks for the player's swim system first and then for a vehicle, and sends the surface height on
 * entry and stay. Awake settles that height, and every contact reads it again, so a later change
 * arrives with the next report.
 */
#include "player/WaterVolume.h"

#include "platform/physics/BoxCollider.h"
#include "player/SwimSystem.h"
#include "player/VehicleWaterContact.h"

namespace kd {
namespace {

enum class Contact { Enter, Stay, Exit };

SwimSystem* PlayerSwim(Collider& other) {
    if (!other.CompareTag("Player")) return nullptr;
    // Tag and component must both sit on the touching collider's own object; parents are not
    // searched, unlike the vehicle test, which starts at the root.
    return other.GetComponent<SwimSystem>();
}

VehicleWaterContact* CarContact(Collider& other) {
    Transform* root = other.transform()->root();
    if (!root || !root->gameObject()->CompareTag("Car")) return nullptr;
    return root->gameObject()->GetComponent<VehicleWaterContact>();
}

void Report(Collider& other, float surfaceY, Contact contact) {
    if (SwimSystem* swim = PlayerSwim(other)) {
        switch (contact) {
            case Contact::Enter:
                swim->EnterWater(surfaceY);
                break;
            case Contact::Stay:
                swim->StayInWater(surfaceY);
                break;
            case Contact::Exit:
                swim->ExitWater();
                break;
        }
    }
    VehicleWaterContact* car = CarContact(other);
    if (!car) return;
    if (contact == Contact::Exit)
        car->OnWaterExit(other.gameObject());
    else
        car->OnWaterEnterOrStay(other.gameObject(), surfaceY);
}

}  // namespace

void WaterVolume::Awake() {
    if (!waterCollider) waterCollider = GetComponent<BoxCollider>();
    BoxCollider* box = waterCollider.get();
    if (box) box->SetIsTrigger(true);
    // The box becomes a trigger even when the surface height is set by hand.
    if (!autoCalculateSurfaceY) return;
    if (surfaceFromTransformY)
        waterSurfaceY = transform()->position().y;
    else if (box)
        waterSurfaceY = box->bounds().max().y;
}

void WaterVolume::OnTriggerEnter(Collider& other) { Report(other, waterSurfaceY, Contact::Enter); }
void WaterVolume::OnTriggerStay(Collider& other) { Report(other, waterSurfaceY, Contact::Stay); }
void WaterVolume::OnTriggerExit(Collider& other) { Report(other, waterSurfaceY, Contact::Exit); }

}  // namespace kd
