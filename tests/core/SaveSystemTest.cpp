/*
 * Checks how a player record goes to disk and comes back: the signed envelope, the backup of the
 * previous save, the setting aside of files that do not verify, and the pose checks a load
 * applies. Typically a test saves through the hub, changes the slot file or the installation key,
 * then loads again and looks at the record, the files in Saves/ and the log. The signature depends
 * on the key kept in Prefs, so losing that key turns earlier saves into foreign ones. Ground
 * heights come from a small fake probe; the last test casts against physics colliders instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "core/GameManager.h"
#include "core/GroundProbe.h"
#include "core/SaveSystem.h"
#include "platform/app/Application.h"
#include "platform/base/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/storage/Files.h"
#include "platform/storage/Prefs.h"
#include "support/TestHub.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
// Ground everywhere at y = 0, and a bridge deck at y = 10 over |x| <= 5.
struct FakeGround : GroundProbe {
    bool CastDown(Vector3 origin, float length, const Transform*, Vector3& hit) const override;
};
// A surface is hit when it lies between origin.y and origin.y - length, both ends included. The
// deck is tried first because it is the higher of the two. From y = 10.2 at x = 0 a long enough
// cast gives 10; from y = 0.5 the origin is already under the deck, so the same cast gives the
// street at 0.
bool FakeGround::CastDown(Vector3 origin, float length, const Transform*, Vector3& hit) const {
    float deck = 10.0f;
    if (Mathf::Abs(origin.x) <= 5 && origin.y >= deck && origin.y - length <= deck) {
        hit = {origin.x, deck, origin.z};
        return true;
    }
    if (origin.y >= 0 && origin.y - length <= 0) {
        hit = {origin.x, 0, origin.z};
        return true;
    }
    return false;
}

class Saves : public test::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        // Set after the base SetUp, which has to have the hub ready; the probe it points at
        // belongs to this fixture.
        hub->groundProbe = &ground;
    }
    // The names in Saves/ beginning with `prefix`.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(data.path() / "Saves")) {
            std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    int LinesWith(const std::string& text) {
        return static_cast<int>(std::count_if(logged.begin(), logged.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    std::string Read(const std::string& rel) {
        std::string s;
        Files::ReadAllText(rel, s);
        return s;
    }
    void Write(const std::string& rel, const std::string& text) { ASSERT_TRUE(Files::WriteAllText(rel, text, true)); }

    FakeGround ground;
};
}  // namespace

TEST_F(Saves, FirstSaveMakesInstallKeyAndNoBackupSecondMakesBackup) {
    EXPECT_FALSE(Prefs::HasKey("INSTALL_KEY_V1"));
    hub->playerMoney = 500;
    // The first save has no earlier file to keep, so it makes the key and the slot but no backup.
    // The second, with 600, leaves the first one's 500 in the backup.
    SaveSystem::SavePlayer(hub, 0);
    std::string key = Prefs::GetString("INSTALL_KEY_V1");
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(Files::Exists("Saves/player_0.json"));
    EXPECT_FALSE(Files::Exists("Saves/player_0.bak"));
    EXPECT_FALSE(Files::Exists("Saves/player_0.json.tmp"));
    hub->playerMoney = 600;
    SaveSystem::SavePlayer(hub, 0);
    EXPECT_TRUE(Files::Exists("Saves/player_0.bak"));
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 600);
    EXPECT_EQ(SaveSystem::TryLoadJson("Saves/player_0.bak")->playerMoney, 500);
    // The install key survives a restart of the store.
    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetString("INSTALL_KEY_V1"), key);
}

TEST_F(Saves, FileFormat) {
    player->transform()->SetPosition({11.5f, 2.25f, -3.1f});
    SaveSystem::SavePlayer(hub, 3);
    std::string raw;
    std::filesystem::path p = Files::FullPath("Saves/player_3.json");
    std::ifstream in(p, std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GE(raw.size(), 3u);
    EXPECT_EQ(raw.substr(0, 3), "\xEF\xBB\xBF");
    Json j;
    ASSERT_TRUE(JsonParse(raw, j));
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    // The comparison covers order as well as names, so the key order is part of the format and
    // Json has to keep keys as they stand in the file.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "data", "sig", "createdAtIso"}));
    EXPECT_EQ(j["version"], 3);
    // 32 bytes in base64 take 44 characters: ten groups of three bytes give 40, and the two bytes
    // left over give three more and one '='.
    EXPECT_EQ(j["sig"].get<std::string>().size(), 44u);
    EXPECT_EQ(j["sig"].get<std::string>().back(), '=');
    std::string iso = j["createdAtIso"];
    // 19 characters up to the seconds, a point, seven digits and the Z make 28.
    EXPECT_EQ(iso.size(), 28u);  // 2026-12-27T11:58:01.1234567Z
    EXPECT_EQ(iso[10], 'T');
    EXPECT_EQ(iso.back(), 'Z');
    std::vector<std::string> dataKeys;
    for (auto& [k, v] : j["data"].items()) dataKeys.push_back(k);
    EXPECT_EQ(dataKeys, (std::vector<std::string>{"version", "playerMoney", "currentKills", "position", "rotation",
                                                  "safePosition", "safeRotation", "gun1Owned", "gun2Owned", "gun3Owned",
                                                  "sceneName", "savedUnixTime"}));
    EXPECT_NE(raw.find("\n  \"data\""), std::string::npos);             // indented envelope
    // The player was saved at y = 2.25 and x = 11.5, outside the deck, so the safe position is the
    // street at 0 plus the 0.06 the snap adds.
    EXPECT_FLOAT_EQ(j["data"]["safePosition"][1].get<float>(), 0.06f);  // snapped onto the ground
}

TEST_F(Saves, TamperedMoneyFallsBackToBackupAndRepairsSlot) {
    // After the two saves the slot holds 200 and the backup 100.
    hub->playerMoney = 100;
    SaveSystem::SavePlayer(hub, 0);
    hub->playerMoney = 200;
    SaveSystem::SavePlayer(hub, 0);
    std::string text = Read("Saves/player_0.json");
    auto at = text.find("\"playerMoney\": 200");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of the text found above, with its quotes, colon and space: 13 + 1 + 1 + 3.
    text.replace(at, 18, "\"playerMoney\": 99999");
    Write("Saves/player_0.json", text);
    auto r = SaveSystem::LoadPlayer(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->playerMoney, 100);
    EXPECT_EQ(SaveSystem::TryLoadJson("Saves/player_0.json")->playerMoney, 100);  // repaired
    EXPECT_EQ(LinesWith("loaded the backup"), 1);
    // The edited file is kept aside, not destroyed.
    auto aside = FilesStartingWith("player_0.json.unverified-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(Read("Saves/" + aside[0]).find("99999"), std::string::npos);
}

TEST_F(Saves, DamagedSettingsNeverCostTheEarlierSaves) {
    hub->playerMoney = 100;
    SaveSystem::SavePlayer(hub, 0);
    hub->playerMoney = 200;
    SaveSystem::SavePlayer(hub, 0);
    // The text of both files as it was, to show later that setting them aside did not change it.
    std::string slot = Read("Saves/player_0.json"), backup = Read("Saves/player_0.bak");
    // The settings file (holding the installation key) is damaged: it is set aside on the next
    // start and a new key is made, so neither save verifies any more.
    Prefs::Close();
    std::ofstream(data.path() / "prefs.sqlite", std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    Prefs::Reopen();
    EXPECT_FALSE(SaveSystem::LoadPlayer(0));
    // Two saves under the new key have to keep the old files rather than lose them. Afterwards the
    // slot holds 6 and the backup 5.
    hub->playerMoney = 5;
    SaveSystem::SavePlayer(hub, 0);
    hub->playerMoney = 6;
    SaveSystem::SavePlayer(hub, 0);
    auto slotAside = FilesStartingWith("player_0.json.unverified-");
    auto backupAside = FilesStartingWith("player_0.bak.unverified-");
    ASSERT_EQ(slotAside.size(), 1u);
    ASSERT_EQ(backupAside.size(), 1u);
    EXPECT_EQ(Read("Saves/" + slotAside[0]), slot);
    EXPECT_EQ(Read("Saves/" + backupAside[0]), backup);
    // One line for the old slot and one for the old backup; the failed load and the two saves
    // together must not repeat them.
    EXPECT_EQ(LinesWith("does not verify"), 2);
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 6);
    EXPECT_EQ(SaveSystem::TryLoadJson("Saves/player_0.bak")->playerMoney, 5);
}

TEST_F(Saves, AForeignSlotFoundAtSaveTimeIsSetAsideNotOverwritten) {
    // Without a load first (the game may start with loading off): the save itself looks.
    hub->playerMoney = 100;
    SaveSystem::SavePlayer(hub, 0);
    SaveSystem::SavePlayer(hub, 0);
    // With its key gone the next save works under another one, and the slot and backup signed with
    // the old key become foreign.
    Prefs::DeleteKey("INSTALL_KEY_V1");
    Prefs::Save();
    hub->playerMoney = 300;
    SaveSystem::SavePlayer(hub, 0);
    EXPECT_EQ(FilesStartingWith("player_0.json.unverified-").size(), 1u);
    EXPECT_EQ(FilesStartingWith("player_0.bak.unverified-").size(), 1u);
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 300);
}

TEST_F(Saves, AMissingKeyReadsAtItsDefaultAndTheSignatureDecides) {
    hub->playerMoney = 250;
    hub->Gun2Owned = true;
    SaveSystem::SavePlayer(hub, 0);
    Json j;
    ASSERT_TRUE(JsonParse(Read("Saves/player_0.json"), j));
    struct Case {
        const char* key;
        bool loads;
    };
    // Keys at their defaults verify without being written; a key that held another value does not.
    const Case cases[] = {{"gun1Owned", true},  {"gun3Owned", true},    {"currentKills", true},
                          {"gun2Owned", false}, {"playerMoney", false}, {"position", false}};
    // The signature is checked over the record as it was read and written out again, not over the
    // file's text. A missing gun1Owned reads at the value it was saved with and still matches; a
    // missing gun2Owned reads as false where true was signed, and does not.
    for (const Case& c : cases) {
        Json edited = j;
        edited["data"].erase(c.key);
        Write("Saves/player_7.json", edited.dump());
        auto r = SaveSystem::TryLoadJson("Saves/player_7.json");
        EXPECT_EQ(r.has_value(), c.loads) << c.key;
        if (r) {
            EXPECT_EQ(r->playerMoney, 250) << c.key;
            EXPECT_TRUE(r->gun2Owned) << c.key;
        }
    }
    // Present with the wrong type still refuses, even where the default would verify.
    Json wrong = j;
    wrong["data"]["gun1Owned"] = 0;
    Write("Saves/player_7.json", wrong.dump());
    EXPECT_FALSE(SaveSystem::TryLoadJson("Saves/player_7.json"));
    wrong = j;
    wrong["data"]["playerMoney"] = 4294967546LL;  // 250 + 2^32: must not wrap onto 250
    Write("Saves/player_7.json", wrong.dump());
    EXPECT_FALSE(SaveSystem::TryLoadJson("Saves/player_7.json"));
}

TEST_F(Saves, UnderTheViaductAndOnTheDeckBothLoadWhereTheyWere) {
    struct Case {
        const char* what;
        Vector3 standing;
    };
    // The fake city has a deck at y = 10 over |x| <= 5 and the street at y = 0.
    const Case cases[] = {
        {"street under the deck", {2, 0.06f, 4}}, {"on the deck", {-3, 10.06f, 1}}, {"open street", {40, 0.06f, 4}}};
    // Each row is a save, a move away and a load; the move to {100, 50, 100} makes sure the
    // position checked comes from the load. A snap that cast from high above every time would put
    // the first row on the deck at 10.06 instead of at 0.06.
    for (const Case& c : cases) {
        player->transform()->SetPosition(c.standing);
        SaveSystem::SavePlayer(hub, 0);
        player->transform()->SetPosition({100, 50, 100});
        hub->LoadPlayer(0);
        EXPECT_NEAR(player->transform()->position().y, c.standing.y, 1e-3f) << c.what;
        EXPECT_NEAR(player->transform()->position().x, c.standing.x, 1e-3f) << c.what;
    }
}

TEST_F(Saves, WhitespaceAndKeyOrderDoNotBreakTheSignature) {
    hub->playerMoney = 321;
    SaveSystem::SavePlayer(hub, 0);
    Json j;
    ASSERT_TRUE(JsonParse(Read("Saves/player_0.json"), j));
    // Reverse the keys of the record and write it compact.
    Json reversed = Json::object();
    std::vector<std::pair<std::string, Json>> items;
    for (auto& [k, v] : j["data"].items()) items.emplace_back(k, v);
    for (auto it = items.rbegin(); it != items.rend(); ++it) reversed[it->first] = it->second;
    // The envelope is rebuilt with sig and data alone, so its own version and createdAtIso are not
    // needed for a record to load.
    Json env = Json::object();
    env["sig"] = j["sig"];
    env["data"] = reversed;
    Write("Saves/player_0.json", "  \n" + env.dump() + "\n\n");
    auto r = SaveSystem::TryLoadJson("Saves/player_0.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->playerMoney, 321);
}

TEST_F(Saves, DamagedFilesCountAsAbsent) {
    SaveSystem::SavePlayer(hub, 0);
    std::string good = Read("Saves/player_0.json");
    Json j;
    ASSERT_TRUE(JsonParse(good, j));
    struct Case {
        const char* what;
        std::string text;
    };
    Json noSig = j;
    noSig.erase("sig");
    Json emptySig = j;
    emptySig["sig"] = "";
    Json badType = j;
    badType["data"]["playerMoney"] = "lots";
    std::vector<Case> cases = {{"no sig", noSig.dump()},
                               {"empty sig", emptySig.dump()},
                               {"wrong type", badType.dump()},
                               {"truncated", good.substr(0, good.size() / 2)},
                               {"garbage", std::string("\x01\x02\xff\xfe not json")},
                               {"empty", ""}};
    for (auto& c : cases) {
        // The slot is written again for each row, so what the failed load did with the last file
        // does not matter here.
        Write("Saves/player_0.json", c.text);
        EXPECT_FALSE(SaveSystem::TryLoadJson("Saves/player_0.json")) << c.what;
        EXPECT_FALSE(SaveSystem::LoadPlayer(0)) << c.what;  // no backup yet
    }
    EXPECT_FALSE(SaveSystem::TryLoadJson("Saves/missing.json"));
}

TEST_F(Saves, AnotherInstallationCannotReadTheSave) {
    SaveSystem::SavePlayer(hub, 0);
    // Only one save was made, so there is no backup to turn to; with the key gone the slot's
    // signature cannot match and the load returns nothing.
    Prefs::DeleteKey("INSTALL_KEY_V1");
    Prefs::Save();
    EXPECT_FALSE(SaveSystem::LoadPlayer(0));
}

TEST_F(Saves, SecureEquals) {
    std::string a = "abc", b = "abc", c = "abd", d = "ab";
    EXPECT_TRUE(SaveSystem::SecureEquals(&a, &b));
    EXPECT_FALSE(SaveSystem::SecureEquals(&a, &c));
    EXPECT_FALSE(SaveSystem::SecureEquals(&a, &d));
    EXPECT_FALSE(SaveSystem::SecureEquals(nullptr, &a));
}

TEST(PlayerPose, SanityAndSafePose) {
    FakeGround g;
    // The lower limit on y is inclusive: -200 passes and -200.01 does not.
    EXPECT_TRUE(PlayerData::IsPosSane({0, -200, 0}));
    EXPECT_FALSE(PlayerData::IsPosSane({0, -200.01f, 0}));
    EXPECT_FALSE(PlayerData::IsPosSane({20000.5f, 0, 0}));
    // Ordered comparisons with NaN are false, so a check written only as "beyond the limit" would
    // let it through.
    EXPECT_FALSE(PlayerData::IsPosSane({std::nanf(""), 0, 0}));
    EXPECT_FALSE(PlayerData::IsRotSane({0, 0, 0, 0}));
    // A rotation need not be of unit length to pass: 0.01 is enough, while all zeros is refused.
    EXPECT_TRUE(PlayerData::IsRotSane({0, 0, 0, 0.01f}));
    EXPECT_FALSE(PlayerData::IsRotSane({0, 0, 0, std::numeric_limits<float>::infinity()}));
    Vector3 sp;
    Quaternion sr;
    // Under a bridge deck 10 m up the safe pose stays on the street; on the deck it is the deck.
    ASSERT_TRUE(PlayerData::TryMakeSafePose(&g, nullptr, {0, 0.5f, 0}, Quaternion::identity(), sp, sr));
    EXPECT_NEAR(sp.y, 0.06f, 1e-4f);
    ASSERT_TRUE(PlayerData::TryMakeSafePose(&g, nullptr, {0, 10.2f, 0}, Quaternion::identity(), sp, sr));
    EXPECT_NEAR(sp.y, 10.06f, 1e-4f);
    // Sunk under the ground (nothing within reach below): the first surface from high above.
    ASSERT_TRUE(PlayerData::TryMakeSafePose(&g, nullptr, {20, -3, 0}, Quaternion::identity(), sp, sr));
    EXPECT_NEAR(sp.y, 0.06f, 1e-4f);
    // Far below everything: the snap misses; below -200 the pose is refused.
    EXPECT_TRUE(PlayerData::TryMakeSafePose(&g, nullptr, {50, -150, 0}, Quaternion::identity(), sp, sr));
    EXPECT_FLOAT_EQ(sp.y, -150);
    EXPECT_FALSE(PlayerData::TryMakeSafePose(&g, nullptr, {50, -350, 0}, Quaternion::identity(), sp, sr));
    // No probe: every snap misses.
    EXPECT_TRUE(PlayerData::TryMakeSafePose(nullptr, nullptr, {0, 0.5f, 0}, Quaternion::identity(), sp, sr));
    EXPECT_FLOAT_EQ(sp.y, 0.5f);
}

TEST_F(Saves, ApplyFallsBackThroughSafePoseThenCurrentPose) {
    struct Case {
        const char* what;
        std::vector<float> pos, rot, safePos, safeRot;
        Vector3 expectPos;
        bool moved;
    };
    Quaternion q = Quaternion::Euler(0, 90, 0);
    std::vector<float> good = {20, 5, 20}, qv = {q.x, q.y, q.z, q.w}, zero4 = {0, 0, 0, 0};
    // In the first row y = 5 over open street comes down to 0.06. In the second, -350 is under the
    // limit of -200, so the safe position is taken and snapped from 1 to 0.06. In the third both
    // are out of range and the player's present place is snapped instead. In the last, -150 is
    // within the limit but no ground is found, so it is applied unchanged.
    std::vector<Case> cases = {
        {"sane position", good, qv, good, qv, {20, 0.06f, 20}, true},
        {"y=-350 uses safe", {20, -350, 20}, qv, {30, 1, 30}, qv, {30, 0.06f, 30}, true},
        {"both insane uses current", {20, -350, 20}, qv, {0, -900, 0}, qv, {7, 0.06f, 7}, true},
        {"wrong length uses safe", {1, 2}, qv, {30, 1, 30}, qv, {30, 0.06f, 30}, true},
        {"snap miss above -200 unsnapped", {50, -150, 50}, qv, good, qv, {50, -150, 50}, true},
    };
    for (auto& c : cases) {
        // Every row starts at {7, 3, 7}, the place the third row falls back to, and with no
        // rotation, so q can come only from the record.
        player->transform()->SetPositionAndRotation({7, 3, 7}, Quaternion::identity());
        PlayerData d;
        d.position = c.pos;
        d.rotation = c.rot;
        d.safePosition = c.safePos;
        d.safeRotation = c.safeRot;
        d.playerMoney = 42;
        d.ApplyTo(*hub);
        EXPECT_EQ(hub->playerMoney, 42);
        EXPECT_EQ(player->transform()->position(), c.expectPos) << c.what;
        EXPECT_EQ(player->transform()->rotation(), q) << c.what;
    }
    // Zero rotation falls back to the safe rotation.
    PlayerData d;
    d.position = good;
    d.rotation = zero4;
    d.safePosition = good;
    d.safeRotation = qv;
    d.ApplyTo(*hub);
    EXPECT_EQ(player->transform()->rotation(), q);
    // A snap miss below -200 leaves the player where they are.
    struct NoGround : GroundProbe {
        bool CastDown(Vector3, float, const Transform*, Vector3&) const override { return false; }
    } none;
    hub->groundProbe = &none;
    player->transform()->SetPositionAndRotation({7, 3, 7}, Quaternion::identity());
    // -199 is still within the limit, so with nothing to snap to it is applied as it is: the
    // player goes from {7, 3, 7} to {0, -199, 0}.
    d.position = {0, -199, 0};
    d.safePosition = {0, -199, 0};
    d.ApplyTo(*hub);
    EXPECT_EQ(player->transform()->position(), Vector3(0, -199, 0));
    hub->playerGameObject = nullptr;
    d.playerMoney = 7;
    d.ApplyTo(*hub);  // no player transform: only the hub's values
    EXPECT_EQ(hub->playerMoney, 7);
}

TEST(GroundSnapWithPhysics, LeavesOutThePlayersOwnCollidersAndKeepsTheFloorUnderADeck) {
    TestWorld world;
    // The probe the game manager uses unless given another: the physics service's.
    Options o;
    o.headless = true;
    Application::SetUpServices(o, true);
    PhysicsGroundProbe probe;
    GameObject* ground = world.Make("Ground");
    // A box one unit high centred at -0.5 has its top at 0. The deck further down, 0.5 high and
    // centred at 10, has its top at 10.25.
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->transform()->SetLocalScale({100, 1, 100});
    ground->AddComponent<BoxCollider>();
    GameObject* player = world.Make("Player");
    player->transform()->SetPosition({20, 0, 0});
    auto* capsule = player->AddComponent<CapsuleCollider>();
    // The capsule is centred one unit above the player's origin, in line with the first cast
    // below, which is why the player's transform is handed to the snap: the probe leaves out the
    // colliders that belong to it.
    capsule->SetCenter({0, 1, 0});
    GameObject* deck = world.Make("Deck");
    deck->transform()->SetPosition({0, 10, 0});
    deck->transform()->SetLocalScale({10, 0.5f, 10});
    deck->AddComponent<BoxCollider>();
    world.Step(2);
    Vector3 snapped;
    ASSERT_TRUE(PlayerData::TrySnapToGround(&probe, player->transform(), {20, 0.5f, 0}, snapped));
    EXPECT_NEAR(snapped.y, 0.06f, 1e-3f);  // not the top of the player's own capsule
    ASSERT_TRUE(PlayerData::TrySnapToGround(&probe, player->transform(), {0, 0.5f, 0}, snapped));
    EXPECT_NEAR(snapped.y, 0.06f, 1e-3f);  // under the deck: the street
    ASSERT_TRUE(PlayerData::TrySnapToGround(&probe, player->transform(), {0, 10.25f, 0}, snapped));
    EXPECT_NEAR(snapped.y, 10.31f, 1e-3f);  // on the deck: the deck
}
