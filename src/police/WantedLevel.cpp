/*
 * Keeps a star count as five cumulative flags and moves it by kills, by decay and by the player's
 * death. A level change rewrites the flags, restarts the decay clock, repaints the stars and
 * raises OnLevelChanged. Update takes one of three paths: a pending death first, then manual
 * control, then decay. Changes from kills, decay and resets also write manualLevel, so turning
 * manual control on later holds the stars then lit.
 */
#include "police/WantedLevel.h"

#include <algorithm>

#include "core/GameManager.h"
#include "platform/ui/Image.h"
#include "police/PoliceManager.h"

namespace kd {

int WantedLevel::currentWantedLevel() const {
    if (level5) return 5;
    if (level4) return 4;
    if (level3) return 3;
    if (level2) return 2;
    if (level1) return 1;
    return 0;
}

void WantedLevel::Awake() {
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    if (!policeManager) policeManager = FindObjectOfType<PoliceManager>();
}

void WantedLevel::OnEnable() {
    // The lambda captures this, so OnDisable must end the subscription with the same token, or a
    // later death would call into a component that is disabled or gone.
    deathToken_ = GameEvents::PlayerDied.Subscribe([this] { PlayerDied(); });
}

void WantedLevel::OnDisable() { GameEvents::PlayerDied.Unsubscribe(deathToken_); }

void WantedLevel::Start() {
    started_ = true;
    // A peer made after this component woke is found on the first frame.
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    if (!policeManager) policeManager = FindObjectOfType<PoliceManager>();
    lastDecayTime = Time::time();
    if (manualControl)
        ApplyManual(manualLevel);
    else
        SyncLevelToState(0);
    // ApplyManual repaints and announces only on a change, so these two calls give the images and
    // the listeners their starting state at level 0 too.
    UpdateStarUI();
    RaiseChanged();
}

void WantedLevel::Update() {
    // Checked before manual control, so a death clears a manually held level as well.
    if (isPlayerDead) {
        ResetWantedLevel();
        return;
    }
    if (manualControl) {
        ApplyManual(manualLevel);
        return;
    }
    HandleWantedDecay();
    UpdateStarUI();
}

void WantedLevel::RegisterKill() {
    if (manualControl) return;
    ++totalKills;
    AddStars(1);
    if (GameManager* hub = gameManager.get()) hub->currentkills = totalKills;
    if (PoliceManager* police = policeManager.get()) police->SpawnImmediateForKill();
}

void WantedLevel::AddStars(int count) {
    const int current = currentWantedLevel();
    const int next = std::clamp(current + std::max(count, 0), 0, 5);
    // At five stars a further kill ends here without restarting the clock, though RegisterKill
    // still counts it and asks for a car.
    if (next == current) return;
    SyncLevelToState(next);
    manualLevel = next;
    lastDecayTime = Time::time();
    UpdateStarUI();
    RaiseChanged();
}

void WantedLevel::SetWantedLevel(int level) {
    level = std::clamp(level, 0, 5);
    SyncLevelToState(level);
    manualLevel = level;
    lastDecayTime = Time::time();
    UpdateStarUI();
    RaiseChanged();
}

void WantedLevel::ResetWantedLevel() {
    SyncLevelToState(0);
    totalKills = 0;
    if (GameManager* hub = gameManager.get()) hub->currentkills = 0;
    isPlayerDead = false;
    manualLevel = 0;
    lastDecayTime = Time::time();
    UpdateStarUI();
    RaiseChanged();
}

void WantedLevel::PlayerDied() { isPlayerDead = true; }

void WantedLevel::SyncLevelToState(int level) {
    level1 = level >= 1;
    level2 = level >= 2;
    level3 = level >= 3;
    level4 = level >= 4;
    level5 = level >= 5;
}

void WantedLevel::OnValidate() {
    if (!started_) return;
    if (manualControl) ApplyManual(manualLevel);
    UpdateStarUI();
}

float WantedLevel::DecayIn() const {
    if (currentWantedLevel() == 0) return 0;
    return std::max(0.0f, lastDecayTime + decayTimePerLevel - Time::time());
}

void WantedLevel::ApplyManual(int level) {
    level = std::clamp(level, 0, 5);
    if (level != currentWantedLevel()) {
        SyncLevelToState(level);
        UpdateStarUI();
        RaiseChanged();
    }
    // Restarting the clock on every manual frame gives the top star a full period once manual
    // control is turned off.
    manualLevel = level;
    lastDecayTime = Time::time();
}

void WantedLevel::HandleWantedDecay() {
    const int level = currentWantedLevel();
    PoliceManager* police = policeManager.get();
    if (level < 1 || isPlayerDead || !police) return;
    const float now = Time::time();
    // Police nearby keep pushing the clock forward. If they were last near at 100 s and the period
    // is 30 s, the star falls on the first frame past 130 s, and the next needs another 30 s.
    if (police->CheckForNearbyPolice(decayStartDistance)) {
        lastDecayTime = now;
        return;
    }
    if (now > lastDecayTime + decayTimePerLevel) LowerWantedLevel(level);
}

void WantedLevel::LowerWantedLevel(int currentMaxLevel) {
    // Only the top flag is cleared; the lower ones stay set, so 3 becomes 2.
    switch (currentMaxLevel) {
        case 5:
            level5 = false;
            break;
        case 4:
            level4 = false;
            break;
        case 3:
            level3 = false;
            break;
        case 2:
            level2 = false;
            break;
        case 1:
            level1 = false;
            break;
        default:
            return;
    }
    manualLevel = currentWantedLevel();
    lastDecayTime = Time::time();
    UpdateStarUI();
    RaiseChanged();
}

void WantedLevel::UpdateStarUI() {
    SetStar(Level1Star.get(), level1);
    SetStar(Level2Star.get(), level2);
    SetStar(Level3Star.get(), level3);
    SetStar(Level4Star.get(), level4);
    SetStar(Level5Star.get(), level5);
}

void WantedLevel::SetStar(Image* image, bool on) {
    if (!image) return;
    Color c = on ? activeStarColor : inactiveStarColor;
    // The opacity setting replaces the colour's own alpha.
    c.a = std::clamp(on ? activeOpacity : inactiveOpacity, 0.0f, 1.0f);
    image->color = c;
}

void WantedLevel::RaiseChanged() { OnLevelChanged.Invoke(currentWantedLevel()); }

}  // namespace kd
