#pragma once
// How the application joins services that do not know each other. Application only.
#include <vector>

namespace kd {

class RenderSystem;
class ScriptPlayer;
struct PointerSample;

namespace glue {
// The UI's event system, fed with pointers from the input state; on-screen buttons press the
// virtual buttons of the input service.
void AddUi();
// This frame's pointers from the input state: the mouse once there is one, and every finger
// on the screen.
void PointersFromInput(std::vector<PointerSample>& out);
// The UI's draw list as the renderer's overlay.
void InstallUiOverlay(RenderSystem& render);
// Script taps find UI objects by name; script positions on the reference canvas map to the screen
// as the canvases scale.
void ConnectScriptToUi(ScriptPlayer& script);
// The local ad network's full-screen card and its close button, in a window only.
void AddAdCard(RenderSystem& render);
}  // namespace glue

}  // namespace kd
