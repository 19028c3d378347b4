/*
 * Runs scene components through the render system and the OpenGL backend in a hidden window, then
 * checks the pixels that come out. A world step gathers cameras, lights, meshes, particles and
 * trails into a frame and draws it; `Pixels` draws that last frame once more and reads it back,
 * and `At` picks one colour from it. Camera projection tells the tests where a world point should
 * land. The screen size and the pipeline's render scale are shared state that has to be reset, and
 * the tests are skipped where no GL context can be had.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render/Camera.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/render/TrailRenderer.h"
#include "platform/render/Window.h"
#include "support/HiddenRenderSystem.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

class GlRenderSystem : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        system_ = test::StartHiddenRenderSystem(320, 180, error);
        // Skipping keeps machines without a display from failing. The system pointer is null in
        // that case, and a skip in SetUp also stops the test body from running.
        if (!system_) GTEST_SKIP() << "no GL context: " << error;
    }
    // Opening the window changes the static screen size, which would otherwise carry over into
    // later tests.
    void TearDown() override { Screen::Reset(); }

    // The last frame's pixels: it is drawn again, as the swap left the back buffer undefined.
    std::vector<uint8_t> Pixels(int& w, int& h) {
        system_->backend().Draw(system_->lastFrame());
        std::vector<uint8_t> px;
        EXPECT_TRUE(system_->backend().Capture(px, w, h));
        return px;
    }
    Color At(const std::vector<uint8_t>& px, int w, int h, Vector3 screen) {
        // Clamped so that a point projected just off the screen still indexes inside the buffer.
        int x = std::clamp(static_cast<int>(screen.x), 0, w - 1), y = std::clamp(static_cast<int>(screen.y), 0, h - 1);
        // Screen y counts from the bottom while the rows are stored from the top. With h = 180, y
        // = 0 reads row 179, the last one.
        size_t i = (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        return {px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f, 1};
    }
    TestWorld world;
    std::shared_ptr<RenderSystem> system_;
};

}  // namespace

TEST_F(GlRenderSystem, DrawsTheSceneAndWritesTheAskedFrame) {
    GameObject* camObject = world.Make("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->transform()->SetPositionAndRotation({0, 4, -8}, Quaternion::Euler(25, 0, 0));
    Camera* cam = camObject->AddComponent<Camera>();
    world.Make("Sun")->AddComponent<Light>()->transform()->SetRotation(Quaternion::Euler(50, 30, 0));
    CreatePrimitive(PrimitiveType::Plane, "Ground", Color::gray())->transform()->SetLocalScale({3, 1, 3});
    GameObject* box = CreatePrimitive(PrimitiveType::Box, "Box", Color::red());
    box->transform()->SetPosition({0, 0.5f, 0});
    GameObject* smoke = world.Make("Smoke");
    smoke->transform()->SetPosition({2, 1, 0});
    smoke->AddComponent<ParticleSystem>();
    GameObject* bike = world.Make("Bike");
    bike->AddComponent<TrailRenderer>()->startWidth = 0.3f;

    auto dir = std::filesystem::temp_directory_path() / ("kodrava-rs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    // The request is made before the loop, whose four steps are enough to reach the frame asked
    // for with 3.
    system_->RequestScreenshot(path, 3);
    for (int i = 0; i < 4; ++i) {
        // The bike moves 0.3 a step, because a trail needs more than one point before there is a
        // strip to draw.
        bike->transform()->SetPosition({-2.0f + 0.3f * float(i), 0.2f, -1});
        world.Step();
    }
    EXPECT_TRUE(system_->screenshotWritten());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(Screen::width(), 320) << "the window sets the screen size";
    RenderStats s = system_->stats();
    EXPECT_GE(s.drawCalls, 4);  // shadows, ground, box, particles and trail
    EXPECT_GT(s.triangles, 200);

    int w = 0, h = 0;
    std::vector<uint8_t> px = Pixels(w, h);
    // The middle of the box's near face: its centre is at z = 0, it is one unit deep, and the
    // camera stands at negative z.
    Color boxSeen = At(px, w, h, cam->WorldToScreenPoint({0, 0.5f, -0.5f}));
    // Compared as a ratio, since lighting changes how bright the red comes out.
    EXPECT_GT(boxSeen.r, boxSeen.g * 2.0f);

    // A changed mesh is uploaded again; a property block recolours without a new batch.
    MeshPtr mesh = box->GetComponent<MeshFilter>()->mesh();
    std::vector<Vector3> v = mesh->vertices();
    // The vertices move and the transform stays. The box can therefore show up at x = 2 only if
    // the changed vertices reached the GPU.
    for (Vector3& p : v) p.x += 2.0f;
    mesh->SetVertices(v);
    MaterialPropertyBlock block;
    block.SetColor("_BaseColor", Color::green());
    box->GetComponent<MeshRenderer>()->SetPropertyBlock(block);
    world.Step();
    px = Pixels(w, h);
    Color moved = At(px, w, h, cam->WorldToScreenPoint({2, 0.5f, -0.5f}));
    EXPECT_GT(moved.g, moved.r * 2.0f);
    // Where the box used to be. Its green must be clearly weaker than the moved box's, or the old
    // vertices are still being drawn.
    Color left = At(px, w, h, cam->WorldToScreenPoint({0, 0.5f, -0.5f}));
    EXPECT_LT(left.g, 0.9f * moved.g);

    // A mesh that goes away is freed; a mesh that cannot be drawn is skipped.
    box->GetComponent<MeshFilter>()->sharedMesh = Mesh::Create({}, "empty");
    // The filter has already let go of the mesh; dropping the test's pointer as well keeps this
    // one from holding it alive through the next step.
    mesh.reset();
    world.Step();
    std::filesystem::remove_all(dir);
}

TEST_F(GlRenderSystem, CameraIntoARenderTextureAndScaledWindow) {
    GameObject* mapCam = world.Make("Map Camera");
    mapCam->transform()->SetPositionAndRotation({0, 30, 0}, Quaternion::Euler(90, 0, 0));
    Camera* map = mapCam->AddComponent<Camera>();
    world.Make("Sun")->AddComponent<Light>()->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
    // The texture is only described here. Its GL id is filled in once the render system has worked
    // on a frame, as the assertion after the steps checks.
    map->targetTexture = RenderTexture::Create(64, 64);
    map->clearFlags = CameraClearFlags::SolidColor;
    map->backgroundColor = Color::blue();
    CreatePrimitive(PrimitiveType::Box, "Marker", Color::yellow())->transform()->SetLocalScale({10, 1, 10});
    RenderPipeline::SetRenderScale(0.5f);
    // Called while a frame is built, so it looks up the texture and its id anew each time. The
    // check for null matters further down, where the test drops the texture while this provider is
    // still registered.
    system_->SetOverlayProvider("map", [&](std::vector<OverlayItem>& items, Vector2Int) {
        if (map->targetTexture)
            items.push_back(OverlayItem::MakeQuad(Rect(0, 0, 64, 64), Color::white(), map->targetTexture->textureId));
    });
    world.Step(2);
    ASSERT_NE(map->targetTexture->textureId, 0u);
    int w = 0, h = 0;
    std::vector<uint8_t> px = Pixels(w, h);
    // The quad covers 64 by 64 pixels from the bottom-left corner, so (32, 32) is its centre,
    // where the yellow marker lies, and (2, 2) shows the map camera's blue background.
    Color centre = At(px, w, h, {32, 32, 0});
    EXPECT_GT(centre.r, 0.5f);
    EXPECT_GT(centre.g, 0.5f);
    EXPECT_LT(centre.b, 0.3f) << "the marker seen from above";
    EXPECT_GT(At(px, w, h, {2, 2, 0}).b, 0.9f);

    map->targetTexture->SetSize(32, 32);  // made again at the new size
    world.Step();
    // The camera loses its target between frames; the next step has to cope with that and release
    // the texture it had made.
    map->targetTexture.reset();
    world.Step();
    // The render scale set above is static and would otherwise shrink the frames of later tests.
    RenderPipeline::Reset();
}
