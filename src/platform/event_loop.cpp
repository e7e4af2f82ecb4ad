// The event loop: ppoll on the watched descriptors and the signal wake-up pipe.
#include "platform/event_loop.h"

#include "platform/clock.h"
#include "platform/process_state.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {
// A loop that fell far behind (a stopped process, a very fast test clock) catches up at most
// this many ticks at once, an hour of the timer; and no wait is longer, so a door that sleeps
// between the ticks it needs never loses one.
constexpr std::int64_t MAX_CATCH_UP_TICKS = 65536;
} // namespace

EventLoop::EventLoop()
{
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe_[0] = wake_pipe_[1] = -1;
    }
}

EventLoop::~EventLoop()
{
    for (int fd : wake_pipe_)
        if (fd >= 0)
            close(fd);
}

EventLoop::WatchId EventLoop::watch(int fd, short events, ReadyHandler on_ready)
{
    WatchId id = next_id_++;
    watches_.push_back(Watch { id, fd, events, std::move(on_ready) });
    return id;
}

void EventLoop::reset()
{
    watches_.clear();
    on_tick_ = nullptr;
    ticks_until_needed_ = nullptr;
    requested_wake_us_ = INT64_MAX;
    before_wait_.clear();
    on_signal_ = nullptr;
    on_idle_ = nullptr;
    last_tick_ = 0;
    if (wake_pipe_[0] >= 0)
        drain_wake_pipe();
}

void EventLoop::set_watch_events(WatchId id, short events)
{
    for (auto& watch : watches_)
        if (watch.id == id)
            watch.events = events;
}

void EventLoop::unwatch(WatchId id)
{
    std::erase_if(watches_, [id](const Watch& watch) { return watch.id == id; });
}

void EventLoop::set_tick_handler(
    std::function<void()> on_tick, std::function<std::int64_t()> ticks_until_needed)
{
    on_tick_ = std::move(on_tick);
    ticks_until_needed_ = std::move(ticks_until_needed);
    last_tick_ = clock().monotonic_us() / TICK_US;
}

void EventLoop::wake_no_later_than(std::int64_t deadline_us)
{
    requested_wake_us_ = std::min(requested_wake_us_, deadline_us);
}

void EventLoop::add_before_wait(std::function<void()> hook)
{
    before_wait_.push_back(std::move(hook));
}

void EventLoop::set_signal_handler(std::function<void()> on_signal)
{
    on_signal_ = std::move(on_signal);
}

void EventLoop::call_when_idle(std::function<void()> hook)
{
    on_idle_ = std::move(hook);
}

void EventLoop::wake_from_signal()
{
    if (wake_pipe_[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(wake_pipe_[1], &byte, 1);
    }
}

void EventLoop::drain_wake_pipe()
{
    char bytes[64];
    while (read(wake_pipe_[0], bytes, sizeof bytes) > 0) { }
}

void EventLoop::run_due_ticks()
{
    if (!on_tick_)
        return;
    std::int64_t now_tick = clock().monotonic_us() / TICK_US;
    if (now_tick - last_tick_ > MAX_CATCH_UP_TICKS)
        last_tick_ = now_tick - MAX_CATCH_UP_TICKS;
    while (last_tick_ < now_tick && on_tick_) {
        ++last_tick_;
        on_tick_();
    }
}

std::int64_t EventLoop::wake_time_us(std::int64_t deadline_us) const
{
    std::int64_t wake_at = std::min(deadline_us, requested_wake_us_);
    if (on_tick_) {
        std::int64_t ticks = ticks_until_needed_
            ? std::clamp<std::int64_t>(ticks_until_needed_(), 1, MAX_CATCH_UP_TICKS)
            : 1;
        wake_at = std::min(wake_at, (last_tick_ + ticks) * TICK_US);
    }
    return wake_at;
}

void EventLoop::set_waiter(Waiter waiter)
{
    waiter_ = std::move(waiter);
}

void EventLoop::run_once(std::int64_t deadline_us, const std::function<bool()>& done)
{
    for (auto& hook : before_wait_)
        hook();

    std::int64_t now = clock().monotonic_us();
    std::int64_t wake_at = wake_time_us(deadline_us);
    requested_wake_us_ = INT64_MAX;
    if (done && done())
        wake_at = now;

    std::vector<pollfd> descriptors;
    descriptors.reserve(watches_.size() + 1);
    descriptors.push_back(pollfd { wake_pipe_[0], POLLIN, 0 });
    for (const auto& watch : watches_)
        descriptors.push_back(pollfd { watch.fd, watch.events, 0 });

    // A wait that would sleep, and a look that finds nothing ready: the program is idle.
    if (on_idle_ && !waiter_ && wake_at > now) {
        timespec at_once {};
        if (ppoll(descriptors.data(), descriptors.size(), &at_once, nullptr) == 0) {
            auto hook = std::move(on_idle_);
            on_idle_ = nullptr;
            hook();
        }
    }

    int ready = 0;
    if (waiter_) {
        ready = waiter_(descriptors, now, wake_at);
    } else if (wake_at == INT64_MAX) {
        ready = ppoll(descriptors.data(), descriptors.size(), nullptr, nullptr);
    } else {
        std::int64_t wait_ns = wake_at > now ? clock().real_ns_for(wake_at - now) : 0;
        timespec timeout { static_cast<time_t>(wait_ns / 1'000'000'000),
            static_cast<long>(wait_ns % 1'000'000'000) };
        ready = ppoll(descriptors.data(), descriptors.size(), &timeout, nullptr);
    }

    // The ticks slept through came before whatever woke the loop: a byte that arrived just now
    // restarts the inactivity count after them, not before.
    run_due_ticks();
    if (ready > 0) {
        if (descriptors[0].revents != 0) {
            drain_wake_pipe();
            if (on_signal_)
                on_signal_();
        }
        // Handlers may add or remove watches: dispatch by id against the list as it stands.
        std::vector<std::pair<WatchId, short>> fired;
        for (std::size_t i = 1; i < descriptors.size(); ++i)
            if (descriptors[i].revents != 0)
                fired.emplace_back(watches_[i - 1].id, descriptors[i].revents);
        for (const auto& event : fired) {
            WatchId id = event.first;
            short revents = event.second;
            auto found
                = std::find_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; });
            if (found != watches_.end()) {
                ReadyHandler handler = found->on_ready;
                handler(revents);
            }
        }
    }
}

void EventLoop::service_until(std::int64_t deadline_us, const std::function<bool()>& done)
{
    while (!(done && done()) && clock().monotonic_us() < deadline_us)
        run_once(deadline_us, done);
}

// First of all the state to go back: the hooks the layers left in it go with it.
EventLoop& event_loop()
{
    static ProcessState<EventLoop> instance { ResetStage::event_loop, [](EventLoop& loop) { loop.reset(); } };
    return *instance;
}

namespace {
const PartReset loop_waits_itself { ResetStage::records, [] { event_loop().set_waiter(nullptr); } };
} // namespace

} // namespace platform
