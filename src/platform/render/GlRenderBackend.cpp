// The window and GL renderer behind the render system.
#include <unordered_map>

#include "platform/base/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Mesh.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/RenderTexture.h"
#include "platform/render/Screen.h"
#include "platform/render/Window.h"

namespace kd {
namespace {

// Keeps, for each mesh and render texture id, the GL object made from it and the version it was
// made from. An object is rebuilt only when the version differs, and id 0 records a failed attempt
// so that it is not repeated for the same version.
class GlRenderBackend final : public RenderBackend {
public:
    GlRenderBackend(std::unique_ptr<Window> window, std::unique_ptr<GlRenderer> renderer)
        : window_(std::move(window)), gl_(std::move(renderer)) {}
    // GL calls act on the context that is current, so this window's context must be selected
    // before its objects are deleted.
    ~GlRenderBackend() override {
        window_->MakeCurrent();
        gl_.reset();  // GL objects go while the context is still there
    }

    const char* name() const override { return "gl"; }
    Window* window() override { return window_.get(); }
    GlRenderer* renderer() override { return gl_.get(); }

    // Frees the GL copies of objects destroyed since the last call, then brings window and Screen
    // into line. The fullscreen switch comes before the size is read, so Screen gets the size
    // after the switch. Ids that were never resolved are not in the maps and are passed over.
    void BeginPresent() override {
        for (uint64_t id : Mesh::TakeDestroyedIds()) {
            auto it = meshes_.find(id);
            if (it == meshes_.end()) continue;
            gl_->DestroyMesh(it->second.id);
            meshes_.erase(it);
        }
        for (uint64_t id : RenderTexture::TakeDestroyedIds()) {
            auto it = textures_.find(id);
            if (it == textures_.end()) continue;
            gl_->DestroyTexture(it->second.id);
            textures_.erase(it);
        }
        if (Screen::fullScreen() != window_->fullscreen()) window_->SetFullscreen(Screen::fullScreen());
        // Writes back the mode the window really has, so a refused switch is not asked for again
        // on the next frame.
        Screen::SetFullScreen(window_->fullscreen());
        // Asked once per change: some drivers (the offscreen one) refuse every swap interval.
        if (QualitySettings::vSyncCount() != askedVSync_) {
            // Stored before the outcome is known, so a refusal is logged once per value and not on
            // every frame.
            askedVSync_ = QualitySettings::vSyncCount();
            if (!window_->SetVSyncCount(askedVSync_))
                Log::Info("render: the driver keeps its own swap interval (vSync {} not applied)", askedVSync_);
        }
        Vector2Int size = window_->drawableSize();
        Screen::SetSize(size.x, size.y);
    }

    // Returns the GL mesh for the current version, uploading if needed. Primitives share the
    // renderer's built-in meshes, and a mesh without vertices or indices gives 0 without an error.
    MeshId ResolveMesh(const Mesh& mesh) override {
        if (auto p = mesh.primitive()) return gl_->PrimitiveMesh(*p);
        if (mesh.vertexCount() == 0 || mesh.data().indices.empty()) return 0;
        auto it = meshes_.find(mesh.id());
        // Also matches a remembered failure and then returns 0, which keeps the error from being
        // logged each frame.
        if (it != meshes_.end() && it->second.version == mesh.version()) return it->second.id;
        std::string error;
        if (it == meshes_.end()) {
            MeshId id = gl_->UploadMesh(mesh.data(), &error);
            if (!id) {
                Log::Error("render: mesh {} cannot be drawn: {}", mesh.name, error);
                meshes_[mesh.id()] = {0, mesh.version()};
                return 0;
            }
            meshes_[mesh.id()] = {id, mesh.version()};
            return id;
        }
        // Set before the attempt, so success and failure alike hold until the mesh changes again.
        it->second.version = mesh.version();
        if (it->second.id == 0) {
            it->second.id = gl_->UploadMesh(mesh.data(), &error);
        } else if (!gl_->UpdateMesh(it->second.id, mesh.data(), &error)) {
            // The outdated shape is dropped instead of being drawn on. With id 0 the next version
            // takes the upload path above.
            gl_->DestroyMesh(it->second.id);
            it->second.id = 0;
        }
        if (!it->second.id) Log::Error("render: mesh {} cannot be drawn: {}", mesh.name, error);
        return it->second.id;
    }

    // A new version gets a new GL texture, so the old picture is lost. Both paths write the GL id
    // into rt.textureId.
    TextureId ResolveRenderTexture(RenderTexture& rt) override {
        auto it = textures_.find(rt.id());
        if (it != textures_.end() && it->second.version == rt.version()) {
            rt.textureId = it->second.id;
            return it->second.id;
        }
        if (it != textures_.end()) gl_->DestroyTexture(it->second.id);
        TextureId id = gl_->CreateRenderTexture(rt.width(), rt.height());
        textures_[rt.id()] = {id, rt.version()};
        rt.textureId = id;
        rt.uploadedVersion = rt.version();
        return id;
    }

    void Draw(const RenderFrame& frame) override { gl_->Render(frame, window_->drawableSize()); }
    bool Capture(std::vector<uint8_t>& rgba, int& w, int& h) override { return gl_->ReadPixels(rgba, w, h); }
    void Swap() override { window_->Swap(); }
    RenderStats stats() const override { return gl_->stats(); }

private:
    struct Uploaded {
        uint32_t id;
        uint64_t version;
    };
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> gl_;
    std::unordered_map<uint64_t, Uploaded> meshes_;
    std::unordered_map<uint64_t, Uploaded> textures_;
    int askedVSync_ = -1;
};

}  // namespace

// The window comes first because Initialize needs a current GL context. If it fails, the locals
// are destroyed in reverse order, the renderer before the window. Null means failure, with the
// reason in error.
std::unique_ptr<RenderBackend> MakeGlRenderBackend(const WindowOptions& options, std::string* error) {
    std::unique_ptr<Window> window = Window::Open(options, error);
    if (!window) return nullptr;
    auto gl = std::make_unique<GlRenderer>();
    if (!gl->Initialize(error)) return nullptr;
    Log::Info("render: {} ({}x{})", window->glRenderer(), window->width(), window->height());
    return std::make_unique<GlRenderBackend>(std::move(window), std::move(gl));
}

}  // namespace kd
