#pragma once
// Counts the changes of the UI's make-up that can alter what it draws and hits: a rectangle,
// graphic, canvas or canvas group switched on or off (alone or with its object), added or
// destroyed. Writes to their fields are not counted: whoever keeps a result made from them checks
// those itself (UiRaycastTargets keeps a copy of what it read).
#include <cstdint>

namespace kd {

class UiChanges {
public:
    static std::uint64_t count() { return count_; }
    static void Note() { ++count_; }

private:
    static inline std::uint64_t count_ = 1;
};

}  // namespace kd
