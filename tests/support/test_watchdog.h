// A bound on every test of the unit binary: a test still running when its time is up is named
// on standard error and the binary ends with a failure, instead of hanging until CI gives up.
#pragma once

#include <ctime>
#include <string_view>

#include <gtest/gtest.h>

namespace test_support {

// Seconds a test of the unit binary may take unless VPOKER_TEST_TIME_LIMIT says otherwise
// (0 there turns the bound off, for a run under a debugger). The longest test takes a few
// seconds; a generous bound leaves room for a loaded machine and the sanitizers.
inline constexpr int DEFAULT_TEST_TIME_LIMIT_SECONDS = 60;

// The limit VPOKER_TEST_TIME_LIMIT names, or the default; a malformed value is the default.
int test_time_limit_seconds();

// One timer of the process's own (a fork's child has none, so only the test process is ended).
// arm() starts the time of the part named, disarm() stops it. When the time runs out, the
// signal handler writes what was running and ends the process with exit code 1.
class TestWatchdog {
public:
    explicit TestWatchdog(int limit_seconds);
    ~TestWatchdog();
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

    void arm(std::string_view what);
    void disarm();

private:
    int limit_seconds_;
    bool created_ = false;
    timer_t timer_ {};
};

// Arms the watchdog for every test by name, and for the time around and between the tests.
class TestWatchdogListener : public ::testing::EmptyTestEventListener {
public:
    explicit TestWatchdogListener(int limit_seconds)
        : watchdog_(limit_seconds)
    {
    }

private:
    void OnTestProgramStart(const ::testing::UnitTest&) override;
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;
    void OnTestProgramEnd(const ::testing::UnitTest&) override;

    TestWatchdog watchdog_;
};

} // namespace test_support
