/*
 * Checks the writer that takes records through Post and saves them to a slot on its own time.
 * Flush waits until what was posted is on disk, and so does the writer's destructor; the tests
 * load the slot only after one of the two. How many records get written depends on timing, so the
 * first test checks bounds instead of an exact count.
 */
#include <gtest/gtest.h>

#include "core/SaveSystem.h"
#include "core/SaveWriter.h"
#include "platform/storage/Files.h"
#include "support/TestHub.h"

using namespace kd;

namespace {
class SaveWriterTest : public test::SaveFixture {
protected:
    PlayerData Record(int money) {
        hub->playerMoney = money;
        return PlayerData(*hub);
    }
};
}  // namespace

TEST_F(SaveWriterTest, RecordsPostedFasterThanTheDiskTakesThemEndWithTheNewestOnDiskAndTheOneBeforeAsBackup) {
    SaveWriter writer;
    PlayerData r = Record(0);
    for (int money = 1; money <= 40; ++money) {
        r.playerMoney = money;
        writer.Post(r, 0);
    }
    writer.Flush();
    auto loaded = SaveSystem::LoadPlayer(0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->playerMoney, 40);
    // Records that waited while an older one was written were replaced, never queued up.
    EXPECT_GE(writer.written(), 1u);
    EXPECT_LE(writer.written(), 40u);
    if (writer.written() > 1) {
        auto backup = SaveSystem::TryLoadJson(SaveSystem::SlotBackupPath(0));
        ASSERT_TRUE(backup);
        // Which record came just before the last depends on timing; only that it is older than 40
        // is certain.
        EXPECT_LT(backup->playerMoney, 40);
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(SaveWriterTest, AWriterGoneWithARecordStillWaitingWritesItFirst) {
    {
        // The inner scope destroys the writer without a Flush, before the load below.
        SaveWriter writer;
        writer.Post(Record(7), 2);
    }
    auto loaded = SaveSystem::LoadPlayer(2);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->playerMoney, 7);
}

TEST_F(SaveWriterTest, AFileThatDoesNotVerifyIsSetAsideByTheWriterToo) {
    ASSERT_TRUE(Files::CreateDirectory(SaveSystem::SaveDir));
    // This signature was not made with the installation's key, so the writer must move the file
    // away before saving.
    ASSERT_TRUE(Files::WriteAllText(SaveSystem::SlotPath(0), "{\"data\":{},\"sig\":\"forged\"}"));
    SaveWriter writer;
    writer.Post(Record(9), 0);
    writer.Flush();
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 9);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("kept as"), std::string::npos) << logged[0];
}
