#pragma once
// The player's input requests as the game state reads them: pause, change weapon, aim. The
// InputManager (player folder) implements it; without one nothing is ever requested.

namespace kd {

class GameInput {
public:
    virtual ~GameInput() = default;
    virtual bool PauseRequested() const = 0;
    virtual void ClearPauseRequest() = 0;
    virtual bool ChangeWeaponRequested() const = 0;
    virtual void ClearChangeWeaponRequest() = 0;
    virtual bool AimRequested() const = 0;
    virtual void ForceAimOff() = 0;
};

}  // namespace kd
