/*
 * Switches the game between paused and running, keeping the panels, time scale, audio, isPaused
 * flag and event in step. Start establishes the running state, Update polls for a request and
 * toggles, and both scene changes pass through LeaveRunning first. Time scale and audio pause are
 * global rather than part of this object, so they must be reset before another scene loads.
 */
#include "core/PauseMenu.h"

#include "core/GameInput.h"
#include "core/GameManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/Cursor.h"
#include "platform/input/VirtualInput.h"

namespace kd {

Event<bool> PauseMenu::PauseStateChanged;

namespace {
void SetActiveSafe(GameObject* g, bool active) {
    if (g && g->activeSelf() != active) g->SetActive(active);
}
}  // namespace

void PauseMenu::FindPeers() {
    if (!inputManager) inputManager = dynamic_cast<Component*>(FindObjectOfType<GameInput>());
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
}

void PauseMenu::Start() {
    FindPeers();
    SetActiveSafe(pauseMenuUI.get(), false);
    SetActiveSafe(otherUI.get(), true);
    Time::SetTimeScale(1);
    isPaused = false;
    AudioListener::pause = false;
    PauseStateChanged.Invoke(false);
}

bool PauseMenu::PauseRequested() const {
    bool touch = gameManager && gameManager->useMobileInputs;
    // With mobile inputs on, only the virtual button counts and GameInput is not asked.
    if (touch) return VirtualInput::GetButtonDown("Pause");
    auto* in = dynamic_cast<GameInput*>(inputManager.get());
    return in && in->PauseRequested();
}

void PauseMenu::Update() {
    // Looks again only for peers that are still unset, so one that appears after Start is picked
    // up.
    FindPeers();
    if (!PauseRequested()) return;
    TogglePause();
    // The request is cleared once it has been handled; if it stayed set, the next frame would
    // toggle the pause straight back.
    if (auto* in = dynamic_cast<GameInput*>(inputManager.get())) in->ClearPauseRequest();
}

void PauseMenu::TogglePause() {
    if (isPaused)
        Resume();
    else
        Pause();
}

void PauseMenu::Pause() {
    SetActiveSafe(pauseMenuUI.get(), true);
    SetActiveSafe(otherUI.get(), false);
    Time::SetTimeScale(0);
    isPaused = true;
    AudioListener::pause = true;
    Cursor::SetLockState(CursorLockMode::None);
    Cursor::SetVisible(true);
    // Raised last, so listeners already find isPaused, the time scale and the audio in their new
    // state.
    PauseStateChanged.Invoke(true);
}

void PauseMenu::Resume() {
    SetActiveSafe(pauseMenuUI.get(), false);
    SetActiveSafe(otherUI.get(), true);
    Time::SetTimeScale(1);
    isPaused = false;
    AudioListener::pause = false;
    Cursor::SetLockState(CursorLockMode::Locked);
    Cursor::SetVisible(false);
    PauseStateChanged.Invoke(false);
}

void PauseMenu::LeaveRunning() {
    Time::SetTimeScale(1);
    isPaused = false;
    AudioListener::pause = false;
    PauseStateChanged.Invoke(false);
    // Without a GameManager instance, the scene change goes ahead with no save.
    if (GameManager* hub = GameManager::Instance()) hub->SaveNow();
}

void PauseMenu::RestartGame() {
    LeaveRunning();
    SceneManager::LoadScene("Kodrava");
}

void PauseMenu::MainMenu() {
    LeaveRunning();
    SceneManager::LoadScene("MainMenu");
}

}  // namespace kd
