/*
 * Checks the named buttons and axes that game code or scripts can set without a device. Buttons
 * are latched at the frame boundary and have the same held, down and up reads as keys, while axes
 * skip the latch and read back at once. A name that was never set reads as not pressed or 0.
 */
#include "InputFixture.h"
#include "platform/input/VirtualInput.h"

using namespace kd;
using kd::test::InputTest;

TEST_F(InputTest, VirtualButtonsFollowFrameEdges) {
    EXPECT_FALSE(VirtualInput::GetButton("Jump"));  // never set
    VirtualInput::SetButton("Jump", true);
    EXPECT_FALSE(VirtualInput::GetButton("Jump"));  // not before the frame boundary
    Frame();
    EXPECT_TRUE(VirtualInput::GetButton("Jump"));
    EXPECT_TRUE(VirtualInput::GetButtonDown("Jump"));
    EXPECT_FALSE(VirtualInput::GetButton("Fire"));
    Frame();
    EXPECT_TRUE(VirtualInput::GetButton("Jump"));
    EXPECT_FALSE(VirtualInput::GetButtonDown("Jump"));
    VirtualInput::SetButton("Jump", false);
    Frame();
    EXPECT_FALSE(VirtualInput::GetButton("Jump"));
    EXPECT_TRUE(VirtualInput::GetButtonUp("Jump"));

    // A press and release between two frames: down in one, up in the next.
    VirtualInput::SetButton("Reload", true);
    VirtualInput::SetButton("Reload", false);
    Frame();
    EXPECT_TRUE(VirtualInput::GetButtonDown("Reload"));
    // The release was held back one frame so that the press could be seen.
    Frame();
    EXPECT_TRUE(VirtualInput::GetButtonUp("Reload"));
    EXPECT_FALSE(VirtualInput::GetButton("Reload"));
}

TEST_F(InputTest, VirtualAxesReadBackImmediately) {
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
    VirtualInput::SetAxis("Horizontal", -0.5f);
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal"), -0.5f);
    // Puts the axis back to 0 at once, again with no frame in between.
    VirtualInput::ReleaseAll();
    EXPECT_FLOAT_EQ(VirtualInput::GetAxis("Horizontal"), 0.0f);
}
