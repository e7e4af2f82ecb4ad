// The register of process-wide state, walked by the reset.
#include "platform/process_state.h"

namespace platform {

namespace {
// Constant-initialised, so a piece made during static initialisation of any file finds it.
// The register itself is the one piece of state that is not registered.
RegisteredState* first_registered = nullptr;
RegisteredState** last_link = &first_registered;
} // namespace

RegisteredState::RegisteredState(ResetStage stage)
    : stage_(stage)
{
    *last_link = this;
    last_link = &next_;
}

RegisteredState::~RegisteredState()
{
    for (RegisteredState** link = &first_registered; *link != nullptr; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            if (last_link == &next_)
                last_link = link;
            return;
        }
    }
}

void reset_process_state(ResetStage first)
{
    for (auto stage : { ResetStage::event_loop, ResetStage::session, ResetStage::records }) {
        if (stage < first)
            continue;
        for (RegisteredState* state = first_registered; state != nullptr; state = state->next_)
            if (state->stage_ == stage)
                state->reset_to_start();
    }
}

} // namespace platform
