/*
 * Mixes the looping area tracks from counts of entered zones. Entries and exits change only the
 * counts and weights; while active, Update turns them into one dominant zone, a target volume per
 * track and a gradual fade. Scene notices switch between Activate, which starts the loops and
 * jumps straight to the targets, and StopHard, which stops them, clears the counts and disables
 * the component.
 */
#include "city/AmbientZoneManager.h"

#include <algorithm>
#include <cmath>

#include "city/AmbientZoneTracker.h"
#include "platform/audio/AudioSource.h"

namespace kd {

Ref<AmbientZoneManager> AmbientZoneManager::Instance;

const char* AmbientZoneManager::ZoneName(ZoneType z) {
    switch (z) {
        case ZoneType::Beach:
            return "Beach";
        case ZoneType::City:
            return "City";
        case ZoneType::Mountain:
            return "Mountain";
        case ZoneType::FoodCourt:
            return "FoodCourt";
        case ZoneType::Public:
            return "Public";
        case ZoneType::None:
            break;
    }
    return "None";
}

void AmbientZoneManager::Awake() {
    if (persistAcrossScenes) {
        // One manager lives across loads: the one a reloaded scene makes again removes itself.
        if (AmbientZoneManager* other = Instance.get(); other && other != this && !other->IsDestroying()) {
            // Start, OnSceneNamed and OnDestroy test this flag. The duplicate returns before
            // subscribing, so it holds no tokens to unsubscribe.
            duplicate_ = true;
            Destroy(gameObject());
            return;
        }
        Instance = this;
        // Only a root object is marked to survive loads; one under a parent shares the parent's
        // lifetime.
        if (!transform()->parent()) DontDestroyOnLoad(gameObject());
    } else if (!Instance) {
        Instance = this;
    }
    // Subscribed for the component's whole life, not just while it is enabled: StopHard disables
    // it, and a later scene notice must still reach it to start the sound again.
    loadedToken_ = SceneManager::sceneLoaded().Subscribe([this](Scene& s) { OnSceneNamed(s.name()); });
    changedToken_ = SceneManager::activeSceneChanged().Subscribe([this](Scene&, Scene& s) { OnSceneNamed(s.name()); });
    if (autoFindTracker && !tracker) tracker = FindObjectOfType<AmbientZoneTracker>();
    SetUpSources();
}

void AmbientZoneManager::OnDestroy() {
    if (duplicate_) return;
    SceneManager::sceneLoaded().Unsubscribe(loadedToken_);
    SceneManager::activeSceneChanged().Unsubscribe(changedToken_);
}

// Applies the active scene by hand, in case its notices went out before Awake subscribed.
void AmbientZoneManager::Start() {
    if (duplicate_) return;
    OnSceneNamed(SceneManager::GetActiveScene().name());
}

// Runs in Awake and again in Activate, so sources assigned in between get the same settings.
// Missing sources are skipped.
void AmbientZoneManager::SetUpSources() {
    for (AudioSource* s : {beachSource.get(), citySource.get(), mountainSource.get(), foodCourtSource.get(),
                           publicSource.get(), windSource.get()}) {
        if (!s) continue;
        s->playOnAwake = false;
        s->loop = true;
        s->spatialBlend = 0;
        // Lets the loops pause together with the audio listener.
        s->ignoreListenerPause = false;
    }
}

void AmbientZoneManager::OnSceneNamed(const std::string& name) {
    if (duplicate_) return;
    if (name == gameplaySceneName)
        Activate();
    else
        StopHard();
}

void AmbientZoneManager::Activate() {
    active_ = true;
    // StopHard switched the component off, and Update does the fading, so it has to be enabled
    // again.
    SetEnabled(true);
    if (autoFindTracker && !tracker) tracker = FindObjectOfType<AmbientZoneTracker>();
    SetUpSources();
    // Loops that have a clip all run, even those at volume 0, so a zone change only has to move
    // volumes. The isPlaying test keeps a repeated scene notice from restarting a loop.
    if (autoPlayOnStart)
        for (AudioSource* s : {beachSource.get(), citySource.get(), mountainSource.get(), foodCourtSource.get(),
                               publicSource.get(), windSource.get()})
            if (s && s->clip && !s->isPlaying()) s->Play();
    ComputeDominant();
    RefreshDisplayCounts();
    // Needs the dominant zone computed above. The volumes are set without a fade: with no zone
    // entered, the area tracks start at 0 and the wind at its full base volume.
    for (ZoneType z : priority) {
        *Remembered(z) = TargetVolume(z);
        if (AudioSource* s = GetZoneAudioSource(z)) s->volume = *Remembered(z);
    }
    vWind = TargetWind();
    if (AudioSource* w = windSource.get()) w->volume = vWind;
}

void AmbientZoneManager::StopHard() {
    active_ = false;
    SetEnabled(false);
    for (AudioSource* s : {beachSource.get(), citySource.get(), mountainSource.get(), foodCourtSource.get(),
                           publicSource.get(), windSource.get()}) {
        if (!s) continue;
        if (s->isPlaying()) s->Stop();
        s->volume = 0;
    }
    currentZone = ZoneType::None;
    currentZonePriority = 0;
    // The remembered volumes are cleared along with the sources' own, since Update fades from
    // these and not from what a source reports.
    vBeach = vCity = vMountain = vFoodCourt = vPublic = vWind = 0;
    zoneCounts.fill(0);
    zoneMaxWeights.fill(0);
    RefreshDisplayCounts();
}

// Overlapping triggers of one zone add up, and the highest weight counts: entries of City with
// weights 2 and 5 give count 2 and weight 5. Valid keeps None out, so slot 0 of both arrays stays
// unused.
void AmbientZoneManager::RegisterEnter(ZoneType zone, int weight) {
    if (!Valid(zone)) return;
    const size_t i = static_cast<size_t>(zone);
    ++zoneCounts[i];
    zoneMaxWeights[i] = std::max(zoneMaxWeights[i], weight);
}

void AmbientZoneManager::RegisterExit(ZoneType zone, int) {
    if (!Valid(zone)) return;
    const size_t i = static_cast<size_t>(zone);
    // An exit without a matching entry stops at 0 rather than leaving a negative count that would
    // swallow the next entry.
    zoneCounts[i] = std::max(zoneCounts[i] - 1, 0);
    if (zoneCounts[i] == 0) zoneMaxWeights[i] = 0;
}

// Leaves the remembered volumes alone, so the tracks fade out through Update instead of being cut.
void AmbientZoneManager::ForceZoneRefresh() {
    zoneCounts.fill(0);
    zoneMaxWeights.fill(0);
    currentZone = ZoneType::None;
    currentZonePriority = 0;
    RefreshDisplayCounts();
}

int AmbientZoneManager::GetZoneCount(ZoneType z) const { return Valid(z) ? zoneCounts[static_cast<size_t>(z)] : 0; }

AudioSource* AmbientZoneManager::GetZoneAudioSource(ZoneType z) const {
    switch (z) {
        case ZoneType::Beach:
            return beachSource.get();
        case ZoneType::City:
            return citySource.get();
        case ZoneType::Mountain:
            return mountainSource.get();
        case ZoneType::FoodCourt:
            return foodCourtSource.get();
        case ZoneType::Public:
            return publicSource.get();
        case ZoneType::None:
            break;
    }
    return nullptr;
}

float* AmbientZoneManager::Remembered(ZoneType z) {
    switch (z) {
        case ZoneType::Beach:
            return &vBeach;
        case ZoneType::City:
            return &vCity;
        case ZoneType::Mountain:
            return &vMountain;
        case ZoneType::FoodCourt:
            return &vFoodCourt;
        case ZoneType::Public:
            return &vPublic;
        case ZoneType::None:
            break;
    }
    return &vWind;
}

float AmbientZoneManager::GetCurrentVolume(ZoneType z) const {
    // The cast only reaches the non-const lookup; the value is read and not changed. Valid must
    // come first, because Remembered answers None with the wind volume.
    return Valid(z) ? *const_cast<AmbientZoneManager*>(this)->Remembered(z) : 0.0f;
}

// Compares the occupied zones by highest weight, or by entry count when weighting is off. With
// FoodCourt at weight 1 and Beach and City at 4, Beach replaces FoodCourt and City then wins the
// tie.
void AmbientZoneManager::ComputeDominant() {
    ZoneType best = ZoneType::None;
    int bestValue = 0;
    for (ZoneType z : priority) {
        const size_t i = static_cast<size_t>(z);
        if (zoneCounts[i] <= 0) continue;
        const int value = useWeightedPriority ? zoneMaxWeights[i] : zoneCounts[i];
        // Ties go to the zone visited later.
        if (best == ZoneType::None || value >= bestValue) {
            best = z;
            bestValue = value;
        }
    }
    currentZone = best;
    // Weighted mode reports -1 for no zone, which differs from an occupied zone of weight 0. Count
    // mode still reports the winner's weight, not its count.
    if (useWeightedPriority)
        currentZonePriority = best == ZoneType::None ? -1 : bestValue;
    else
        currentZonePriority = best == ZoneType::None ? 0 : zoneMaxWeights[static_cast<size_t>(best)];
}

void AmbientZoneManager::RefreshDisplayCounts() {
    beachCount = zoneCounts[static_cast<size_t>(ZoneType::Beach)];
    cityCount = zoneCounts[static_cast<size_t>(ZoneType::City)];
    mountainCount = zoneCounts[static_cast<size_t>(ZoneType::Mountain)];
    foodCourtCount = zoneCounts[static_cast<size_t>(ZoneType::FoodCourt)];
    publicCount = zoneCounts[static_cast<size_t>(ZoneType::Public)];
    // Counts entries, not distinct zones: two in City and one in Beach make 3.
    totalActiveZones = beachCount + cityCount + mountainCount + foodCourtCount + publicCount;
}

float AmbientZoneManager::TargetVolume(ZoneType z) const {
    if (z != currentZone) return 0;
    switch (z) {
        case ZoneType::Beach:
            return beachVolume;
        case ZoneType::City:
            return cityVolume;
        case ZoneType::Mountain:
            return mountainVolume;
        case ZoneType::FoodCourt:
            return foodCourtVolume;
        case ZoneType::Public:
            return publicVolume;
        case ZoneType::None:
            break;
    }
    return 0;
}

float AmbientZoneManager::TargetWind() const {
    // The clamp means a zone can lower the wind but not raise it. The defaults give 0.6 * 0.6 =
    // 0.36 inside a zone.
    return windBaseVolume * (currentZone == ZoneType::None ? 1.0f : std::clamp(windMultiplierInZones, 0.0f, 1.0f));
}

void AmbientZoneManager::Update() {
    if (!active_ || SceneManager::GetActiveScene().name() != gameplaySceneName) return;
    ComputeDominant();
    RefreshDisplayCounts();
    const float dt = Time::deltaTime();
    // The share of the remaining gap closed this frame; the exponential makes the fade independent
    // of frame rate. With fadeTime 2 and dt 0.02 it is about 0.01, and after 2 s about 63% of the
    // gap is gone. A fadeTime near zero jumps to the target and avoids the division.
    const float k = fadeTime <= 0.0001f ? 1.0f : std::clamp(1.0f - std::exp(-dt / fadeTime), 0.0f, 1.0f);
    for (ZoneType z : priority) {
        AudioSource* s = GetZoneAudioSource(z);
        if (!s) continue;
        float& v = *Remembered(z);
        v += (TargetVolume(z) - v) * k;
        s->volume = v;
    }
    if (AudioSource* w = windSource.get()) {
        vWind += (TargetWind() - vWind) * k;
        w->volume = vWind;
    }
}

}  // namespace kd
