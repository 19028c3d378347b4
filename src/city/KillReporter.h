#pragma once
// What the city's people tell when they die: someone counts the kill (the wanted level, in the
// police area above this one). A body finds it by type once, when it is made; none: the kill goes
// uncounted.
namespace kd {

class KillReporter {
public:
    virtual ~KillReporter() = default;
    virtual void RegisterKill() = 0;
};

}  // namespace kd
