/*
 * Runs cameras, meshes, materials and renderers in a small world without a graphics device and
 * checks what they hand to the render system. Components are made through the world or
 * CreatePrimitive, and BuildFrame then gathers the enabled ones into a RenderFrame whose fields
 * the tests read. Some tests call BuildFrame directly through Frame(), while others step the world
 * so that the registered system presents frames itself. Screen, quality and pipeline settings are
 * reached through static calls, so the order of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/app/Application.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

// The world is a member and so exists before SetUp registers the render system with the engine. It
// outlives the test body and TearDown, which is why the test of emptied registries at the end
// doesn't use this fixture.
class RenderComponents : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::Reset();
        system_ = std::make_shared<RenderSystem>(MakeNullRenderBackend());
        Engine::AddSystem(system_);
    }
    void TearDown() override { Screen::Reset(); }
    // With the defaults the camera sits at the origin, unrotated, looks along +z and is a
    // candidate for Camera::main().
    Camera* MakeCamera(const std::string& tag = "MainCamera", Vector3 at = {}, Vector3 euler = {}) {
        GameObject* g = world.Make("Camera");
        g->SetTag(tag);
        g->transform()->SetPositionAndRotation(at, Quaternion::Euler(euler));
        return g->AddComponent<Camera>();
    }
    // Gathers a frame without stepping the world or presenting it. It isn't a pure query: each
    // call also counts towards the still frames after which a renderer becomes static.
    RenderFrame Frame() {
        RenderFrame f;
        RenderSystem::BuildFrame(f, system_->backend());
        return f;
    }
    TestWorld world;
    std::shared_ptr<RenderSystem> system_;
};

}  // namespace

TEST_F(RenderComponents, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* untagged = MakeCamera("Untagged");
    Camera* first = MakeCamera();
    Camera* second = MakeCamera();
    EXPECT_EQ(Camera::main(), first);
    EXPECT_EQ(Camera::allCamerasCount(), 3);
    // Both ways of switching a camera off take it out of the running: disabling the component
    // here, deactivating its object below. Enabling the first one again puts it back in front.
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    second->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    first->SetEnabled(true);
    EXPECT_EQ(Camera::main(), first);
    DestroyImmediate(first->gameObject());
    // The first camera is destroyed and the second is still inactive, so no tagged camera is left.
    // The untagged one doesn't stand in for it, though it remains the only entry in allCameras().
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{untagged});
}

TEST_F(RenderComponents, ScreenPointsAndRaysAgree) {
    Screen::SetSize(800, 600);
    Camera* cam = MakeCamera("MainCamera", {3, 2, -10}, {10, 30, 0});
    cam->fieldOfView = 50;
    // The centre of the screen looks straight ahead, from the near plane.
    Ray centre = cam->ScreenPointToRay({400, 300, 0});
    EXPECT_EQ(centre.direction, cam->transform()->forward());
    EXPECT_NEAR(Vector3::Distance(centre.origin, cam->transform()->position()), cam->nearClipPlane, 1e-4f);

    struct Case {
        Vector2 screen;
        float distance;
    } cases[] = {{{400, 300}, 5}, {{0, 0}, 12}, {{800, 600}, 3}, {{123, 456}, 40}, {{799, 1}, 0.5f}};
    // Each case goes from pixel to ray to world point and back, and must land on the same pixel
    // within 0.01. The distance runs along the ray from its origin, so away from the centre it
    // differs from the depth in back.z; the way back therefore has to use back, not c.distance.
    for (const Case& c : cases) {
        Ray r = cam->ScreenPointToRay({c.screen.x, c.screen.y, 0});
        Vector3 world = r.GetPoint(c.distance);
        Vector3 back = cam->WorldToScreenPoint(world);
        EXPECT_NEAR(back.x, c.screen.x, 0.01f) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(back.y, c.screen.y, 0.01f) << c.screen.x << "," << c.screen.y;
        // z is the depth along the view axis, and ScreenToWorldPoint takes it back.
        Vector3 again = cam->ScreenToWorldPoint(back);
        EXPECT_LT(Vector3::Distance(again, world), 1e-3f);
    }
    // Left is left and up is up on screen.
    Vector3 right = cam->WorldToScreenPoint(cam->transform()->position() + cam->transform()->forward() * 10 +
                                            cam->transform()->right());
    // Ten units straight ahead projects to the centre, (400, 300), so one unit to the right must
    // raise x above 400 and one unit up must raise y above 300. The camera's own axes are used
    // because it is rotated.
    EXPECT_GT(right.x, 400);
    Vector3 above = cam->WorldToScreenPoint(cam->transform()->position() + cam->transform()->forward() * 10 +
                                            cam->transform()->up());
    EXPECT_GT(above.y, 300);
    // Depth keeps its sign, so callers can tell a point behind the camera from one in front by z
    // alone.
    EXPECT_LT(cam->WorldToScreenPoint(cam->transform()->position() - cam->transform()->forward() * 5).z, 0)
        << "behind the camera";
}

TEST_F(RenderComponents, ViewportRectAndTargetTextureSetThePixelArea) {
    Screen::SetSize(1000, 500);
    Camera* cam = MakeCamera();
    cam->rect = Rect(0.5f, 0, 0.5f, 1);
    // The right half of a 1000 by 500 screen is 500 by 500, hence an aspect of 1. Screen points
    // still count from the left edge of the whole screen, so the middle of this area is 500 + 250
    // = 750.
    EXPECT_EQ(cam->pixelWidth(), 500);
    EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 0, 10}).x, 750, 0.01f);
    cam->targetTexture = RenderTexture::Create(256, 128);
    cam->rect = Rect(0, 0, 1, 1);
    // A target texture takes the place of the screen as the base for the rect: the full rect now
    // covers 256 by 128, and its middle is at x = 128.
    EXPECT_EQ(cam->pixelWidth(), 256);
    EXPECT_EQ(cam->pixelHeight(), 128);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 0, 10}).x, 128, 0.01f);
    cam->aspectOverride = 4.0f;
    // The override wins over the 256 / 128 = 2 that the pixel area would give.
    EXPECT_FLOAT_EQ(cam->aspect(), 4.0f);
}

TEST_F(RenderComponents, MeshesAreReadableWritableAndRefuseBadData) {
    auto mesh = Mesh::Create({}, "strip");
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    // Vertices go in first because SetTriangles checks the indices against them. The two triangles
    // share the edge between vertices 1 and 2 and are wound the same way.
    EXPECT_TRUE(mesh->SetTriangles({0, 1, 2, 2, 1, 3}));
    uint64_t v = mesh->version();
    EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(mesh->bounds().size(), Vector3(1, 1, 0));
    mesh->RecalculateNormals();
    // For the first triangle (0,1,0) x (1,0,0) is (0,0,-1), which is back.
    EXPECT_EQ(mesh->normals()[0], Vector3::back());  // clockwise seen from -z
    EXPECT_GT(mesh->version(), v);

    struct Bad {
        const char* what;
        std::vector<int> tris;
    } bad[] = {{"past the end", {0, 1, 4}}, {"negative", {0, -1, 2}}, {"ragged", {0, 1}}};
    // With four vertices the highest valid index is 3, so 4 is the first one past the end. A
    // refused list must change nothing: the six indices set above are still there after each case.
    for (const Bad& b : bad) {
        EXPECT_FALSE(mesh->SetTriangles(b.tris)) << b.what;
        EXPECT_EQ(mesh->triangles().size(), 6u) << b.what << ": the old triangles stay";
    }
    // Colours are per vertex, so one colour for four vertices is refused and four are accepted.
    EXPECT_FALSE(mesh->SetColors({Color::red()}));
    EXPECT_TRUE(mesh->SetColors(std::vector<Color>(4, Color::red())));

    // Fewer vertices drop what no longer fits.
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    // The second triangle used index 3, which no longer exists, and the normals and colours had
    // four entries for what are now three vertices. All of them go, so they have to be set again
    // after such a change.
    EXPECT_TRUE(mesh->triangles().empty());
    EXPECT_TRUE(mesh->normals().empty());
    EXPECT_TRUE(mesh->colors().empty());
    EXPECT_EQ(mesh->vertexCount(), 3);
}

TEST_F(RenderComponents, MeshFilterCopiesASharedMeshBeforeItChanges) {
    GameObject* a = CreatePrimitive(PrimitiveType::Box, "a");
    GameObject* b = CreatePrimitive(PrimitiveType::Box, "b");
    MeshFilter* fa = a->GetComponent<MeshFilter>();
    MeshFilter* fb = b->GetComponent<MeshFilter>();
    // Both boxes start with the very same mesh object. That is what makes the copy necessary:
    // editing the vertices in place would resize b as well.
    ASSERT_EQ(fa->sharedMesh, fb->sharedMesh);
    EXPECT_EQ(fa->sharedMesh->primitive(), PrimitiveType::Box);
    MeshPtr own = fa->mesh();
    EXPECT_EQ(fa->mesh(), own) << "the copy is made once";
    std::vector<Vector3> v = own->vertices();
    for (Vector3& p : v) p *= 2.0f;
    own->SetVertices(v);
    // Once its vertices are edited the copy no longer reports itself as a Box, while the shared
    // mesh keeps both its size and its primitive type.
    EXPECT_FALSE(own->primitive().has_value());
    EXPECT_EQ(own->bounds().size(), Vector3(2, 2, 2));
    EXPECT_EQ(fb->sharedMesh->bounds().size(), Vector3(1, 1, 1));
    EXPECT_EQ(fb->sharedMesh->primitive(), PrimitiveType::Box);
    a->transform()->SetPosition({10, 0, 0});
    // The renderer's bounds come from the copy, not the shared mesh, and are in world space: the
    // doubled box is 2 wide and its centre follows the object to x = 10.
    Bounds wb = a->GetComponent<MeshRenderer>()->bounds();
    EXPECT_EQ(wb.center, Vector3(10, 0, 0));
    EXPECT_EQ(wb.size(), Vector3(2, 2, 2));
}

TEST_F(RenderComponents, MaterialColoursByNameAndInstances) {
    auto m = Material::Create("paint", Color::red());
    EXPECT_EQ(m->GetColor("_BaseColor"), Color::red()) << "_Color and _BaseColor are one colour";
    m->SetColor("_BaseColor", Color::green());
    EXPECT_EQ(m->GetColor("_Color"), Color::green());
    m->SetColor("_EmissionColor", Color::blue());
    EXPECT_TRUE(m->HasColor("_EmissionColor"));
    // Reading an unknown colour gives clear and doesn't fail, so HasProperty or HasColor is needed
    // to tell a missing colour from one that was set to clear.
    EXPECT_EQ(m->GetColor("_Missing"), Color::clear());
    EXPECT_FALSE(m->HasProperty("_Missing"));

    GameObject* a = CreatePrimitive(PrimitiveType::Sphere, "a");
    GameObject* b = CreatePrimitive(PrimitiveType::Sphere, "b");
    auto* ra = a->GetComponent<MeshRenderer>();
    auto* rb = b->GetComponent<MeshRenderer>();
    ra->SetSharedMaterial(m);
    rb->SetSharedMaterial(m);
    // material() gives this renderer its own instance and makes it the renderer's sharedMaterial()
    // from then on, with a new id. Renderer b still points at m and keeps green.
    ra->material()->SetColor("_Color", Color::yellow());
    EXPECT_EQ(ra->drawColor(), Color::yellow());
    EXPECT_EQ(rb->drawColor(), Color::green()) << "the instance leaves the shared material alone";
    EXPECT_NE(ra->sharedMaterial()->id(), rb->sharedMaterial()->id());
    EXPECT_EQ(ra->material(), ra->sharedMaterial()) << "one instance per renderer";

    MaterialPropertyBlock block;
    block.SetColor("_BaseColor", Color::magenta());
    // A property block overrides the colour for this renderer alone and writes nothing to the
    // material, so m stays green. Reading the block back finds the colour under either name.
    rb->SetPropertyBlock(block);
    EXPECT_EQ(rb->drawColor(), Color::magenta());
    EXPECT_EQ(m->GetColor("_Color"), Color::green());
    MaterialPropertyBlock read;
    rb->GetPropertyBlock(read);
    EXPECT_EQ(read.GetColor("_Color"), Color::magenta());
    // An empty block lifts the override, and the material's green shows again.
    rb->SetPropertyBlock(MaterialPropertyBlock{});
    EXPECT_EQ(rb->drawColor(), Color::green());

    // The main colour under either name and other colours live side by side in a block.
    MaterialPropertyBlock both;
    both.SetColor("_EmissionColor", Color::red());
    EXPECT_FALSE(both.HasColor("_Color"));
    EXPECT_FALSE(both.isEmpty());
    both.SetColor("_Color", Color::blue());
    // Both names write one slot, so the later yellow replaces the blue. The emission colour has
    // its own slot and survives both writes.
    both.SetColor("_BaseColor", Color::yellow());
    rb->SetPropertyBlock(both);
    // The block being read into still holds magenta from the earlier call; yellow shows that the
    // old value is overwritten.
    rb->GetPropertyBlock(read);
    EXPECT_EQ(read.GetColor("_Color"), Color::yellow());
    EXPECT_EQ(read.GetColor("_EmissionColor"), Color::red());
    EXPECT_EQ(rb->drawColor(), Color::yellow());
    read.Clear();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_FALSE(read.HasColor("_BaseColor"));
    EXPECT_EQ(read.GetColor("_EmissionColor"), Color::clear());
}

TEST_F(RenderComponents, FrameHoldsWhatIsEnabledWithItsColoursAndSettings) {
    Camera* cam = MakeCamera("MainCamera", {0, 5, -10}, {20, 0, 0});
    cam->fieldOfView = 70;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color::blue();
    auto shared = Material::Create("road", Color::gray());
    for (int i = 0; i < 3; ++i) {
        GameObject* g = CreatePrimitive(PrimitiveType::Box, "box");
        g->GetComponent<MeshRenderer>()->SetSharedMaterial(shared);
        g->transform()->SetPosition({float(i), 0, 0});
        g->SetLayer(12);
    }
    // Three ways to be left out of the frame: an inactive object, a disabled renderer and a filter
    // without a mesh. Of the seven boxes made in this test, four remain as items.
    GameObject* hidden = CreatePrimitive(PrimitiveType::Box, "hidden");
    hidden->SetActive(false);
    GameObject* off = CreatePrimitive(PrimitiveType::Box, "off");
    off->GetComponent<MeshRenderer>()->SetEnabled(false);
    GameObject* noMesh = CreatePrimitive(PrimitiveType::Box, "no mesh");
    noMesh->GetComponent<MeshFilter>()->sharedMesh = nullptr;
    GameObject* tinted = CreatePrimitive(PrimitiveType::Box, "tinted");
    tinted->GetComponent<MeshRenderer>()->SetSharedMaterial(shared);
    // The tinted box shares the road material and differs only by its block, so the frame has to
    // carry its red separately from the material id.
    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::red());
    tinted->GetComponent<MeshRenderer>()->SetPropertyBlock(block);
    tinted->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;

    GameObject* sunObject = world.Make("Sun");
    sunObject->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    Light* sun = sunObject->AddComponent<Light>();
    sun->intensity = 1.2f;
    sun->shadows = LightShadows::Hard;
    RenderSettings::fog = true;
    RenderSettings::fogColor = Color::gray();
    RenderSettings::fogStartDistance = 20;
    RenderSettings::fogEndDistance = 200;
    RenderSettings::ambientLight = Color{0.1f, 0.2f, 0.3f, 1};
    QualitySettings::SetQualityLevel(1);
    QualitySettings::SetShadows(true);

    RenderFrame f = Frame();
    ASSERT_EQ(f.cameras.size(), 1u);
    EXPECT_FLOAT_EQ(f.cameras[0].fieldOfView, 70);
    EXPECT_EQ(f.cameras[0].position, Vector3(0, 5, -10));
    EXPECT_EQ(f.cameras[0].background, Color::blue());
    ASSERT_EQ(f.items.size(), 4u);
    // The items come in the order the boxes were created, which is why index i can be matched with
    // x = i and the tinted box is expected at index 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.items[i].material, shared->id());
        EXPECT_EQ(f.items[i].mesh, f.items[0].mesh);
        EXPECT_EQ(f.items[i].finalColor(), Color::gray());
        EXPECT_EQ(f.items[i].layer, 12);
        EXPECT_EQ(f.items[i].world.GetPosition(), Vector3(float(i), 0, 0));
    }
    EXPECT_EQ(f.items[3].finalColor(), Color::red());
    EXPECT_EQ(f.items[3].material, shared->id()) << "a property block keeps the batch";
    EXPECT_FALSE(f.items[3].castShadows);
    EXPECT_TRUE(f.sun.enabled);
    EXPECT_EQ(f.sun.direction, sunObject->transform()->forward());
    EXPECT_FLOAT_EQ(f.sun.intensity, 1.2f);
    EXPECT_TRUE(f.shadows.enabled);
    EXPECT_FALSE(f.shadows.soft) << "the light asks for hard shadows";
    EXPECT_TRUE(f.fog.enabled);
    EXPECT_FLOAT_EQ(f.fog.start, 20);
    EXPECT_FLOAT_EQ(f.fog.end, 200);
    EXPECT_EQ(f.ambient, (Color{0.1f, 0.2f, 0.3f, 1}));

    // Skybox cameras clear to the fog colour when there is fog.
    cam->clearFlags = CameraClearFlags::Skybox;
    // The camera's own background colour is still blue; with the Skybox flag and fog on it is
    // passed over for the fog's gray.
    EXPECT_EQ(Frame().cameras[0].background, Color::gray());
    sun->SetEnabled(false);
    EXPECT_FALSE(Frame().sun.enabled);
    QualitySettings::SetShadows(false);
    EXPECT_FALSE(Frame().shadows.enabled);
}

// Renderers that stand still join the frame's static items, first and in a fixed order, and
// leave them (a new version) the frame they move, change mesh or layer, or are switched off;
// their colour is the current one while the version holds.
TEST_F(RenderComponents, StillRenderersBecomeStaticAndAnyChangeTakesThemOut) {
    GameObject* a = CreatePrimitive(PrimitiveType::Box, "a", Color::red());
    GameObject* b = CreatePrimitive(PrimitiveType::Box, "b", Color::green());
    GameObject* c = CreatePrimitive(PrimitiveType::Box, "c", Color::blue());
    GameObject* holder = world.Make("holder");
    // With b under a holder, b can be moved in the world without its own transform being touched,
    // which the "parent moved" case needs.
    b->transform()->SetParent(holder->transform());
    // Builds that many frames in a row and returns the last. No time passes in the world;
    // stillness is counted in frames built.
    auto still = [&](int frames) {
        RenderFrame f;
        for (int i = 0; i < frames; ++i) f = Frame();
        return f;
    };
    // One frame short of the limit nothing may be static yet. The two frames after it bring the
    // total to one past the limit, and by then all three boxes have joined.
    RenderFrame f = still(RenderSystem::kStillFramesForStatic - 1);
    EXPECT_EQ(f.staticCount, 0u);
    f = still(2);
    ASSERT_EQ(f.staticCount, 3u);
    ASSERT_EQ(f.items.size(), 3u);
    // The version stands for the makeup of the static set, so five more frames without a change
    // must leave it as it is.
    const uint64_t v = f.staticVersion;
    EXPECT_EQ(still(5).staticVersion, v);

    // A colour change is no change of the static set.
    a->GetComponent<MeshRenderer>()->material()->SetColor("_Color", Color::white());
    f = Frame();
    EXPECT_EQ(f.staticVersion, v);
    // The items' colours are filled in anew for each frame, so the new white shows at once
    // although the version hasn't moved.
    EXPECT_EQ(f.items[0].color, Color::white());

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    } cases[] = {
        {"moved",
         [&] {
             b->transform()->SetPosition({0, 1, 0});
         },
         [] {}},
        {"parent moved",
         [&] {
             holder->transform()->SetPosition({5, 0, 0});
         },
         [] {}},
        {"layer", [&] { b->SetLayer(9); }, [] {}},
        {"mesh", [&] { b->GetComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Sphere); }, [] {}},
        {"switched off", [&] { b->SetActive(false); }, [&] { b->SetActive(true); }},
    };
    // The cases run in sequence on the same three boxes and their effects add up: b keeps its new
    // position, layer and mesh. Only switching off needs an undo, so that b is active again
    // afterwards.
    for (const Case& k : cases) {
        // Gives b enough still frames to rejoin the static set after the previous case; without
        // them the count would start at 2.
        still(RenderSystem::kStillFramesForStatic + 1);
        const RenderFrame before = Frame();
        ASSERT_EQ(before.staticCount, 3u) << k.what;
        k.change();
        f = Frame();
        EXPECT_NE(f.staticVersion, before.staticVersion) << k.what;
        // Taking b out leaves a at index 0 and c, the blue one, at index 1. When b is still active
        // it follows as the third item; when switched off it is missing altogether.
        EXPECT_EQ(f.staticCount, 2u) << k.what;
        // The others keep their order; the one that changed is drawn with the moving ones.
        EXPECT_EQ(f.items[0].color, before.items[0].color) << k.what;
        EXPECT_EQ(f.items[1].color, Color::blue()) << k.what;
        EXPECT_EQ(f.items.size(), b->activeSelf() ? 3u : 2u) << k.what;
        k.undo();
    }
    EXPECT_EQ(c->GetComponent<MeshRenderer>()->drawColor(), Color::blue());
}

TEST_F(RenderComponents, PipelineSetUpsQualityAndState) {
    // Two quality levels, each with and without shadows, make four set-ups.
    ASSERT_EQ(RenderPipeline::setups().size(), 4u);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_TRUE(QualitySettings::shadows());
    QualitySettings::SetShadows(false);
    QualitySettings::SetQualityLevel(0);
    // Level and shadows are separate choices that together pick the set-up, so changing the level
    // mustn't turn shadows back on.
    EXPECT_EQ(RenderPipeline::current(), RenderPipeline::Find(RenderQuality::Low, false)) << "level keeps shadows off";
    // Levels outside the range are clamped to the nearest end: 7 becomes 1 and -3 becomes 0.
    QualitySettings::SetQualityLevel(7);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    QualitySettings::SetQualityLevel(-3);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    QualitySettings::SetShadows(true);
    EXPECT_EQ(QualitySettings::renderPipeline()->name, "Low Shadows");
    EXPECT_LT(RenderPipeline::Find(RenderQuality::Low, true)->shadowMapSize,
              RenderPipeline::Find(RenderQuality::High, true)->shadowMapSize);

    struct Case {
        float in, out;
    } scales[] = {{0.75f, 0.75f}, {0.1f, 0.5f}, {3.0f, 1.0f}, {0.5f, 0.5f}};
    // The scale is held between 0.5 and 1, and the next frame carries the clamped value. The order
    // of the cases matters: the last one leaves 0.5 in place, which is checked again after the
    // world has stepped.
    for (const Case& c : scales) {
        RenderPipeline::SetRenderScale(c.in);
        EXPECT_FLOAT_EQ(RenderPipeline::renderScale(), c.out) << c.in;
        EXPECT_FLOAT_EQ(Frame().renderScale, c.out) << c.in;
    }
    QualitySettings::SetVSyncCount(5);
    EXPECT_EQ(QualitySettings::vSyncCount(), 2);
    Application::SetTargetFrameRate(30);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    Application::SetTargetFrameRate(0);
    // Zero isn't kept as a frame rate; it reads back as -1.
    EXPECT_EQ(Application::targetFrameRate(), -1);

    // The state is kept over headless frames, and the debug overlay adds its figures.
    RenderPipeline::SetDebugOverlay(true);
    world.Step(2);
    EXPECT_FLOAT_EQ(RenderPipeline::renderScale(), 0.5f);
    EXPECT_EQ(QualitySettings::renderPipeline()->name, "Low Shadows");
    ASSERT_EQ(system_->lastFrame().overlay.size(), 2u);
    EXPECT_NE(system_->lastFrame().overlay[1].text.find("draw calls"), std::string::npos);
    RenderPipeline::SetDebugOverlay(false);
    QualitySettings::Reset();
    // Reset undoes the low level set above as well as the render scale of 0.5.
    EXPECT_EQ(QualitySettings::renderPipeline()->name, "High Shadows");
    EXPECT_FLOAT_EQ(RenderPipeline::Find(RenderQuality::Low, true)->renderScale(), 1.0f);
}

TEST_F(RenderComponents, PresentGathersEveryFrameWithOverlayProviders) {
    MakeCamera();
    CreatePrimitive(PrimitiveType::Capsule);
    int calls = 0;
    // The lambda holds a reference to the local calls, so the provider has to be removed before
    // this test returns; the fixture's world lives longer than the test body.
    system_->SetOverlayProvider("hud", [&](std::vector<OverlayItem>& items, Vector2Int screen) {
        ++calls;
        // The space after the last hex escape is needed: digits directly behind it would be read
        // as part of the escape.
        items.push_back(OverlayItem::MakeText(Rect(0, 0, float(screen.x), 40), "\xE2\x82\xB9 120", 24, Color::white()));
    });
    world.Step(3);
    // The provider runs once for each presented frame and appends to that frame's own list. Three
    // steps therefore give three calls, but the last frame still holds a single overlay item.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(system_->framesPresented(), 3);
    EXPECT_EQ(system_->lastFrame().items.size(), 1u);
    ASSERT_EQ(system_->lastFrame().overlay.size(), 1u);
    // The width comes from the screen size passed to the provider, 1280 after the Screen::Reset in
    // SetUp.
    EXPECT_FLOAT_EQ(system_->lastFrame().overlay[0].rect.width, 1280.0f);
    // A null function under the same name removes the provider, and the next frame has no overlay.
    system_->SetOverlayProvider("hud", nullptr);
    world.Step();
    EXPECT_TRUE(system_->lastFrame().overlay.empty());
    // Headless there are no pixels to save: a clear log line, no file, no crash.
    system_->RequestScreenshot(::testing::TempDir() + "kodrava-null-shot.png", 5);
    world.Step();
    EXPECT_FALSE(system_->screenshotWritten());
}

TEST(RenderRegistries, EmptyOnceTheWorldIsGone) {
    {
        // The inner scope ends the world before the checks below. The renderer count inside it
        // shows that registration took place, so an empty list afterwards means the entry was
        // removed.
        TestWorld world;
        CreatePrimitive(PrimitiveType::Box);
        world.Make()->AddComponent<Camera>();
        world.Make()->AddComponent<Light>();
        EXPECT_EQ(MeshRenderer::All().size(), 1u);
    }
    EXPECT_TRUE(MeshRenderer::All().empty());
    EXPECT_TRUE(Camera::allCameras().empty());
    EXPECT_TRUE(Light::All().empty());
}
