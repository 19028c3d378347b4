/*
 * Checks how time points become ISO text and Unix seconds, and how a device id is derived from a
 * machine id file and the user name. The device id tests run in a temporary data folder, because
 * the fallback id is stored there as device-id. They pass their own candidate files where a known
 * outcome is needed.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/storage/Files.h"
#include "platform/storage/Identity.h"
#include "support/TempDataFolder.h"

using namespace kd;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Seven digits mean steps of 100 ns: 123456799 ns holds 1234567 whole steps and the remaining 99
// ns are dropped. The last row lies before the epoch, so the split into seconds and fraction has
// to round down; cutting toward zero would leave a negative fraction.
TEST(Identity, FormatsUtcTimesWithSevenFractionalDigits) {
    const sys_days dec27 = 2026y / December / 27;
    struct Case {
        system_clock::time_point time;
        const char* text;
    } cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.0000000Z"},
        {dec27 + 11h + 58min + 1s + nanoseconds(123456700), "2026-12-27T11:58:01.1234567Z"},
        {dec27 + 11h + 58min + 1s + nanoseconds(123456799), "2026-12-27T11:58:01.1234567Z"},  // truncated
        {dec27 + 5s + nanoseconds(100), "2026-12-27T00:00:05.0000001Z"},
        {sys_days{2024y / February / 29} + 23h + 59min + 59s + nanoseconds(999999900), "2024-02-29T23:59:59.9999999Z"},
        {system_clock::time_point{seconds(2147483648)}, "2038-01-19T03:14:08.0000000Z"},
        {system_clock::time_point{} - nanoseconds(100), "1969-12-31T23:59:59.9999999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(Identity::FormatIso8601Utc(c.time), c.text);
}

TEST(Identity, UnixSecondsRoundDown) {
    EXPECT_EQ(Identity::UnixSeconds(system_clock::time_point{}), 0);
    // One past the largest signed 32-bit value, so a 32-bit result could not hold it.
    EXPECT_EQ(Identity::UnixSeconds(system_clock::time_point{seconds(2147483648) + milliseconds(999)}), 2147483648LL);
    // A plain duration_cast cuts toward zero and would give 0 here.
    EXPECT_EQ(Identity::UnixSeconds(system_clock::time_point{} - milliseconds(1)), -1);
}

TEST(Identity, NowFollowsTheSystemClock) {
    // Two direct clock readings bracket the calls, so a second that ticks over in between does not
    // fail the test.
    const std::int64_t before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t now = Identity::UnixSecondsNow();
    const std::string iso = Identity::UtcNowIso8601();
    const std::int64_t after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_TRUE(std::regex_match(iso, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z)"))) << iso;
}

class DeviceIdTest : public test::TempDataFolderTest {};

TEST_F(DeviceIdTest, ComesFromTheMachineIdAndTheUser) {
    WriteRaw("empty-id", "\n");
    WriteRaw("machine-id", "0f1e2d3c4b5a69788796a5b4c3d2e1f0\n");
    // The order matters: the missing file and the one holding just a newline come first, so both
    // must be passed over to reach the usable id.
    const fs::path files[] = {At("missing-id"), At("empty-id"), At("machine-id")};

    const std::string id = Identity::DeviceUniqueIdentifier(files);
    // The expected id is built without the file's trailing newline, so the reader has to trim it.
    EXPECT_EQ(id, Identity::DeviceIdentifierFrom("0f1e2d3c4b5a69788796a5b4c3d2e1f0", Identity::UserName()));
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(Files::Exists("device-id"));  // nothing stored when the machine has an id

    // Another user or another machine gives another id.
    EXPECT_NE(Identity::DeviceIdentifierFrom("0f1e2d3c4b5a69788796a5b4c3d2e1f0", "someone-else"), id);
    EXPECT_NE(Identity::DeviceIdentifierFrom("0f1e2d3c4b5a69788796a5b4c3d2e1f1", Identity::UserName()), id);
    // The two parts cannot slide into each other.
    EXPECT_NE(Identity::DeviceIdentifierFrom("ab", "c"), Identity::DeviceIdentifierFrom("a", "bc"));

    // The machine's own id is stable.
    EXPECT_EQ(Identity::DeviceUniqueIdentifier(), Identity::DeviceUniqueIdentifier());
}

TEST_F(DeviceIdTest, WithoutAMachineIdARandomIdIsKeptInTheDataFolder) {
    const fs::path none[] = {At("missing-id")};
    const std::string first = Identity::DeviceUniqueIdentifier(none);
    ASSERT_TRUE(Files::Exists("device-id"));
    const std::string stored = ReadRaw("device-id");
    EXPECT_EQ(Identity::DeviceUniqueIdentifier(none), first);
    EXPECT_EQ(ReadRaw("device-id"), stored);  // made once

    // With the stored copy gone nothing ties the next call to the first id, so a fresh random one
    // must appear.
    ASSERT_TRUE(Files::Delete("device-id"));
    EXPECT_NE(Identity::DeviceUniqueIdentifier(none), first);  // a new device as far as anyone can tell
}

}  // namespace
