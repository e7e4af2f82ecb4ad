// Counting the run's durable steps, and the test setting that stops the run after one of them.
#include "platform/durable_steps.h"
#include "platform/process_state.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr const char* KILL_AFTER_STEP_SETTING = "VPOKER_KILL_AFTER_STEP";
} // namespace

DurableSteps& durable_steps()
{
    static platform::ProcessState<DurableSteps>& state
        = platform::lasting_state<DurableSteps>(platform::ResetStage::records);
    return *state;
}

void reset_durable_steps()
{
    // Replacing the whole value clears the count, the kill setting and the on_step hook together,
    // so the environment must be read again for a kill to stay armed.
    durable_steps() = DurableSteps {};
}

std::string configure_durable_steps_from_environment()
{
    const char* text = std::getenv(KILL_AFTER_STEP_SETTING);
    if (text == nullptr)
        return {};
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [parsed_to, error] = std::from_chars(text, end, value);
    // from_chars stops at the first character it cannot use, so "3x" fails the end test; 0 is
    // refused because it means never.
    if (error != std::errc {} || parsed_to != end || value < 1)
        return std::string(KILL_AFTER_STEP_SETTING) + " must be a positive whole number, not \"" + text
            + "\"";
    durable_steps().kill_after_step = value;
    return {};
}

void reached_durable_step(std::string_view what)
{
    DurableSteps& steps = durable_steps();
    ++steps.steps_taken;
    // Runs before the kill test, so the hook also hears of the fatal step.
    if (steps.on_step)
        steps.on_step(what);
    // With 3 set, the third call dies here, with no destructors run or stdio buffers flushed.
    if (steps.kill_after_step != 0 && steps.steps_taken == steps.kill_after_step)
        std::raise(SIGKILL);
}

} // namespace platform
