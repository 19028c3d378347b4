// Scene and template builders for "MainMenu" and "Kodrava" register themselves from this folder.
namespace kd::content {
void LinkContent() {}
}  // namespace kd::content
