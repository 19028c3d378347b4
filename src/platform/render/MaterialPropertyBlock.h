#pragma once
// Per-renderer colour overrides on top of the shared material (no material copy is made).
#include <map>
#include <string>

#include "platform/base/Vector.h"

namespace kd {

class MaterialPropertyBlock {
public:
    void SetColor(const std::string& property, Color c);
    // The colour, or black with no alpha when the block has none of that name.
    Color GetColor(const std::string& property) const;
    bool HasColor(const std::string& property) const;
    void Clear() {
        hasMain_ = false;
        colors_.clear();
    }
    bool isEmpty() const { return !hasMain_ && colors_.empty(); }
    // The main colour ("_Color" or "_BaseColor") when the block sets it.
    bool TryGetMainColor(Color& out) const;

private:
    // The main colour is kept apart from the others: a block that holds only it (a paint job, a
    // burnt look) is copied to and from a renderer without allocating.
    bool hasMain_ = false;
    Color main_;
    std::map<std::string, Color> colors_;
};

}  // namespace kd
