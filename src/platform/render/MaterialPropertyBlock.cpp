#include "platform/render/MaterialPropertyBlock.h"

#include "platform/render/Material.h"

namespace kd {
namespace {
std::string Key(const std::string& p) { return Material::IsMainColor(p) ? "_Color" : p; }
}  // namespace

void MaterialPropertyBlock::SetColor(const std::string& p, Color c) { colors_[Key(p)] = c; }

Color MaterialPropertyBlock::GetColor(const std::string& p) const {
    auto it = colors_.find(Key(p));
    return it == colors_.end() ? Color::clear() : it->second;
}

bool MaterialPropertyBlock::HasColor(const std::string& p) const { return colors_.count(Key(p)) > 0; }

bool MaterialPropertyBlock::TryGetMainColor(Color& out) const {
    auto it = colors_.find("_Color");
    if (it == colors_.end()) return false;
    out = it->second;
    return true;
}

}  // namespace kd
