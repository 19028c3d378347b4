/*
 * Builds collections of action maps from JSON text and updates the enabled actions of the living
 * ones. FromJson runs Parse, which creates each map's actions before its bindings so that bindings
 * can refer to them, then lets every action decide its value kind, and only then enters the
 * collection in Registry, the list UpdateEnabledActions copies and walks. A description that fails
 * throws before that point and is never updated. The list holds weak references, so it is the
 * callers' shared pointers that keep a collection alive.
 */
#include "platform/input/InputActionAsset.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "platform/input/TextCase.h"

namespace kd {
namespace {

using Json = nlohmann::json;

// Function-local, so it exists from the first call on, whatever the order in which other statics
// are built. Entries stay in the order of creation, which is also the order of updates.
std::vector<std::weak_ptr<InputActionAsset>>& Registry() {
    static std::vector<std::weak_ptr<InputActionAsset>> assets;
    return assets;
}

// Marked noreturn, so a function with a result, such as ParseType, may end in a call to it.
[[noreturn]] void Fail(const std::string& message) { throw InputActionAssetError("input actions: " + message); }

// A missing field and a null are treated alike: both give an empty string unless the field is
// required. A wrong type is an error even in an optional field. An empty string counts as present,
// which is why Parse tests names for being empty itself.
std::string StringField(const Json& obj, const char* key, const std::string& where, bool required) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        if (required) Fail(fmt::format("{} has no \"{}\"", where, key));
        return {};
    }
    if (!it->is_string()) Fail(fmt::format("{}: \"{}\" is not a string", where, key));
    return it->get<std::string>();
}

bool BoolField(const Json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return false;
    if (!it->is_boolean()) Fail(fmt::format("{}: \"{}\" is not true or false", where, key));
    return it->get<bool>();
}

// The pointer leads into obj, so it is valid only while the parsed document lives.
const Json* ArrayField(const Json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_array()) Fail(fmt::format("{}: \"{}\" is not a list", where, key));
    return &*it;
}

InputActionType ParseType(const std::string& t, const std::string& where) {
    if (t.empty() || EqualsIgnoreCase(t, "Value")) return InputActionType::Value;
    if (EqualsIgnoreCase(t, "Button")) return InputActionType::Button;
    if (EqualsIgnoreCase(t, "PassThrough")) return InputActionType::PassThrough;
    Fail(fmt::format("{}: unknown action type \"{}\" (Value, Button or PassThrough)", where, t));
}

// "2DVector", "2DVector(mode=2)", "Dpad", "1DAxis(minValue=-1,maxValue=1)".
InputBinding ParseComposite(const std::string& path, const std::string& where) {
    std::string kind = path, params;
    if (size_t open = path.find('('); open != std::string::npos) {
        if (path.back() != ')') Fail(fmt::format("{}: composite \"{}\" has an unclosed parameter list", where, path));
        kind = path.substr(0, open);
        // For "2DVector(mode=2)" open is 8 and the size 16, so 6 characters from position 9 are
        // taken: "mode=2".
        params = path.substr(open + 1, path.size() - open - 2);
    }
    InputBinding b;
    b.path = path;
    if (EqualsIgnoreCase(kind, "2DVector") || EqualsIgnoreCase(kind, "Dpad")) {
        b.kind = InputBinding::Kind::Vector2D;
    } else if (EqualsIgnoreCase(kind, "1DAxis") || EqualsIgnoreCase(kind, "Axis")) {
        b.kind = InputBinding::Kind::Axis1D;
    } else {
        Fail(fmt::format("{}: unknown composite \"{}\" (2DVector, Dpad or 1DAxis)", where, path));
    }
    size_t pos = 0;
    while (pos < params.size()) {
        size_t comma = params.find(',', pos);
        std::string item = params.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? params.size() : comma + 1;
        size_t eq = item.find('=');
        // Without '=' eq is npos and the whole item becomes the key; a bare "mode" in a 2DVector
        // then fails with an empty value. Other keys, such as minValue, are passed over.
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        if (b.kind == InputBinding::Kind::Vector2D && EqualsIgnoreCase(key, "mode")) {
            if (value == "0")
                b.mode = CompositeMode::DigitalNormalized;
            else if (value == "1")
                b.mode = CompositeMode::Digital;
            else if (value == "2")
                b.mode = CompositeMode::Analog;
            else
                Fail(fmt::format("{}: composite \"{}\" has mode \"{}\" (0, 1 or 2)", where, path, value));
        }
    }
    return b;
}

// The results are places in InputBinding::parts and must match ReadBinding, which takes right
// minus left as [3] - [2], up minus down as [0] - [1] and positive minus negative as [1] - [0]. -1
// means no such part.
int PartIndex(const InputBinding& composite, const std::string& part) {
    if (composite.kind == InputBinding::Kind::Vector2D) {
        const char* names[] = {"up", "down", "left", "right"};
        for (int i = 0; i < 4; ++i) {
            if (EqualsIgnoreCase(part, names[i])) return i;
        }
    } else {
        if (EqualsIgnoreCase(part, "negative")) return 0;
        if (EqualsIgnoreCase(part, "positive")) return 1;
    }
    return -1;
}

}  // namespace

std::shared_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text) {
    std::shared_ptr<InputActionAsset> asset(new InputActionAsset());
    asset->Parse(text);
    for (auto& map : asset->maps_) {
        for (auto& action : map->actions()) action->DecideValueKind();
    }
    auto& reg = Registry();
    std::erase_if(reg, [](const std::weak_ptr<InputActionAsset>& w) { return w.expired(); });
    reg.push_back(asset);
    return asset;
}

// Other exceptions, such as running out of memory, still pass through. error is left alone on
// success.
std::shared_ptr<InputActionAsset> InputActionAsset::TryFromJson(std::string_view text, std::string& error) {
    try {
        return FromJson(text);
    } catch (const InputActionAssetError& e) {
        error = e.what();
        return nullptr;
    }
}

InputActionAsset::~InputActionAsset() = default;

// May throw halfway with some maps already in maps_; FromJson then drops the whole object.
void InputActionAsset::Parse(std::string_view text) {
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {  // a syntax error, or a number out of range
        Fail(fmt::format("not valid JSON: {}", e.what()));
    }
    if (!root.is_object()) Fail("the description is not a JSON object");
    name_ = StringField(root, "name", "the collection", false);
    const Json* maps = ArrayField(root, "maps", "the collection");
    if (!maps) return;
    for (size_t mi = 0; mi < maps->size(); ++mi) {
        const Json& m = (*maps)[mi];
        std::string where = fmt::format("map {}", mi);
        if (!m.is_object()) Fail(where + " is not an object");
        std::string mapName = StringField(m, "name", where, true);
        if (mapName.empty()) Fail(where + " has an empty name");
        // Looked up before the map is added, else it would find itself.
        if (FindActionMap(mapName)) Fail(fmt::format("two maps are named \"{}\"", mapName));
        where = fmt::format("map \"{}\"", mapName);
        maps_.push_back(std::make_unique<InputActionMap>(this, mapName));
        InputActionMap& map = *maps_.back();

        // Ids count only within their own map. The pointers stay valid while more actions are
        // added, since the map holds each action by unique_ptr.
        std::vector<std::pair<std::string, InputAction*>> ids;
        if (const Json* actions = ArrayField(m, "actions", where)) {
            for (size_t ai = 0; ai < actions->size(); ++ai) {
                const Json& a = (*actions)[ai];
                std::string aw = fmt::format("{} action {}", where, ai);
                if (!a.is_object()) Fail(aw + " is not an object");
                std::string actionName = StringField(a, "name", aw, true);
                if (actionName.empty()) Fail(aw + " has an empty name");
                aw = fmt::format("{} action \"{}\"", where, actionName);
                if (map.FindAction(actionName))
                    Fail(fmt::format("{}: two actions are named \"{}\"", where, actionName));
                InputActionType type = ParseType(StringField(a, "type", aw, false), aw);
                InputAction& action = map.AddAction(actionName, type, StringField(a, "expectedControlType", aw, false));
                action.SetInitialStateCheck(BoolField(a, "initialStateCheck", aw));
                std::string id = StringField(a, "id", aw, false);
                if (!id.empty()) ids.emplace_back(id, &action);
            }
        }

        const Json* bindings = ArrayField(m, "bindings", where);
        if (!bindings) continue;
        InputAction* compositeAction = nullptr;
        InputBinding composite;
        bool inComposite = false;
        // A composite's parts arrive as separate entries after it, so it can be handed over only
        // when the next non-part entry or the end of the list shows it is complete. One without an
        // action is dropped here, though its parts have been checked.
        auto closeComposite = [&] {
            if (inComposite && compositeAction) compositeAction->AddBinding(std::move(composite));
            inComposite = false;
            compositeAction = nullptr;
            composite = InputBinding{};
        };
        for (size_t bi = 0; bi < bindings->size(); ++bi) {
            const Json& b = (*bindings)[bi];
            std::string bw = fmt::format("{} binding {}", where, bi);
            if (!b.is_object()) Fail(bw + " is not an object");
            std::string path = StringField(b, "path", bw, false);
            std::string actionRef = StringField(b, "action", bw, false);
            std::string name = StringField(b, "name", bw, false);
            bool isComposite = BoolField(b, "isComposite", bw);
            bool isPart = BoolField(b, "isPartOfComposite", bw);
            if (!name.empty()) bw = fmt::format("{} (\"{}\")", bw, name);

            if (isPart) {
                if (!inComposite) Fail(bw + " is a composite part with no composite before it");
                int part = PartIndex(composite, name);
                if (part < 0) Fail(fmt::format("{}: \"{}\" is not a part of {}", bw, name, composite.path));
                if (path.empty()) continue;
                std::string error;
                auto control = InputControl::Parse(path, error);
                if (!control) Fail(bw + ": " + error);
                // Entries naming the same part become alternatives: "up" given for both w and
                // upArrow leaves two controls in parts[0], and the one pushed further counts.
                composite.parts[part].push_back(*control);
                continue;
            }
            closeComposite();

            InputAction* action = nullptr;
            if (!actionRef.empty()) {
                action = map.FindAction(actionRef);
                // The name has priority; an id is tried only when no action has that name, and the
                // first match is kept.
                for (const auto& [id, a] : ids) {
                    if (!action && id == actionRef) action = a;
                }
                if (!action) Fail(fmt::format("{}: no action \"{}\" in {}", bw, actionRef, where));
            }
            if (isComposite) {
                composite = ParseComposite(path, bw);
                composite.name = name;
                compositeAction = action;
                inComposite = true;
                continue;
            }
            // Tested before the path is parsed, so an entry without an action is skipped even when
            // its path names no known control.
            if (path.empty() || !action) continue;
            std::string error;
            auto control = InputControl::Parse(path, error);
            if (!control) Fail(bw + ": " + error);
            InputBinding single;
            single.name = name;
            single.path = path;
            single.controls.push_back(*control);
            action->AddBinding(std::move(single));
        }
        // The last composite of the list has no entry after it to close it.
        closeComposite();
    }
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
    for (const auto& m : maps_) {
        if (m->name() == name) return m.get();
    }
    return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view name) const {
    // Split at the first slash: "Move/A/B" looks for action "A/B" in map "Move". With a slash
    // there is no search through the other maps.
    if (size_t slash = name.find('/'); slash != std::string_view::npos) {
        InputActionMap* map = FindActionMap(name.substr(0, slash));
        return map ? map->FindAction(name.substr(slash + 1)) : nullptr;
    }
    for (const auto& m : maps_) {
        if (InputAction* a = m->FindAction(name)) return a;
    }
    return nullptr;
}

// Follows the owner pointers instead of searching, so an action that is not null must still be
// alive.
bool InputActionAsset::Contains(const InputAction* action) const {
    return action && action->actionMap() && action->actionMap()->asset() == this;
}

void InputActionAsset::Enable() {
    for (const auto& m : maps_) m->Enable();
}

void InputActionAsset::Disable() {
    for (const auto& m : maps_) m->Disable();
}

bool InputActionAsset::enabled() const {
    for (const auto& m : maps_) {
        if (m->enabled()) return true;
    }
    return false;
}

void InputActionAsset::UpdateEnabledActions() {
    // Copy first: a notice may make or drop a collection. The lock keeps each one alive while
    // its own notices run.
    // The copy keeps its storage between frames; a nested call (from a notice) takes its own.
    static std::vector<std::weak_ptr<InputActionAsset>> kept;
    static bool running = false;
    std::vector<std::weak_ptr<InputActionAsset>> nested;
    std::vector<std::weak_ptr<InputActionAsset>>& assets = running ? nested : kept;
    // Only the outermost call uses and clears kept; were a nested one to refill it, the outer loop
    // would be walking changed storage.
    const bool outer = !running;
    running = true;
    assets.assign(Registry().begin(), Registry().end());
    // A collection made by a notice is not in the copy and gets its first update in a later call.
    for (const auto& weak : assets) {
        std::shared_ptr<InputActionAsset> asset = weak.lock();
        if (!asset) continue;
        for (const auto& map : asset->maps_) {
            for (const auto& action : map->actions()) {
                // Asked only when its turn comes, so an action disabled by an earlier notice of
                // the same pass is skipped.
                if (action->enabled()) action->Update();
            }
        }
    }
    if (outer) {
        running = false;
        assets.clear();
    }
    std::erase_if(Registry(), [](const std::weak_ptr<InputActionAsset>& w) { return w.expired(); });
}

}  // namespace kd
