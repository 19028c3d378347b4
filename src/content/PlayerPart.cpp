// The player on foot, the input layer and the player camera.
#include "camera/CameraManager.h"
#include "content/Build.h"
#include "content/KodravaParts.h"
#include "core/GameManager.h"
#include "platform/render/Camera.h"
#include "player/InputManager.h"

namespace kd::content {

void BuildPlayerPart(KodravaContext& ctx) {
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->SetLayer(LayerMask::Player);
    player->transform()->SetPositionAndRotation(ctx.playerStart, ctx.playerStartRotation);
    MakeShape(PrimitiveType::Capsule, "Body", {0, 0.9f, 0}, {0.6f, 0.9f, 0.6f}, {0.85f, 0.45f, 0.2f, 1},
              player->transform())
        ->SetLayer(LayerMask::Player);
    ctx.player = player;
    ctx.hub->playerGameObject = player->transform();

    // The input layer sits on its own object, which stays on while the player drives.
    GameObject::Create("InputManager")->AddComponent<InputManager>();

    GameObject* camRig = GameObject::Create("CameraManager");
    camRig->AddComponent<CameraManager>();
    GameObject* camObj = GameObject::Create("Main Camera", camRig->transform());
    camObj->SetTag("MainCamera");
    camObj->transform()->SetLocalPosition({0, 3, -6});
    camObj->transform()->SetLocalRotation(Quaternion::Euler(15, 0, 0));
    camObj->AddComponent<Camera>()->farClipPlane = 700;
    ctx.cameraRig = camRig;
    ctx.mainCamera = camObj;
}

}  // namespace kd::content
