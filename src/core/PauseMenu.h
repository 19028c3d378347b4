#pragma once
// The pause menu of the gameplay scene. Pausing stops game time and all audio, frees the cursor
// and tells the listeners of PauseStateChanged (fuel stations, metro gates); restarting and
// returning to the front end save first and leave the game running before the load.
#include "core/ExecutionOrder.h"
#include "platform/scene/Core.h"

namespace kd {

class GameManager;

class PauseMenu : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::PauseMenu;

    // Class-wide: true when the game pauses, false when it runs again (also on the first frame
    // of every gameplay scene, and before a restart or a return to the menu).
    static Event<bool> PauseStateChanged;

    Ref<Component> inputManager;  // the player's input (a GameInput)
    Ref<GameManager> gameManager;
    Ref<GameObject> pauseMenuUI;
    Ref<GameObject> otherUI;
    bool isPaused = false;

    void Start() override;
    void Update() override;

    void TogglePause();
    void Pause();
    void Resume();
    void RestartGame();
    void MainMenu();

private:
    void FindPeers();
    bool PauseRequested() const;
    void LeaveRunning();
};

}  // namespace kd
