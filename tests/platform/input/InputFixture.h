#pragma once
// Clean input state for each test; frames are stepped by hand with InputState::BeginFrame.
#include <gtest/gtest.h>

#include "platform/input/Cursor.h"
#include "platform/input/InputState.h"
#include "platform/input/SdlInput.h"

namespace kd::test {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        SdlInput::Shutdown();
        InputState::Reset();
        Cursor::Reset();
    }
    static void Frame() { InputState::BeginFrame(); }
};

}  // namespace kd::test
