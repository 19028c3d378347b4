#pragma once
// Surface settings of a renderer. Colours are addressed by name; "_Color" and "_BaseColor" both
// name the main colour that the renderer draws with, so code written for either works.
#include <map>
#include <memory>
#include <string>

#include "platform/base/Vector.h"

namespace kd {

class Material {
public:
    explicit Material(std::string name = "Material");
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    static std::shared_ptr<Material> Create(std::string name, Color color);
    // The white material renderers use when they have none.
    static const std::shared_ptr<Material>& Default();

    std::string name;
    bool enableInstancing = true;

    void SetColor(const std::string& property, Color c);
    // The colour, or black with no alpha (and one log line) when the material has no such property.
    Color GetColor(const std::string& property) const;
    bool HasColor(const std::string& property) const;
    Color color() const { return GetColor("_Color"); }
    // The main colour ("_Color" or "_BaseColor"), kept beside the named table so the renderer
    // reads it each frame without a look-up by name. White until set.
    Color mainColor() const { return main_; }
    void SetColor(Color c) { SetColor("_Color", c); }

    void SetFloat(const std::string& property, float v);
    float GetFloat(const std::string& property) const;  // 0 when missing
    bool HasProperty(const std::string& property) const;

    // Unique per material; renderers that share a material and a mesh are drawn together.
    uint32_t id() const { return id_; }

    static bool IsMainColor(const std::string& property) { return property == "_Color" || property == "_BaseColor"; }

private:
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
    Color main_ = Color::white();
    uint32_t id_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace kd
