#pragma once
// What the player's gun can hurt. The bodies that take gun damage (standing bystanders,
// pedestrians, passengers, officers, vehicles) mix this interface into their component; a shot
// looks for it on the hit object and its parents, trying the kinds in the order below, and
// the first found takes the damage.
namespace kd {

class GunHitReceiver {
public:
    enum class Kind { StandingBystander = 0, Pedestrian = 1, Passenger = 2, Officer = 3, Vehicle = 4 };
    static constexpr int kKindCount = 5;

    virtual ~GunHitReceiver() = default;
    virtual Kind GunHitKind() const = 0;
    // The gun's damage. Bystanders, pedestrians and passengers take it as an integer
    // (TakeDamage); officers (characterHitDamage) and vehicles (ApplyGunDamage) as a float.
    virtual void TakeGunDamage(int damage) = 0;
    // People get the human impact effect, everything else the world one.
    bool IsPerson() const { return GunHitKind() != Kind::Vehicle; }
};

}  // namespace kd
