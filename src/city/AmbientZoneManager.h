#pragma once
// The city's background sound: one looping, non-positional track per kind of area (beach, city,
// mountain, food court, public place) plus wind. Zone triggers and the player's tracker register
// entries and exits; the manager picks one dominant zone (by weight, ties to the later of
// FoodCourt, Public, Beach, City, Mountain), cross-fades its loop in and the others out with a
// 2 s time constant on game time, and lowers the wind inside any zone. It plays only while the
// gameplay scene is active and is silent elsewhere. One manager survives scene loads; a second
// one made by a reloaded scene removes itself.
#include <array>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/scene/Core.h"

namespace kd {

class AmbientZoneTracker;

class AmbientZoneManager : public Component {
public:
    enum class ZoneType : int32_t { None = 0, Beach = 1, City = 2, Mountain = 3, FoodCourt = 4, Public = 5 };
    static constexpr std::array<ZoneType, 5> priority{ZoneType::FoodCourt, ZoneType::Public, ZoneType::Beach,
                                                      ZoneType::City, ZoneType::Mountain};
    static Ref<AmbientZoneManager> Instance;

    std::string gameplaySceneName = "Kodrava";
    Ref<AmbientZoneTracker> tracker;
    bool autoFindTracker = true;
    Ref<AudioSource> beachSource, citySource, mountainSource, foodCourtSource, publicSource, windSource;
    float beachVolume = 1, cityVolume = 1, mountainVolume = 1, foodCourtVolume = 1, publicVolume = 1;
    float windBaseVolume = 0.6f;
    float windMultiplierInZones = 0.6f;
    float fadeTime = 2;
    bool autoPlayOnStart = true;
    bool persistAcrossScenes = true;
    bool useWeightedPriority = true;

    ZoneType currentZone = ZoneType::None;
    int32_t currentZonePriority = 0;
    int32_t beachCount = 0, cityCount = 0, mountainCount = 0, foodCourtCount = 0, publicCount = 0, totalActiveZones = 0;
    std::array<int32_t, 6> zoneCounts{};      // by zone type
    std::array<int32_t, 6> zoneMaxWeights{};  // by zone type
    float vBeach = 0, vCity = 0, vMountain = 0, vFoodCourt = 0, vPublic = 0, vWind = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void RegisterEnter(ZoneType zone, int weight);
    void RegisterExit(ZoneType zone, int weight);
    void ForceZoneRefresh();
    ZoneType GetCurrentZone() const { return currentZone; }
    int GetZoneCount(ZoneType z) const;
    int GetTotalActiveZones() const { return totalActiveZones; }
    AudioSource* GetZoneAudioSource(ZoneType z) const;
    AudioSource* GetWindAudioSource() const { return windSource.get(); }
    float GetCurrentVolume(ZoneType z) const;
    float GetWindVolume() const { return vWind; }
    bool active() const { return active_; }
    static const char* ZoneName(ZoneType z);

    // What the scene notices run (public for tests).
    void OnSceneNamed(const std::string& name);

private:
    void Activate();
    void StopHard();
    void SetUpSources();
    void ComputeDominant();
    void RefreshDisplayCounts();
    float TargetVolume(ZoneType z) const;
    float TargetWind() const;
    float* Remembered(ZoneType z);
    static bool Valid(ZoneType z) { return static_cast<int>(z) >= 1 && static_cast<int>(z) <= 5; }

    bool duplicate_ = false;
    bool active_ = false;
    EventToken loadedToken_ = 0, changedToken_ = 0;
};

}  // namespace kd
