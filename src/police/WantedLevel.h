#pragma once
// The wanted level: zero to five stars. Every death of a pedestrian or standing bystander adds a
// star, the top star fades once no police car or officer has been near the player for a while,
// and the player's death clears them all on the next frame. Police dispatch reads the level,
// is asked for a car on every kill and stands down when OnLevelChanged announces 0. The kill
// count is copied into the game state, which the save keeps.
#include "city/KillReporter.h"
#include "core/GameEvents.h"
#include "platform/scene/Core.h"

namespace kd {

class GameManager;
class Image;
class PoliceManager;

class WantedLevel : public Component, public KillReporter {
public:
    Ref<GameManager> gameManager;
    Ref<PoliceManager> policeManager;
    // While on, the level is held at manualLevel, kills are ignored and nothing decays.
    bool manualControl = false;
    int manualLevel = 0;
    Ref<Image> Level1Star, Level2Star, Level3Star, Level4Star, Level5Star;
    float decayStartDistance = 50;
    float decayTimePerLevel = 30;
    bool isPlayerDead = false;
    Color activeStarColor{1, 1, 1, 1};
    Color inactiveStarColor{1, 1, 1, 1};
    float inactiveOpacity = 0.35f;
    float activeOpacity = 1;
    bool level1 = false, level2 = false, level3 = false, level4 = false, level5 = false;
    float lastDecayTime = 0;
    int totalKills = 0;
    Event<int> OnLevelChanged;

    // The highest lit star, 0 when none is.
    int currentWantedLevel() const;

    // One kill (a pedestrian's or a standing bystander's death, whoever caused it).
    void RegisterKill() override;
    void AddStars(int count);
    // Sets the level (clamped to 0..5) and always announces it.
    void SetWantedLevel(int level);
    // Clears the level and the kill count, and announces 0.
    void ResetWantedLevel();
    // The player died: the reset follows on the next frame.
    void PlayerDied();
    // Writes the five flags from a level.
    void SyncLevelToState(int level);
    // An editing aid: re-applies the settings while the game runs.
    void OnValidate();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    // Seconds until the top star fades with nobody near (0 at level 0).
    float DecayIn() const;

private:
    void ApplyManual(int level);
    void HandleWantedDecay();
    void LowerWantedLevel(int currentMaxLevel);
    void UpdateStarUI();
    void SetStar(Image* image, bool on);
    void RaiseChanged();
    EventToken deathToken_{};
    bool started_ = false;
};

}  // namespace kd
