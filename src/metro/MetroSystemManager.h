#pragma once
// The metro's manager: switches the rider groups of each train's first three coaches and each
// train's sound by where the player is: riding a train, standing in a station zone, or elsewhere.
// It never moves the trains.
#include <array>
#include <string>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class MetroStationZone;
class Train;
class TrainAudioController;

class MetroSystemManager : public Component {
public:
    struct TrainNpcGroup {
        std::string name;
        Ref<Train> train;
        std::array<Ref<Transform>, 3> coachNpcRoots;
        Ref<TrainAudioController> trainAudio;
        bool doorsOpen = false;
        EventToken doorsOpenedHandler = 0;
        EventToken doorsClosedHandler = 0;
        bool stationNpcEnabled = false;
        bool stationAudioEnabled = false;
        Ref<Train> hooked;
    };

    TrainNpcGroup trainA{"TrainA"};
    TrainNpcGroup trainB{"TrainB"};
    Ref<Transform> playerTransform;
    float trainToStationEnableDistance = 25;
    float trainToStationHysteresis = 8;
    float evaluateInterval = 0.2f;
    std::vector<Ref<MetroStationZone>> activeZones;
    float nextEvalT = 0;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void SetStationZone(MetroStationZone* zone, bool inside);
    void Evaluate();

    // For the report: whether a coach's riders are switched on.
    static bool RidersOn(const TrainNpcGroup& g, int coach);
    // The group riding player is in (null when not riding), and the coach index.
    const TrainNpcGroup* RidingGroup(int& coach) const;
    int evaluations = 0;

private:
    void Hook(TrainNpcGroup& g);
    void Unhook(TrainNpcGroup& g);
    void FillAudio(TrainNpcGroup& g);
    void SetRiders(TrainNpcGroup& g, int coach, bool on);
    void SetAllRiders(TrainNpcGroup& g, bool on);
    void OrderAudio(TrainNpcGroup& g, bool on, bool stationFlag);
    void StationRule(TrainNpcGroup& g, const MetroStationZone* zone);
    void InsideRule(TrainNpcGroup& g, int coach);
    void DropZonesWithoutPlayer();
};

}  // namespace kd
