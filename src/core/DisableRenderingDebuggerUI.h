#pragma once
// Switches the renderer's run-time debug overlay off once, before the first scene loads.
namespace kd {
class DisableRenderingDebuggerUI {
public:
    static void Init();
};
}  // namespace kd
