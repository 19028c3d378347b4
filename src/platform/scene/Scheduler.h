#pragma once
// Engine-internal: the timed sequences of every component and their waits, and the delayed
// calls (Invoke). The frame resumes what is due at its stages (platform/scene/FramePhases.cpp).
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Sequence.h"

namespace kd {

class Scheduler {
public:
    // Sequences
    SequenceHandle Start(Component& owner, Sequence seq, std::string name);
    std::shared_ptr<SequenceState> StartChild(Component* owner, Sequence::Handle h);
    void Stop(const std::weak_ptr<SequenceState>& s);
    void StopAllOf(Component& c);
    // Resumes the sequences whose wait is over: in a physics step those waiting for it, at the
    // end of the frame those waiting for that, otherwise (after Update) all the others.
    void ResumeDue(bool physicsStage, bool endOfFrameStage);

    // Delayed calls, run after the sequences that follow Update.
    void RunInvokes();
    struct InvokeEntry {
        Ref<Component> target;
        std::string name;
        double due;
        float repeat;
        bool cancelled;
    };
    std::vector<InvokeEntry> invokes;

    // Stops every sequence and forgets every call (the reset of the world).
    void Clear();

private:
    void Resume(const std::shared_ptr<SequenceState>& s);
    static void Remember(Component& owner, const std::shared_ptr<SequenceState>& s);
    std::vector<std::shared_ptr<SequenceState>> sequences_;
};

}  // namespace kd
