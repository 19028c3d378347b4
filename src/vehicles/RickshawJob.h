#pragma once
// The passenger job an auto-rickshaw carries, on the vehicle or its children. A vehicle without
// one is no rickshaw: no job button shows.

namespace kd {

class RickshawJob {
public:
    virtual ~RickshawJob() = default;
    // Whether the job waits for a passenger (the job button shows only then).
    virtual bool IsIdle() const = 0;
    virtual void OnPlayerEnter() = 0;
    virtual void OnPlayerExit() = 0;
};

}  // namespace kd
