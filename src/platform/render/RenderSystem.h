#pragma once
// Draws the loaded scenes once a frame (in Present, after LateUpdate): moves particles and
// trails on game time, gathers the enabled cameras, renderers, the sun, fog, particles, trails
// and the overlay into a RenderFrame, and hands it to the backend.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/RenderBackend.h"
#include "platform/render/RenderFrame.h"
#include "platform/scene/Engine.h"

namespace kd {

class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(std::unique_ptr<RenderBackend> backend);
    ~RenderSystem() override;

    void Present() override;

    RenderBackend& backend() { return *backend_; }
    // The render system of the running engine, if any.
    static RenderSystem* Current();

    // Particles and trails moved on by dt seconds of game time, at game time `now`.
    static void UpdateEffects(float dt, float now);
    // What the loaded scenes look like now, with the backend's mesh and texture ids.
    static void BuildFrame(RenderFrame& out, RenderBackend& backend, const std::vector<OverlayItem>& overlay = {});
    // A renderer whose pose, mesh and layer stay the same for this many frames joins the
    // frame's static items (RenderFrame::staticCount); any change of them, or switching it off,
    // takes it out at once. Long enough that cars waiting at a junction and people standing
    // about seldom join.
    static constexpr int kStillFramesForStatic = 300;
    const RenderFrame& lastFrame() const { return frame_; }
    // Off: Present still moves particles and trails on, but gathers and draws no frame (the
    // headless game). On by default.
    void SetGatherFrames(bool on) { gatherFrames_ = on; }
    bool gatherFrames() const { return gatherFrames_; }

    // The 2D overlay: each provider adds its items every frame, in name order.
    using OverlayProvider = std::function<void(std::vector<OverlayItem>& items, Vector2Int screen)>;
    void SetOverlayProvider(const std::string& name, OverlayProvider provider);  // an empty one removes

    RenderStats stats() const { return backend_->stats(); }
    int framesPresented() const { return presented_; }
    // Frames per second of real time since the first frame (0 before the second).
    double fps() const;

    // Writes the frame numbered atFrame (1 is the first) to a PNG; with atFrame 0 or less the
    // last frame drawn is written when the render system goes. Needs the GL backend.
    void RequestScreenshot(std::string path, long atFrame = 0);
    bool screenshotWritten() const { return shotWritten_; }
    // At the end of a run: writes a screenshot still waiting for the last frame. True when no
    // screenshot was asked for or it is written; otherwise false (once) with the reason in one line.
    bool FinishScreenshot(std::string& error);

private:
    void CaptureIfAsked();
    bool WriteShot();
    std::unique_ptr<RenderBackend> backend_;
    RenderFrame frame_;
    std::map<std::string, OverlayProvider> overlays_;
    std::vector<OverlayItem> overlayScratch_;
    bool gatherFrames_ = true;
    int presented_ = 0;
    std::chrono::steady_clock::time_point firstPresent_;
    std::chrono::steady_clock::time_point lastPresent_;
    std::string shotPath_;
    std::string shotError_;
    long shotFrame_ = 0;
    bool shotWritten_ = false;
    std::vector<uint8_t> shotPixels_;
    int shotWidth_ = 0, shotHeight_ = 0;
};

}  // namespace kd
