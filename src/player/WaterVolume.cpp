#include "player/WaterVolume.h"

#include "platform/physics/BoxCollider.h"
#include "player/SwimSystem.h"
#include "vehicles/VehicleHooks.h"

namespace kd {
namespace {

enum class Contact { Enter, Stay, Exit };

SwimSystem* PlayerSwim(Collider& other) {
    if (!other.CompareTag("Player")) return nullptr;
    return other.GetComponent<SwimSystem>();
}

bool IsCar(Collider& other) {
    Transform* root = other.transform()->root();
    return root && root->gameObject()->CompareTag("Car");
}

void Report(Collider& other, float surfaceY, Contact contact) {
    if (SwimSystem* swim = PlayerSwim(other)) {
        switch (contact) {
            case Contact::Enter: swim->EnterWater(surfaceY); break;
            case Contact::Stay: swim->StayInWater(surfaceY); break;
            case Contact::Exit: swim->ExitWater(); break;
        }
    }
    if (!IsCar(other)) return;
    if (contact == Contact::Exit) {
        if (VehicleHooks::vehicleWaterExit) VehicleHooks::vehicleWaterExit(other.gameObject());
    } else if (VehicleHooks::vehicleWaterEnterOrStay) {
        VehicleHooks::vehicleWaterEnterOrStay(other.gameObject(), surfaceY);
    }
}

}  // namespace

void WaterVolume::Awake() {
    if (!waterCollider) waterCollider = GetComponent<BoxCollider>();
    BoxCollider* box = waterCollider.get();
    if (box) box->SetIsTrigger(true);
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
