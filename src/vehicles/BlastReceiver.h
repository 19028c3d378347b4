#pragma once
// What an exploding vehicle can hurt besides the player on foot: the bike rider, officers and the
// city's people mix this interface into their component. The blast looks for it on each collider
// it reaches and that collider's parents, trying the kinds in the order below; the first found
// takes the damage. Integer receivers (all but the officer) are given the value already rounded,
// halves to even.
namespace kd {

class BlastReceiver {
public:
    enum class Kind { BikeRider = 0, Officer = 1, StandingBystander = 2, Pedestrian = 3, Passenger = 4 };
    static constexpr int kKindCount = 5;

    virtual ~BlastReceiver() = default;
    virtual Kind BlastKind() const = 0;
    virtual void TakeBlastDamage(float damage) = 0;
    // Every kind but the officer takes whole points.
    static bool TakesWholePoints(Kind k) { return k != Kind::Officer; }
};

}  // namespace kd
