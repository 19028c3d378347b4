#pragma once
// Buttons and axes that on-screen controls press and the game reads by name. Buttons follow the
// same frame rules as keys: a press becomes visible at the next frame boundary, and a press and
// release between two frames reads as down in one frame and up in the next. Axes are plain values
// read back as they were last set. A name nobody has set reads as released / zero.
#include <string>
#include <string_view>

namespace kd {

class VirtualInput {
public:
    static void SetButton(std::string_view name, bool held);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    static void SetAxis(std::string_view name, float value);
    static float GetAxis(std::string_view name);

    // Called by InputState::BeginFrame.
    static void Latch();
    // Forgets every button and axis (tests, scene teardown).
    static void Clear();
    // Releases every button and zeroes every axis (focus loss); releases read up in the next frame.
    static void ReleaseAll();
};

}  // namespace kd
