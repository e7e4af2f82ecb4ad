// The unit binary's watchdog must end a hung test with a failure that names it; a watchdog that
// stayed silent would leave CI waiting for its own time limit with no test named.
#include "support/test_watchdog.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using test_support::TestWatchdog;

TEST(TestWatchdogDeathTest, AHungPartIsNamedAndTheProcessFails)
{
    EXPECT_EXIT(
        {
            TestWatchdog watchdog(1);
            watchdog.arm("Suite.TheFirstTest");
            watchdog.arm("Suite.TheHungTest");
            while (true)
                pause();
        },
        ::testing::ExitedWithCode(1),
        "\\[  FAILED  \\] Suite\\.TheHungTest did not finish within 1 s; the run is ended");
}

struct LimitCase {
    const char* setting; // null: not set
    int seconds;
};

TEST(TestWatchdogLimit, TheSettingNamesTheLimitAndZeroTurnsItOff)
{
    const LimitCase cases[] = {
        { nullptr, test_support::DEFAULT_TEST_TIME_LIMIT_SECONDS },
        { "", test_support::DEFAULT_TEST_TIME_LIMIT_SECONDS },
        { "600", 600 },
        { "0", 0 },
        { "-5", test_support::DEFAULT_TEST_TIME_LIMIT_SECONDS },
        { "10s", test_support::DEFAULT_TEST_TIME_LIMIT_SECONDS },
        { "ten", test_support::DEFAULT_TEST_TIME_LIMIT_SECONDS },
    };
    const char* before = std::getenv("VPOKER_TEST_TIME_LIMIT");
    const std::string saved = before != nullptr ? before : "";
    for (const LimitCase& test : cases) {
        SCOPED_TRACE(test.setting != nullptr ? test.setting : "(not set)");
        if (test.setting != nullptr)
            setenv("VPOKER_TEST_TIME_LIMIT", test.setting, 1);
        else
            unsetenv("VPOKER_TEST_TIME_LIMIT");
        EXPECT_EQ(test_support::test_time_limit_seconds(), test.seconds);
    }
    if (before != nullptr)
        setenv("VPOKER_TEST_TIME_LIMIT", saved.c_str(), 1);
    else
        unsetenv("VPOKER_TEST_TIME_LIMIT");
}

} // namespace
