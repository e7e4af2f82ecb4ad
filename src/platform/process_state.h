// Process-wide state declared together with its reset: each piece registers itself where it
// is declared, and one call puts every registered piece back to its start, so no list of them
// is kept by hand anywhere.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// When a piece is put back, relative to the others. The event loop goes first: the hooks the
// layers left in it go with it, and the layers forget their side of them after. The records are
// what a fresh start of one case puts back alone.
enum class ResetStage {
    event_loop,
    session, // lines, terminals, locks and the session's own values
    records, // the door's records, the drivers' registers and the hooks between layers
};

class RegisteredState {
public:
    RegisteredState(const RegisteredState&) = delete;
    RegisteredState& operator=(const RegisteredState&) = delete;

protected:
    explicit RegisteredState(ResetStage stage);
    ~RegisteredState();

private:
    friend void reset_process_state(ResetStage first);
    virtual void reset_to_start() = 0;

    ResetStage stage_;
    RegisteredState* next_ = nullptr;
};

// Puts back every registered piece from stage `first` on, a stage at a time in the order above
// and, within a stage, in the order the pieces were first made.
void reset_process_state(ResetStage first = ResetStage::event_loop);

// One piece of process-wide state. It starts as the value given (T {} unless one is) and is put
// back to it. State that holds something that must be let go first (a descriptor, a device)
// names how; a type that cannot be assigned (it owns a descriptor of its own) puts itself back
// in that call alone.
//
// State that the door's exit handler may reach (the line, the screen, the timer, the files'
// steps) is made once and never destroyed, by lasting_state below; a function-static object
// first reached after that handler was registered is destroyed before the handler runs, which
// would then use an object that is gone.
template<typename T> class ProcessState final : RegisteredState {
public:
    using LetGo = void (*)(T&);

    explicit ProcessState(ResetStage stage, LetGo let_go = nullptr)
        : RegisteredState(stage)
        , value_ {}
        , let_go_(let_go)
    {
    }
    ProcessState(ResetStage stage, T start, LetGo let_go = nullptr) requires std::copyable<T>
        : RegisteredState(stage), value_(start), start_(std::move(start)), let_go_(let_go)
    {
    }

    constexpr T& get() { return value_; }
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

private:
    void reset_to_start() override
    {
        if (let_go_ != nullptr)
            let_go_(value_);
        if constexpr (std::copyable<T>)
            value_ = start_;
        else if constexpr (std::is_move_assignable_v<T>)
            value_ = T {};
    }

    T value_;
    [[no_unique_address]] std::conditional_t<std::copyable<T>, T, std::monostate> start_ {};
    LetGo let_go_ = nullptr;
};

// A piece of state made on first use and never destroyed, for the function that holds it:
//     static ProcessState<T>& state = lasting_state<T>(ResetStage::session);
// The one place a reference is bound to a new object: anywhere else, the object behind such a
// reference would be state that nothing registers (scripts/check-state.sh refuses it).
template<typename T, typename... Arguments>
ProcessState<T>& lasting_state(ResetStage stage, Arguments&&... arguments)
{
    return *new ProcessState<T>(stage, std::forward<Arguments>(arguments)...);
}

// Puts back one part of a piece registered whole at an earlier stage, where a fresh case puts
// that part back alone (a clock a test held still runs on, the loop's wait is its own again).
class PartReset final : RegisteredState {
public:
    PartReset(ResetStage stage, void (*reset)())
        : RegisteredState(stage)
        , reset_(reset)
    {
    }

private:
    void reset_to_start() override { reset_(); }

    void (*reset_)();
};

// State that lasts the whole process on purpose and is never put back (a link made once at
// start-up, what a fatal-signal handler restores). Its declaration says why. Plain data for a
// signal handler stays constant-initialised.
template<typename T> class NeverReset {
public:
    template<typename... Args>
    constexpr explicit NeverReset(Args&&... start)
        : value_ { std::forward<Args>(start)... }
    {
    }
    NeverReset(const NeverReset&) = delete;
    NeverReset& operator=(const NeverReset&) = delete;

    constexpr T& get() { return value_; }
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

private:
    T value_;
};

} // namespace platform
