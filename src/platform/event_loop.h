// The only place the program blocks. It polls the watched descriptors with a time-out to the
// next tick or deadline, calls a descriptor's handler when it is ready (the stand-in for a
// device interrupt), and calls the tick handler once for every 1/18.2 s tick that has passed.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <vector>

namespace platform {

// One tick of the PC timer: 65536 / 1193182 s.
inline constexpr std::int64_t TICK_US = 54925;

class EventLoop {
public:
    using WatchId = int;
    using ReadyHandler = std::function<void(short revents)>;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    WatchId watch(int fd, short events, ReadyHandler on_ready);
    void set_watch_events(WatchId id, short events);
    void unwatch(WatchId id);

    // Called once per tick that has passed while the handler is set; null stops the ticks.
    // `ticks_until_needed` says how many ticks may pass before the handler has something to do
    // that cannot wait (1 when unset): the loop sleeps that long and then runs every tick it
    // slept through in order, so the handler's counts stay exact while an idle door sleeps.
    void set_tick_handler(
        std::function<void()> on_tick, std::function<std::int64_t()> ticks_until_needed = {});
    // The next wait ends no later than this (scaled monotonic microseconds); the request holds
    // for one wait.
    void wake_no_later_than(std::int64_t deadline_us);
    // Called before every wait: where queued output is written and the screen is rendered.
    void add_before_wait(std::function<void()> hook);
    // Called after a signal has woken the loop.
    void set_signal_handler(std::function<void()> on_signal);
    // Called once, at the next wait that finds no descriptor ready and no moment due, just
    // before the loop sleeps: the program has done all it can for now. A later call replaces
    // one not yet made.
    void call_when_idle(std::function<void()> hook);

    // One pass: the before-wait hooks, a wait until a descriptor is ready, a tick is due or the
    // deadline (scaled monotonic microseconds) has come, then the ticks that have passed and the
    // handlers. When `done` is given and holds once the hooks have run (they may have sent what
    // the caller waits for), the pass looks at the descriptors without waiting.
    void run_once(std::int64_t deadline_us, const std::function<bool()>& done = {});
    // Passes until the deadline has come or `done` returns true (tested before each pass and
    // again before each wait).
    void service_until(std::int64_t deadline_us, const std::function<bool()>& done = {});

    // The moment the wait of a pass starting now would end at the latest, absent any descriptor
    // or signal: the deadline, a wake-up asked for, the next tick the tick handler needs. Every
    // pass computes its wait here and nowhere else.
    std::int64_t wake_time_us(std::int64_t deadline_us) const;

    // What waits in each pass in place of ppoll, for a caller that drives time itself. It is
    // given the descriptors with the events asked for, the time now and the moment the wait
    // would end (INT64_MAX: only a descriptor or a signal ends it), fills in what is ready and
    // returns how many are. Null: ppoll.
    using Waiter
        = std::function<int(std::vector<pollfd>& descriptors, std::int64_t now_us, std::int64_t wake_at_us)>;
    void set_waiter(Waiter waiter);

    // Async-signal-safe: makes the current or next wait return at once.
    void wake_from_signal();

    // Back to the loop as constructed: no watches, handlers or hooks, no wake-up pending. Watch
    // ids keep counting, so an id kept from before never names a new watch.
    void reset();

private:
    struct Watch {
        WatchId id;
        int fd;
        short events;
        ReadyHandler on_ready;
    };
    void run_due_ticks();
    void drain_wake_pipe();

    std::vector<Watch> watches_;
    WatchId next_id_ = 1;
    std::function<void()> on_tick_;
    std::function<std::int64_t()> ticks_until_needed_;
    std::int64_t requested_wake_us_ = INT64_MAX;
    std::vector<std::function<void()>> before_wait_;
    std::function<void()> on_signal_;
    std::function<void()> on_idle_;
    std::int64_t last_tick_ = 0;
    Waiter waiter_;
    int wake_pipe_[2] = { -1, -1 };
};

EventLoop& event_loop();

} // namespace platform
