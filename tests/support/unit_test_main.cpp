// The unit binary's entry point: GoogleTest with a listener that puts every piece of the
// process-wide state back to its start before each test, so the tests pass in any order, and a
// watchdog that ends the run, naming the test, when a test hangs.
#include "support/door_state.h"
#include "support/test_watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
    // Called before the test's fixture is built, so its SetUp starts from the fresh state.
    void OnTestStart(const ::testing::TestInfo&) override { test_support::reset_process_state(); }
};

pid_t test_process = 0;
bool tests_finished = false;

// What ends the process is tested in a child (a death test). A test that reaches std::exit in
// the test process itself would end the run without a report, or even with success; it is named
// here and the run fails. Runs last of the exit handlers, registered as it is before any other.
void fail_an_exit_inside_a_test()
{
    if (tests_finished || getpid() != test_process || !GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\n%s%s%s ended the test process; run what ends the process in a child\n",
        test != nullptr ? test->test_suite_name() : "a test", test != nullptr ? "." : "",
        test != nullptr ? test->name() : "");
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    test_process = getpid();
    std::atexit(fail_an_exit_inside_a_test);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // The watchdog first, so that a reset that hangs is bounded too.
    listeners.Append(new test_support::TestWatchdogListener(test_support::test_time_limit_seconds()));
    listeners.Append(new ProcessStateReset);
    const int result = RUN_ALL_TESTS();
    tests_finished = true;
    return result;
}
