#pragma once
// One on/off control (a key, a mouse or gamepad button, a virtual button) as seen by a frame.
// Backends report presses and releases as they arrive; Latch() at the frame boundary turns them
// into this frame's held/down/up. A press and release that both arrive between two frames still
// reads as down (and held) in the first frame and up in the next, so short taps are never lost.
namespace kd {

class ButtonState {
public:
    // Backend side: the live state of the control. Repeated reports of the same state are ignored.
    void Set(bool down);
    // Frame boundary: computes held/down/up for the frame that starts now.
    void Latch();
    // Forgets everything (focus loss, device removal): held keys read up in the next frame.
    void ReleaseNow() { Set(false); }

    bool live() const { return live_; }
    bool held() const { return held_; }
    bool down() const { return down_; }
    bool up() const { return up_; }

private:
    bool live_ = false;
    bool pressed_ = false;   // a press arrived since the last Latch
    bool released_ = false;  // a release arrived since the last Latch
    bool upNext_ = false;    // pressed and released within one frame: reads up in the next frame
    bool held_ = false, down_ = false, up_ = false;
};

}  // namespace kd
