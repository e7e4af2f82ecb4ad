// The chosen file call of the run, failed with the chosen error.
#include "platform/fault_point.h"

#include "platform/process_state.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Holds one process-wide record of which file call is to fail, fills it from the environment, and
// answers for each call whether it is the chosen one. The setting is parsed into a local
// FaultPoint that replaces the shared one only when all three parts are good. call_fails belongs
// before the system call and does the counting; call_made belongs after it and only passes the
// call on to on_call.
constexpr const char* FAIL_CALL_SETTING = "VPOKER_FAIL_CALL";

struct NamedError {
    std::string_view name;
    int error;
};
constexpr NamedError NAMED_ERRORS[]
    = { { "ENOSPC", ENOSPC }, { "EIO", EIO }, { "EDQUOT", EDQUOT }, { "EROFS", EROFS } };

bool whole_number(std::string_view text, int& value)
{
    // Parsing stops at the first character that is no digit, so the end check is what refuses
    // "3x"; value may have been changed even when the answer is false.
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc {} && end == text.data() + text.size() && value > 0;
}

std::optional<int> error_named(std::string_view text)
{
    for (const NamedError& named : NAMED_ERRORS) {
        if (named.name == text)
            return named.error;
    }
    int number = 0;
    if (whole_number(text, number))
        return number;
    return std::nullopt;
}

} // namespace

FaultPoint& fault_point()
{
    static ProcessState<FaultPoint> state { ResetStage::records };
    return *state;
}

void reset_fault_point()
{
    fault_point() = FaultPoint {};
}

std::string configure_fault_point_from_environment()
{
    const char* text = std::getenv(FAIL_CALL_SETTING);
    if (text == nullptr)
        return {};
    const std::string_view value(text);
    const std::size_t first = value.find(':');
    // For write:3:ENOSPC the colons are at 5 and 7, which leaves "3" between them. A third colon
    // would stay in the error part and be refused there.
    const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
    FaultPoint chosen;
    bool known_kind = false;
    if (second != std::string_view::npos) {
        for (std::size_t kind = 0; kind < FILE_CALL_KINDS; ++kind) {
            if (FILE_CALL_NAMES[kind] == value.substr(0, first)) {
                chosen.fail_kind = static_cast<FileCall>(kind);
                known_kind = true;
            }
        }
    }
    const std::optional<int> error
        = second == std::string_view::npos ? std::nullopt : error_named(value.substr(second + 1));
    if (!known_kind || !whole_number(value.substr(first + 1, second - first - 1), chosen.fail_call) || !error)
        return std::string(FAIL_CALL_SETTING) + " must be KIND:N:ERROR (write:3:ENOSPC), not \"" + text
            + "\"";
    chosen.error = *error;
    // The whole state is replaced, so the counts start again from zero and an on_call set earlier
    // is dropped.
    fault_point() = chosen;
    return {};
}

bool call_fails(FileCall kind)
{
    FaultPoint& point = fault_point();
    // Counted before the tests, whatever kind is chosen. With fail_call 3, the third call fails
    // and the fourth, counted as 4, goes through.
    const int made = ++point.calls_made[static_cast<std::size_t>(kind)];
    if (!point.fail_kind || *point.fail_kind != kind || made != point.fail_call)
        return false;
    point.fired = true;
    errno = point.error;
    return true;
}

void call_made(FileCall kind, int fd)
{
    const FaultPoint& point = fault_point();
    if (!point.on_call)
        return;
    const int saved_errno = errno;
    point.on_call(kind, fd);
    errno = saved_errno;
}

} // namespace platform
