/*
 * Stores a material's colours and floats by name, with both names of the main colour folded into
 * one entry. SetColor writes the main colour twice, to the table and to main_, so that drawing can
 * read it without a look-up. Each constructor takes a fresh id from an atomic counter.
 */
#include "platform/render/Material.h"

#include <atomic>

#include "platform/base/Log.h"

namespace kd {
namespace {
std::atomic<uint32_t> gNextId{1};
const char* kMain = "_Color";
std::string Key(const std::string& p) { return Material::IsMainColor(p) ? kMain : p; }
}  // namespace

Material::Material(std::string n) : name(std::move(n)), id_(gNextId++) { colors_[kMain] = Color::white(); }

// The copy gets its own id, so it is not grouped with the original even while their settings are
// equal.
Material::Material(const Material& o)
    : name(o.name),
      enableInstancing(o.enableInstancing),
      colors_(o.colors_),
      floats_(o.floats_),
      main_(o.main_),
      id_(gNextId++) {}

std::shared_ptr<Material> Material::Create(std::string n, Color c) {
    auto m = std::make_shared<Material>(std::move(n));
    m->SetColor(c);
    return m;
}

const std::shared_ptr<Material>& Material::Default() {
    static const std::shared_ptr<Material> d = std::make_shared<Material>("Default");
    return d;
}

void Material::SetColor(const std::string& p, Color c) {
    // main_ and the "_Color" entry must stay equal; both start white, and this is the only place
    // that changes them.
    if (IsMainColor(p)) main_ = c;
    colors_[Key(p)] = c;
}

Color Material::GetColor(const std::string& p) const {
    auto it = colors_.find(Key(p));
    if (it != colors_.end()) return it->second;
    Log::Warning("material {} has no colour {}", name, p);
    return Color::clear();
}

bool Material::HasColor(const std::string& p) const { return colors_.count(Key(p)) > 0; }

void Material::SetFloat(const std::string& p, float v) { floats_[p] = v; }

float Material::GetFloat(const std::string& p) const {
    auto it = floats_.find(p);
    return it == floats_.end() ? 0.0f : it->second;
}

bool Material::HasProperty(const std::string& p) const { return HasColor(p) || floats_.count(p) > 0; }

}  // namespace kd
