// The scenes "MainMenu" and "Kodrava". For now each holds one empty object; the front end and
// the city replace them.
#include "platform/scene/Scene.h"

namespace kd::content {
namespace {
void BuildMainMenu(Scene&) { GameObject::Create("MainMenu"); }
void BuildKodrava(Scene&) { GameObject::Create("Kodrava"); }
}  // namespace

KD_REGISTER_SCENE("MainMenu", BuildMainMenu);
KD_REGISTER_SCENE("Kodrava", BuildKodrava);
}  // namespace kd::content
