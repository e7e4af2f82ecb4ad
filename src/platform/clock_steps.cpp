// The clock's steps from a test's descriptor, and the answer when the door waits again.
#include "platform/clock_steps.h"

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/process_state.h"
#include "platform/ready_events.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

// The loop catches up at most an hour of ticks at once: no step is longer.
constexpr std::int64_t LONGEST_STEP_MS = 3'600'000;
constexpr std::size_t LONGEST_STEP_LINE = 16;
constexpr std::size_t READ_CHUNK_BYTES = 256;

// A monotonic time that moves only when a step says.
class SteppedTime final : public TimeSource {
public:
    std::int64_t monotonic_ns() const override { return now_ns_; }
    // Clock asks for this only when it is constructed or configured, so real time passing does not
    // move a stepped clock's date.
    std::int64_t wall_us() const override { return system_time_source().wall_us(); }
    void advance_ms(std::int64_t milliseconds) { now_ns_ += milliseconds * 1'000'000; }

private:
    std::int64_t now_ns_ = 0;
};

// The state shared by the functions below. A `descriptor` of -1 means no steps are being taken,
// and a `watch` of 0 that nothing is watched. The clock holds a pointer to `time` while steps
// drive it.
struct ClockSteps {
    int descriptor = -1;
    EventLoop::WatchId watch = 0;
    std::string partial_line;
    int answers_owed = 0;
    SteppedTime time;
};

// Runs when the state is reset and before a new descriptor is taken. The watch goes before the
// descriptor is closed, so the loop is not left watching a number that the system may hand out
// again.
void let_go(ClockSteps& steps)
{
    if (steps.watch != 0)
        event_loop().unwatch(steps.watch);
    steps.watch = 0;
    if (steps.descriptor >= 0) {
        clock().set_time_source(nullptr);
        close(steps.descriptor);
    }
    steps.descriptor = -1;
    steps.partial_line.clear();
    steps.answers_owed = 0;
}

ClockSteps& clock_steps()
{
    static ProcessState<ClockSteps> state { ResetStage::records, let_go };
    return *state;
}

// The clock keeps the time it shows; only the steps stop.
void stop_taking_steps()
{
    auto& steps = clock_steps();
    if (steps.watch != 0)
        event_loop().unwatch(steps.watch);
    steps.watch = 0;
    close(steps.descriptor);
    steps.descriptor = -1;
    // An answer already scheduled then finds nothing owed and writes nothing.
    steps.answers_owed = 0;
}

bool parse_step(std::string_view line, std::int64_t& milliseconds)
{
    // The length limit also keeps the sum below from overflowing: 16 digits reach at most
    // 9,999,999,999,999,999, well within 64 bits.
    if (line.empty() || line.size() > LONGEST_STEP_LINE)
        return false;
    milliseconds = 0;
    for (char digit : line) {
        if (digit < '0' || digit > '9')
            return false;
        milliseconds = milliseconds * 10 + (digit - '0');
    }
    return milliseconds <= LONGEST_STEP_MS;
}

// Writes one newline for each step taken since the last answer, so three steps read together are
// answered by three bytes. The count is cleared first, so a second scheduled call adds none.
void answer_steps()
{
    auto& steps = clock_steps();
    const std::string answers(static_cast<std::size_t>(steps.answers_owed), '\n');
    steps.answers_owed = 0;
    if (steps.descriptor >= 0 && !answers.empty()) [[maybe_unused]]
        const ssize_t written = write(steps.descriptor, answers.data(), answers.size());
}

// Takes every whole line that has come; false when one is not a step.
bool take_lines()
{
    auto& steps = clock_steps();
    for (;;) {
        const std::size_t end = steps.partial_line.find('\n');
        // An unfinished line stays for the next read: "250\n10" moves the clock 250 ms and keeps
        // "10". One already longer than a step may be is refused now, so input without a newline
        // cannot pile up.
        if (end == std::string::npos)
            return steps.partial_line.size() <= LONGEST_STEP_LINE;
        std::int64_t milliseconds = 0;
        if (!parse_step(std::string_view(steps.partial_line).substr(0, end), milliseconds))
            return false;
        steps.partial_line.erase(0, end + 1);
        steps.time.advance_ms(milliseconds);
        ++steps.answers_owed;
    }
}

void on_steps_ready(short)
{
    auto& steps = clock_steps();
    char bytes[READ_CHUNK_BYTES];
    const ssize_t got = read(steps.descriptor, bytes, sizeof bytes);
    // Nothing to read yet or an interrupted call is no end of the steps; the watch stays and calls
    // again.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        stop_taking_steps();
        return;
    }
    steps.partial_line.append(bytes, static_cast<std::size_t>(got));
    // Steps ahead of a bad line have already moved the clock: "250\nx\n" advances it 250 ms, then
    // ends the steps without an answer.
    if (!take_lines()) {
        stop_taking_steps();
        return;
    }
    // The answer waits until the door has done what the step brought and waits again.
    if (steps.answers_owed > 0)
        event_loop().call_when_idle(answer_steps);
}

std::string refusal(const char* text)
{
    return std::string("VPOKER_CLOCK_STEPS must name an open descriptor, 3 or above, that the clock's "
                       "steps are read from, not \"")
        + text + "\"";
}

} // namespace

std::string configure_clock_steps_from_environment()
{
    return configure_clock_steps(std::getenv("VPOKER_CLOCK_STEPS"), std::getenv("VPOKER_CLOCK_SCALE"));
}

std::string configure_clock_steps(const char* steps_text, const char* scale_text)
{
    if (steps_text == nullptr)
        return {};
    // Any scale is refused here, even "1".
    if (scale_text != nullptr)
        return "VPOKER_CLOCK_STEPS and VPOKER_CLOCK_SCALE cannot both be set: a clock that takes steps "
               "moves only by them";
    std::int64_t descriptor = 0;
    const std::size_t length = std::strlen(steps_text);
    // Nine digits at most always fit an int, and the digit test keeps out the blanks and signs
    // that strtol would accept.
    if (length == 0 || length > 9 || std::strspn(steps_text, "0123456789") != length)
        return refusal(steps_text);
    descriptor = std::strtol(steps_text, nullptr, 10);
    // Descriptors 0 to 2, the standard streams, are refused without being asked about; for a
    // number that is not open fcntl itself gives -1.
    const int flags = descriptor >= 3 ? fcntl(static_cast<int>(descriptor), F_GETFL) : -1;
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY)
        return refusal(steps_text);
    auto& steps = clock_steps();
    // Earlier steps are let go only once the new setting has passed every check, so a refused one
    // leaves them running.
    let_go(steps);
    steps.descriptor = static_cast<int>(descriptor);
    // Added to the flags the descriptor already has. Without it a read with nothing waiting could
    // block the whole event loop.
    fcntl(steps.descriptor, F_SETFL, flags | O_NONBLOCK);
    fcntl(steps.descriptor, F_SETFD, FD_CLOEXEC);
    clock().set_time_source(&steps.time);
    steps.watch = event_loop().watch(steps.descriptor, READY_TO_READ, on_steps_ready);
    return {};
}

} // namespace platform
