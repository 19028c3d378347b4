#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/input/Input.h"
#include "platform/input/InputActionAsset.h"
#include "platform/input/InputSystem.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::InputTest;
using kd::test::TestWorld;

namespace {

struct Reader : Component {
    std::vector<std::string>* log = nullptr;
    void Update() override {
        if (Input::GetKeyDown(KeyCode::Space))
            log->push_back("update sees space down @" + std::to_string(Time::frameCount()));
    }
};

}  // namespace

// In the frame loop the script is applied and the devices latched before the frame's steps, so
// a component's Update sees a scripted press in the frame it is due, after the action notices.
TEST_F(InputTest, ScriptedInputReachesUpdateAfterTheActionNotices) {
    TestWorld world;
    auto script = std::make_unique<ScriptPlayer>();
    std::string error;
    ASSERT_TRUE(script->Load(R"([{"at": 0.5, "key": "Space"}])", error)) << error;
    Engine::AddSystem(std::make_shared<InputSystem>(std::move(script)));

    std::vector<std::string> log;
    auto asset = InputActionAsset::FromJson(
        R"({"maps": [{"name": "P", "actions": [{"name": "Jump", "type": "Button"}],
            "bindings": [{"path": "<Keyboard>/space", "action": "Jump"}]}]})");
    asset->FindAction("Jump")->performed.Subscribe([&](const InputAction::CallbackContext&) {
        log.push_back("jump performed @" + std::to_string(Time::frameCount()));
    });
    asset->Enable();
    world.Make()->AddComponent<Reader>()->log = &log;

    world.StepSeconds(1.0f);
    // Frame 30 is the first whose unscaled time reaches 0.5 s.
    EXPECT_EQ(log, (std::vector<std::string>{"jump performed @30", "update sees space down @30"}));
}
