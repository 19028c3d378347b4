/*
 * Parses a JSON text compiled into the program into an input asset and hands out its actions as
 * ready pointers, so callers need no lookups by name. The text holds two maps: one with two
 * pass-through Vector2 actions, one with eleven buttons. A binding is tied to its action by the
 * name in its "action" field, and several bindings may feed the same action, as space and the
 * south gamepad button do for Jump. The constructor resolves each name once and throws if one is
 * absent; the enable and disable calls then act on one map or on the whole asset.
 */
#include "player/PlayerControls.h"

namespace kd {
namespace {
// The action description the on-foot input is built from.
constexpr std::string_view kPlayerControlsJson = R"json({
  "name": "PlayerControls",
  "maps": [
    {
      "name": "PlayerMovement",
      "id": "f3a1c2d4-0001",
      "actions": [
        {
          "name": "Movement",
          "type": "PassThrough",
          "id": "f3a1c2d4-0101",
          "expectedControlType": "Vector2",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "CameraMovement",
          "type": "PassThrough",
          "id": "f3a1c2d4-0102",
          "expectedControlType": "Vector2",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        }
      ],
      "bindings": [
        {
          "name": "WASD",
          "id": "",
          "path": "2DVector(mode=2)",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": true,
          "isPartOfComposite": false
        },
        {
          "name": "up",
          "id": "",
          "path": "<Keyboard>/w",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "down",
          "id": "",
          "path": "<Keyboard>/s",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "left",
          "id": "",
          "path": "<Keyboard>/a",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "right",
          "id": "",
          "path": "<Keyboard>/d",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "LeftStick",
          "id": "",
          "path": "2DVector",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": true,
          "isPartOfComposite": false
        },
        {
          "name": "up",
          "id": "",
          "path": "<Gamepad>/leftStick/up",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "down",
          "id": "",
          "path": "<Gamepad>/leftStick/down",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "left",
          "id": "",
          "path": "<Gamepad>/leftStick/left",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "right",
          "id": "",
          "path": "<Gamepad>/leftStick/right",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Movement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "",
          "id": "",
          "path": "<Mouse>/delta",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "CameraMovement",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "RightStick",
          "id": "",
          "path": "2DVector",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "CameraMovement",
          "isComposite": true,
          "isPartOfComposite": false
        },
        {
          "name": "up",
          "id": "",
          "path": "<Gamepad>/rightStick/up",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "CameraMovement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "down",
          "id": "",
          "path": "<Gamepad>/rightStick/down",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "CameraMovement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "left",
          "id": "",
          "path": "<Gamepad>/rightStick/left",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "CameraMovement",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "right",
          "id": "",
          "path": "<Gamepad>/rightStick/right",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "CameraMovement",
          "isComposite": false,
          "isPartOfComposite": true
        }
      ]
    },
    {
      "name": "PlayerActions",
      "id": "f3a1c2d4-0002",
      "actions": [
        {
          "name": "B",
          "type": "Button",
          "id": "f3a1c2d4-0200",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Jump",
          "type": "Button",
          "id": "f3a1c2d4-0201",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Interact",
          "type": "Button",
          "id": "f3a1c2d4-0202",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Next",
          "type": "Button",
          "id": "f3a1c2d4-0203",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Previous",
          "type": "Button",
          "id": "f3a1c2d4-0204",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Buy",
          "type": "Button",
          "id": "f3a1c2d4-0205",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "ChangeRifle",
          "type": "Button",
          "id": "f3a1c2d4-0206",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Shoot",
          "type": "Button",
          "id": "f3a1c2d4-0207",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Scope",
          "type": "Button",
          "id": "f3a1c2d4-0208",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Reload",
          "type": "Button",
          "id": "f3a1c2d4-0209",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        },
        {
          "name": "Pause",
          "type": "Button",
          "id": "f3a1c2d4-0210",
          "expectedControlType": "Button",
          "processors": "",
          "interactions": "",
          "initialStateCheck": false
        }
      ],
      "bindings": [
        {
          "name": "",
          "id": "",
          "path": "<Gamepad>/buttonEast",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "B",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/shift",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "B",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/space",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Jump",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Gamepad>/buttonSouth",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Jump",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/e",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Interact",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/n",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Next",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/p",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Previous",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/b",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Buy",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/c",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "ChangeRifle",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Gamepad>/rightShoulder",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "ChangeRifle",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Mouse>/leftButton",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Shoot",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Gamepad>/rightTrigger",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Shoot",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Mouse>/rightButton",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Scope",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Gamepad>/leftTrigger",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Scope",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/r",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Reload",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Keyboard>/escape",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Pause",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "",
          "path": "<Gamepad>/start",
          "interactions": "",
          "processors": "",
          "groups": "",
          "action": "Pause",
          "isComposite": false,
          "isPartOfComposite": false
        }
      ]
    }
  ],
  "controlSchemes": []
})json";

// Looks an action up in one map and turns a failed lookup into an exception, so a pointer it
// returns is not null and the constructor can store it unchecked. The map itself is dereferenced
// without a test, which is why the constructor checks both maps before its first call. The search
// covers the given map alone: asking the movement map for "Jump" throws, although the other map
// has an action of that name. Bindings are not looked at, so an action with no key attached still
// passes.
InputAction* Need(InputActionMap* map, std::string_view name) {
    InputAction* a = map->FindAction(name);
    // The view is copied into a std::string because + does not join a string literal and a
    // string_view. The message names the action that failed, for example "PlayerControls: action
    // Jump is missing", so a mismatch between the JSON and the names below can be traced from the
    // error alone.
    if (!a) throw InputActionAssetError("PlayerControls: action " + std::string(name) + " is missing");
    return a;
}
}  // namespace

// Gives the same text the constructor parses. The view points at a string literal with static
// storage, so it stays valid for the whole run and needs no PlayerControls object. The literal
// uses the delimiter "json" because the path "2DVector(mode=2)" contains a closing parenthesis
// followed by a quote, which would end a raw string without a delimiter at that point.
std::string_view PlayerControls::EmbeddedJson() { return kPlayerControlsJson; }

// Builds the asset first, in the initializer list, then fills both action groups from it. The
// pointers stored below are raw and this class does not delete them; asset_ is held for the
// object's whole life to go with them. Nothing is enabled here, so the owner has to call Enable on
// the object or on a group when it wants input. If a lookup throws, the destructor does not run,
// but the already built asset_ member still releases its share of the asset. A new action needs
// three matching edits: an entry in the JSON, a pointer in the group's struct and a Need line
// here.
PlayerControls::PlayerControls() : asset_(InputActionAsset::FromJson(kPlayerControlsJson)) {
    // These two strings have to match the map names in the JSON. They also match the names of the
    // struct members filled below, but nothing ties the two together: renaming a member leaves the
    // lookup working, while renaming a map in the JSON alone makes the constructor throw.
    InputActionMap* move = asset_->FindActionMap("PlayerMovement");
    InputActionMap* act = asset_->FindActionMap("PlayerActions");
    // Both maps are tested before either is used, because Need and the groups' Enable, Disable and
    // enabled all dereference the map pointer without a check of their own.
    if (!move || !act) throw InputActionAssetError("PlayerControls: an action map is missing");
    // The group keeps its map as well as its actions, so its Enable and Disable switch this map on
    // its own. Movement can then stay live while the buttons are off, or the other way round.
    PlayerMovement.map = move;
    PlayerMovement.Movement = Need(move, "Movement");
    // Two kinds of binding feed this one action: the mouse delta directly, and the right stick as
    // a composite of four directions. A reader of the value therefore gets mouse movement and
    // stick deflection through the same Vector2, without being told here which device it came
    // from.
    PlayerMovement.CameraMovement = Need(move, "CameraMovement");
    // The buttons follow the same pattern as the movement group. A pointer left out of this list
    // would keep its null default from the header and fail at its first use, not here, so the list
    // has to cover each field of the struct.
    PlayerActions.map = act;
    PlayerActions.B = Need(act, "B");
    PlayerActions.Jump = Need(act, "Jump");
    // Interact, Next, Previous, Buy and Reload are bound to keyboard keys alone in the JSON. The
    // other buttons also have a gamepad control, so a gamepad by itself does not reach these five.
    PlayerActions.Interact = Need(act, "Interact");
    PlayerActions.Next = Need(act, "Next");
    PlayerActions.Previous = Need(act, "Previous");
    PlayerActions.Buy = Need(act, "Buy");
    PlayerActions.ChangeRifle = Need(act, "ChangeRifle");
    PlayerActions.Shoot = Need(act, "Shoot");
    PlayerActions.Scope = Need(act, "Scope");
    PlayerActions.Reload = Need(act, "Reload");
    PlayerActions.Pause = Need(act, "Pause");
}

// Switches the actions off explicitly, because dropping a shared_ptr destroys the asset only when
// it is the last owner; with another owner the actions could otherwise stay enabled after this
// object is gone. The body runs before the members are destroyed, so asset_ can still be used
// here. The class is not copyable, so no copy's destructor can disable an asset that another
// PlayerControls is still using.
PlayerControls::~PlayerControls() {
    if (asset_) asset_->Disable();
}

// Reports the state of this group's map alone, whereas PlayerControls::enabled asks the asset. The
// map pointer is null in a group that was default-constructed by itself, so call this on the
// members of a finished PlayerControls.
bool PlayerControls::PlayerMovementActions::enabled() const { return map->enabled(); }
bool PlayerControls::PlayerActionsActions::enabled() const { return map->enabled(); }

}  // namespace kd
