/*
 * Turns the live scene into a RenderFrame and passes it to a backend. Present moves the effects,
 * collects overlay items, has BuildFrame fill frame_, then draws, counts the frame, captures a
 * wanted screenshot and swaps, in that order. BuildFrame also keeps stillness counters on the
 * MeshRenderers themselves, so a second call in one frame counts as another frame. The screenshot
 * methods share a small state: an empty shotPath_ means nothing is pending, and shotError_ holds a
 * failure until FinishScreenshot reports it.
 */
#include "platform/render/RenderSystem.h"

#include <fmt/format.h>

#include <unordered_map>

#include "platform/base/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Font.h"
#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderTexture.h"
#include "platform/render/Screen.h"
#include "platform/render/Screenshot.h"
#include "platform/render/TrailRenderer.h"
#include "platform/render/Window.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"

namespace kd {
namespace {

// Returns the pointer by reference so the constructor and destructor can assign it.
RenderSystem*& CurrentSystem() {
    static RenderSystem* s = nullptr;
    return s;
}

class NullRenderBackend final : public RenderBackend {
public:
    const char* name() const override { return "null"; }
    // Ids that stay the same for the life of a mesh, so tests can tell meshes apart.
    MeshId ResolveMesh(const Mesh& mesh) override {
        // Id 0 means there is nothing to draw: BuildFrame leaves such a renderer out of the items.
        if (mesh.vertexCount() == 0 || mesh.data().indices.empty()) return 0;
        return static_cast<MeshId>(mesh.id());
    }
    TextureId ResolveRenderTexture(RenderTexture& rt) override {
        rt.textureId = static_cast<TextureId>(rt.id());
        return rt.textureId;
    }
    void Draw(const RenderFrame&) override {}
};

// Copies a camera into plain frame data. The backend is needed only to turn a target texture into
// an id, and 0 stands for no target.
FrameCamera ToFrameCamera(const Camera& c, RenderBackend& backend) {
    FrameCamera f;
    f.position = c.transform()->position();
    f.rotation = c.transform()->rotation();
    f.fieldOfView = c.fieldOfView;
    f.nearClip = c.nearClipPlane;
    f.farClip = c.farClipPlane;
    f.aspect = c.aspectOverride;
    f.depth = c.depth;
    f.targetTexture = c.targetTexture ? backend.ResolveRenderTexture(*c.targetTexture) : 0;
    f.viewport = c.rect;
    f.cullingMask = static_cast<uint32_t>(c.cullingMask);
    switch (c.clearFlags) {
        case CameraClearFlags::Skybox:
            f.clear = CameraClear::Color;
            f.background = RenderSettings::fog ? RenderSettings::fogColor : RenderSettings::skyColor;
            break;
        case CameraClearFlags::SolidColor:
            f.clear = CameraClear::Color;
            f.background = c.backgroundColor;
            break;
        case CameraClearFlags::Depth:
            f.clear = CameraClear::DepthOnly;
            break;
        case CameraClearFlags::Nothing:
            f.clear = CameraClear::Nothing;
            break;
    }
    return f;
}

}  // namespace

RenderSystem::RenderSystem(std::unique_ptr<RenderBackend> backend) : backend_(std::move(backend)) {
    // From here on backend_ is never null, so the other methods use it unchecked.
    if (!backend_) backend_ = MakeNullRenderBackend();
    RenderSettings::Reset();
    QualitySettings::Reset();
    CurrentSystem() = this;
}

RenderSystem::~RenderSystem() {
    std::string error;
    // Last chance to write a screenshot that waits for the final frame. If the caller already
    // finished it, this call returns true and nothing is logged twice.
    if (!FinishScreenshot(error)) Log::Error("render: no screenshot: {}", error);
    // A system created later may have taken the slot, and it must keep it.
    if (CurrentSystem() == this) CurrentSystem() = nullptr;
}

RenderSystem* RenderSystem::Current() { return CurrentSystem(); }

void RenderSystem::SetOverlayProvider(const std::string& name, OverlayProvider provider) {
    // An empty std::function throws when called, and Present calls each entry unchecked, so an
    // empty provider is removed instead of stored.
    if (provider)
        overlays_[name] = std::move(provider);
    else
        overlays_.erase(name);
}

void RenderSystem::UpdateEffects(float dt, float now) {
    // By index over the live lists: no copy each frame, and safe if one is switched off meanwhile.
    const std::vector<ParticleSystem*>& systems = ParticleSystem::All();
    for (size_t i = 0; i < systems.size(); ++i)
        if (ParticleSystem* p = systems[i]; p->isActiveAndEnabled()) p->Simulate(dt);
    const std::vector<TrailRenderer*>& trails = TrailRenderer::All();
    for (size_t i = 0; i < trails.size(); ++i)
        if (TrailRenderer* t = trails[i]; t->isActiveAndEnabled()) t->Sample(now);
}

// Rebuilds f from nothing, but reads and updates the stillness state stored on each MeshRenderer,
// so the result depends on earlier calls as well as on the scene.
void RenderSystem::BuildFrame(RenderFrame& f, RenderBackend& backend, const std::vector<OverlayItem>& overlay) {
    f.Clear();
    const RenderPipelineAssetPtr& pipeline = RenderPipeline::current();
    f.renderScale = pipeline->renderScale();

    Light* sun = Light::Sun();
    f.sun.enabled = sun != nullptr;
    if (sun) {
        f.sun.direction = sun->transform()->forward();
        f.sun.color = sun->color;
        f.sun.intensity = sun->intensity;
        f.sun.shadows = sun->shadows != LightShadows::None;
    }
    f.shadows.enabled = pipeline->supportsShadows;
    f.shadows.mapSize = pipeline->shadowMapSize;
    f.shadows.distance = pipeline->shadowDistance;
    // The pipeline can only allow softness: a sun with hard shadows turns it off, while with no
    // sun the pipeline's own value passes through.
    f.shadows.soft = pipeline->softShadows && (!sun || sun->shadows == LightShadows::Soft);
    f.ambient = RenderSettings::ambientLight;
    f.fog.enabled = RenderSettings::fog;
    f.fog.color = RenderSettings::fogColor;
    f.fog.start = RenderSettings::fogStartDistance;
    f.fog.end = RenderSettings::fogEndDistance;

    for (Camera* c : Camera::allCameras())
        if (c->isActiveAndEnabled()) f.cameras.push_back(ToFrameCamera(*c, backend));

    // Static renderers first, in the order they were switched on, then the others. A renderer's
    // colour is read every frame; only where it stands decides whether it is static.
    auto item = [&](MeshRenderer* r, MeshId id) {
        // One material per renderer: the first entry is used, or the default when there is none.
        const MaterialPtr& m = r->sharedMaterial() ? r->sharedMaterials[0] : Material::Default();
        DrawItem d;
        d.mesh = id;
        d.material = m->id();
        d.world = r->transform()->localToWorldMatrix();
        d.color = m->mainColor();
        Color over;
        if (r->propertyBlock().TryGetMainColor(over)) d.colorOverride = over;
        d.layer = r->gameObject()->layer();
        // The filter and its mesh are used unchecked because item runs only for a non-zero mesh
        // id, which requires both.
        d.castShadows = r->shadowCastingMode == ShadowCastingMode::On &&
                        r->meshFilter()->sharedMesh->primitive() != PrimitiveType::Plane;
        f.items.push_back(d);
    };
    static std::vector<std::pair<MeshRenderer*, MeshId>> moving;  // kept: no allocation per frame
    moving.clear();
    // A reference, so the increments below reach the shared counter. It goes up when a renderer
    // joins or leaves the static set here, letting a reader of the frame notice that the set
    // changed.
    uint64_t& staticVersion = MeshRenderer::StaticSetVersion();
    for (MeshRenderer* r : MeshRenderer::All()) {
        if (!r->isActiveAndEnabled()) continue;
        MeshFilter* filter = r->meshFilter();
        MeshId id = filter && filter->sharedMesh ? backend.ResolveMesh(*filter->sharedMesh) : 0;
        const uint64_t pose = r->transform()->poseVersion();
        const int layer = r->gameObject()->layer();
        // A change restarts the count at 0 and each unchanged call adds one, so a renderer that
        // last changed in call 10 becomes static in call 310. The version moves only if it was
        // static, so things in constant motion don't disturb it.
        if (pose != r->seenPose_ || id != r->seenMesh_ || layer != r->seenLayer_) {
            r->seenPose_ = pose;
            r->seenMesh_ = id;
            r->seenLayer_ = layer;
            r->stillFrames_ = 0;
            if (r->static_) ++staticVersion;
            r->static_ = false;
        } else if (!r->static_ && id && ++r->stillFrames_ >= kStillFramesForStatic) {
            r->static_ = true;
            ++staticVersion;
        }
        // Skipped only after the bookkeeping above, so a renderer that loses its mesh also loses
        // its static mark.
        if (!id) continue;
        if (r->static_)
            item(r, id);
        else
            moving.emplace_back(r, id);
    }
    // Taken before the moving items are appended, so items [0, staticCount) are exactly the static
    // ones.
    f.staticCount = static_cast<uint32_t>(f.items.size());
    f.staticVersion = staticVersion;
    for (auto& [r, id] : moving) item(r, id);

    for (ParticleSystem* p : ParticleSystem::All()) {
        if (!p->isActiveAndEnabled() || p->particleCount() == 0) continue;
        ParticleBatch b;
        b.layer = p->gameObject()->layer();
        b.additive = p->additive;
        b.particles.reserve(p->particles().size());
        for (const ParticleSystem::Particle& q : p->particles()) {
            // Share of life used up, from 0 to 1. With an endSizeMultiplier of 3, a particle
            // halfway through its life is drawn at twice its size.
            float t = Mathf::Clamp01(q.age / q.lifetime);
            b.particles.push_back({q.position, q.size * Mathf::Lerp(1.0f, p->endSizeMultiplier, t),
                                   q.color * Color::Lerp(Color::white(), p->endColorMultiplier, t)});
        }
        f.particles.push_back(std::move(b));
    }

    const float now = Time::time();
    for (TrailRenderer* t : TrailRenderer::All()) {
        if (!t->isActiveAndEnabled() || t->points().empty()) continue;
        TrailStrip s;
        s.layer = t->gameObject()->layer();
        for (const TrailRenderer::Point& p : t->points()) {
            float age = now - p.time;
            s.points.push_back({p.position, t->WidthAt(age), t->ColorAt(age)});
        }
        // The newest end follows the object between recorded points.
        Vector3 head = t->transform()->position();
        // The distance test avoids a segment of almost no length when the object has barely left
        // its last point. back() is valid because trails without points were skipped above.
        if (t->emitting && Vector3::Distance(head, s.points.back().position) > 1e-4f)
            s.points.push_back({head, t->WidthAt(0), t->ColorAt(0)});
        // A strip needs two points to have any length.
        if (s.points.size() >= 2) f.trails.push_back(std::move(s));
    }

    f.overlay = overlay;
}

void RenderSystem::Present() {
    backend_->BeginPresent();
    UpdateEffects(Time::deltaTime(), Time::time());
    // The frame count and times are still kept here, so framesPresented and fps work headless.
    // Nothing is captured on this path.
    if (!gatherFrames_) {
        // Nothing will be drawn: no overlay, no frame to gather.
        ++presented_;
        auto now = std::chrono::steady_clock::now();
        if (presented_ == 1) firstPresent_ = now;
        lastPresent_ = now;
        return;
    }

    overlayScratch_.clear();
    Vector2Int screen{Screen::width(), Screen::height()};
    for (auto& [name, provider] : overlays_) provider(overlayScratch_, screen);
    if (RenderPipeline::debugOverlay()) {
        // Read before this frame's Draw, so the figures describe earlier drawing. The line is
        // added after the providers' items.
        RenderStats s = backend_->stats();
        std::string line = fmt::format("{:.0f} fps   {} draw calls   {} triangles   {}", fps(), s.drawCalls,
                                       s.triangles, RenderPipeline::current()->name);
        const float h = 28.0f;
        overlayScratch_.push_back(
            OverlayItem::MakeQuad(Rect(0, static_cast<float>(screen.y) - h, 620, h), Color{0, 0, 0, 0.55f}));
        overlayScratch_.push_back(OverlayItem::MakeText(Rect(8, static_cast<float>(screen.y) - h, 612, h), line, 18,
                                                        Color::white(), TextAnchor::MiddleLeft));
    }
    BuildFrame(frame_, *backend_, overlayScratch_);
    backend_->Draw(frame_);
    // Counted before the capture, so the first frame is number 1. The capture comes before Swap
    // because OpenGL leaves the back buffer undefined after a swap.
    ++presented_;
    CaptureIfAsked();
    backend_->Swap();

    auto now = std::chrono::steady_clock::now();
    if (presented_ == 1) firstPresent_ = now;
    lastPresent_ = now;
}

double RenderSystem::fps() const {
    // An average over the whole run, not a momentary rate. It counts the gaps between frames: 61
    // frames with 2 seconds from first to last give 60 / 2 = 30.
    if (presented_ < 2) return 0.0;
    double s = std::chrono::duration<double>(lastPresent_ - firstPresent_).count();
    return s > 0.0 ? static_cast<double>(presented_ - 1) / s : 0.0;
}

// Replaces any earlier request, along with its error, pixels and written mark.
void RenderSystem::RequestScreenshot(std::string path, long atFrame) {
    shotPath_ = std::move(path);
    shotFrame_ = atFrame;
    shotWritten_ = false;
    shotError_.clear();
    shotPixels_.clear();
}

bool RenderSystem::FinishScreenshot(std::string& error) {
    // A request for the last frame is written only now, from the pixels of the latest capture.
    if (!shotPath_.empty() && !shotWritten_ && shotFrame_ <= 0) WriteShot();
    // An empty path alone doesn't mean success: a failed capture or write clears the path but
    // leaves its reason in shotError_.
    if (shotWritten_ || (shotPath_.empty() && shotError_.empty())) return true;
    if (!shotError_.empty())
        error = shotError_;
    else if (shotFrame_ > 0 && presented_ < shotFrame_)
        error = fmt::format("the run ended after {} of the {} frames the screenshot waits for", presented_, shotFrame_);
    else
        error = "no frame was drawn";
    // Told once: the request is done with.
    shotPath_.clear();
    shotError_.clear();
    return false;
}

void RenderSystem::CaptureIfAsked() {
    if (shotPath_.empty() || shotWritten_) return;
    // With a frame number, only that frame is captured. Without one, every drawn frame overwrites
    // the pixels, since any could be the last.
    if (shotFrame_ > 0 && presented_ != shotFrame_) return;
    if (!backend_->Capture(shotPixels_, shotWidth_, shotHeight_)) {
        shotError_ = fmt::format("the {} renderer keeps no pixels", backend_->name());
        // Dropping the path stops further attempts on later frames; the reason stays for
        // FinishScreenshot.
        shotPath_.clear();
        return;
    }
    // A numbered frame is written at once; otherwise PNG encoding waits until the end instead of
    // running every frame.
    if (shotFrame_ > 0) WriteShot();
}

bool RenderSystem::WriteShot() {
    // No error is set here, so FinishScreenshot picks the message itself.
    if (shotPixels_.empty()) return false;
    std::string error;
    if (!Screenshot::WritePng(shotPath_, shotWidth_, shotHeight_, shotPixels_, &error)) {
        shotError_ = error;
        shotPath_.clear();
        return false;
    }
    shotWritten_ = true;
    return true;
}

std::unique_ptr<RenderBackend> MakeNullRenderBackend() { return std::make_unique<NullRenderBackend>(); }

}  // namespace kd
