// Typed keys and the pause after ESC, on the program's one clock and event loop.
#include "platform/typed_keys.h"

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace platform {

void TypedKeys::feed(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint16_t>& keys)
{
    for (std::size_t i = 0; i < count; ++i)
        decoder_.feed(bytes[i], keys);
    if (decoder_.has_pending()) {
        pending_since_us_ = clock().monotonic_us();
        event_loop().wake_no_later_than(pending_since_us_ + ESCAPE_PAUSE_US);
    }
}

void TypedKeys::before_wait(std::vector<std::uint16_t>& keys)
{
    if (!decoder_.has_pending())
        return;
    const std::int64_t due_us = pending_since_us_ + ESCAPE_PAUSE_US;
    if (clock().monotonic_us() < due_us) {
        event_loop().wake_no_later_than(due_us);
        return;
    }
    const std::size_t before = keys.size();
    decoder_.flush_pending(keys);
    // The key is there now: the wait this pass comes before must not sleep on it.
    if (keys.size() > before)
        event_loop().wake_no_later_than(0);
}

} // namespace platform
