/*
 * Stores colour overrides by name, with the main colour held in a flag and a field instead of the
 * map. Setters and getters test for a main colour name first, so both of its names reach the same
 * value.
 */
#include "platform/render/MaterialPropertyBlock.h"

#include "platform/render/Material.h"

namespace kd {

void MaterialPropertyBlock::SetColor(const std::string& p, Color c) {
    if (Material::IsMainColor(p)) {
        hasMain_ = true;
        main_ = c;
        return;
    }
    colors_[p] = c;
}

Color MaterialPropertyBlock::GetColor(const std::string& p) const {
    if (Material::IsMainColor(p)) return hasMain_ ? main_ : Color::clear();
    auto it = colors_.find(p);
    return it == colors_.end() ? Color::clear() : it->second;
}

bool MaterialPropertyBlock::HasColor(const std::string& p) const {
    return Material::IsMainColor(p) ? hasMain_ : colors_.count(p) > 0;
}

bool MaterialPropertyBlock::TryGetMainColor(Color& out) const {
    if (!hasMain_) return false;
    out = main_;
    return true;
}

}  // namespace kd
