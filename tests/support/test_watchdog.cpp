// The unit binary's watchdog: a POSIX timer whose signal handler names the running test.
#include "support/test_watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace test_support {

namespace {

// What the handler writes, made ready before the timer is armed: the handler itself may only
// call what is safe in a signal handler.
std::array<char, 512> expiry_message {};
// memcpy in arm() puts no terminating zero in the buffer, so the handler depends on this count.
std::size_t expiry_message_length = 0;

void on_expiry(int)
{
    ssize_t ignored = write(STDERR_FILENO, expiry_message.data(), expiry_message_length);
    (void)ignored;
    // _exit skips the exit handlers and stream flushing that exit would run, which a signal
    // handler must not start.
    _exit(1);
}

int expiry_signal()
{
    return SIGRTMIN;
}

} // namespace

int test_time_limit_seconds()
{
    const char* text = std::getenv("VPOKER_TEST_TIME_LIMIT");
    if (text == nullptr || *text == '\0') {
        return DEFAULT_TEST_TIME_LIMIT_SECONDS;
    }
    int seconds = 0;
    const char* end = text + std::strlen(text);
    // The whole text must be a number: "12s" stops before the end and gives the default, as do
    // "-5" and an overflowing value, while "0" passes through and turns the bound off.
    const auto [stop, error] = std::from_chars(text, end, seconds);
    if (error != std::errc {} || stop != end || seconds < 0) {
        return DEFAULT_TEST_TIME_LIMIT_SECONDS;
    }
    return seconds;
}

TestWatchdog::TestWatchdog(int limit_seconds)
    : limit_seconds_(limit_seconds)
{
    // created_ stays false here, which makes arm(), disarm() and the destructor do nothing.
    if (limit_seconds_ <= 0) {
        return;
    }
    struct sigaction action { };
    action.sa_handler = on_expiry;
    sigemptyset(&action.sa_mask);
    // The handler goes in before the timer exists, because the signal's default action would end
    // the process without a message.
    sigaction(expiry_signal(), &action, nullptr);
    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = expiry_signal();
    created_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
}

TestWatchdog::~TestWatchdog()
{
    if (created_) {
        timer_delete(timer_);
    }
}

void TestWatchdog::arm(std::string_view what)
{
    if (!created_) {
        return;
    }
    // The old timer is stopped before the buffer changes, so the handler cannot write a
    // half-replaced message.
    disarm();
    const std::string message = "\n[  FAILED  ] " + std::string(what) + " did not finish within "
        + std::to_string(limit_seconds_) + " s; the run is ended (VPOKER_TEST_TIME_LIMIT sets the bound)\n";
    // A long name is cut at the buffer's 512 bytes.
    expiry_message_length = std::min(message.size(), expiry_message.size());
    std::memcpy(expiry_message.data(), message.data(), expiry_message_length);
    itimerspec due {};
    due.it_value.tv_sec = limit_seconds_;
    // The interval stays zero, so the timer fires once, limit_seconds_ from now.
    timer_settime(timer_, 0, &due, nullptr);
}

void TestWatchdog::disarm()
{
    if (created_) {
        // A zero it_value is how timer_settime stops a timer.
        const itimerspec stopped {};
        timer_settime(timer_, 0, &stopped, nullptr);
    }
}

void TestWatchdogListener::OnTestProgramStart(const ::testing::UnitTest&)
{
    watchdog_.arm("the test program's start");
}

void TestWatchdogListener::OnTestStart(const ::testing::TestInfo& test)
{
    watchdog_.arm(std::string(test.test_suite_name()) + "." + test.name());
}

void TestWatchdogListener::OnTestEnd(const ::testing::TestInfo& test)
{
    // Arming again replaces the finished test's limit, so a hang in tear-down between tests is
    // named too.
    watchdog_.arm(std::string("what followed ") + test.test_suite_name() + "." + test.name());
}

void TestWatchdogListener::OnTestProgramEnd(const ::testing::UnitTest&)
{
    watchdog_.disarm();
}

} // namespace test_support
