// The reasons' texts.
#include "core/early_end_reasons.h"

#include "door/drop_file_shape.h"
#include "drivers/port_option.h"
#include "platform/file_facts.h"

namespace core {

namespace {

// Puts a failed start into words, from the readers' results or from the numeric codes of the
// door's opening. The functions return text and neither print nor log it, so the caller decides
// where it goes. Drop-file codes and port option codes share one switch in drop_file_problem, so
// their values must stay distinct.
constexpr int DROP_FILE_UNOPENED = 1;
constexpr int DROP_FILE_UNREADABLE = 2;
constexpr int DROP_FILE_UNKNOWN_KIND = 3;
constexpr int OUT_OF_MEMORY = 9;

std::string why_unreadable(const std::string& path, std::string_view otherwise)
{
    const std::string reason = platform::unreadable_file_reason(path.c_str());
    return reason.empty() ? std::string(otherwise) : reason;
}

} // namespace

std::string config_problem(const char* path, const GameConfigReading& reading)
{
    return std::string(path) + ": " + reading.problem;
}

std::string drop_file_line_problem(const char* path, const GameConfigReading& reading)
{
    return std::string(path) + " line 2 is " + std::to_string(reading.drop_file_line_length)
        + " characters, at most " + std::to_string(decltype(GAME_CFG::drop_file_path)::capacity())
        + " are read: give the drop file a path relative to the data directory or a shorter link, or start "
          "the door with run-vpoker.sh";
}

std::string door_sys_problem(const std::string& path, const DoorSysPreload& preload)
{
    switch (preload.outcome) {
    case DoorSysPreloadOutcome::READ:
        return {};
    case DoorSysPreloadOutcome::MISSING:
    case DoorSysPreloadOutcome::UNREADABLE:
        return path + ": " + preload.problem;
    case DoorSysPreloadOutcome::OTHER_KIND:
        // Relies on the shape that read_door_sys_preload stores before it returns OTHER_KIND.
        return path + " has the shape of a " + std::string(door::drop_file_shape_name(preload.shape))
            + ", not a DOOR.SYS: name that kind on door.cfg line 2 and set line 6 to 0, or have the BBS "
              "write "
              "a DOOR.SYS";
    case DoorSysPreloadOutcome::NO_CALLER:
        return path + " names no caller or gives no time left";
    }
    // Reached only by a value outside the enumeration, as each named outcome returns above.
    return {};
}

std::string drop_file_problem(const std::string& path, int code, const char* port_option)
{
    // A std::string must not be built from a null pointer, so a run without a port option uses
    // empty text.
    const std::string option = port_option != nullptr ? port_option : "";
    switch (code) {
    case DROP_FILE_UNOPENED:
        return path + ": " + why_unreadable(path, "cannot be opened");
    case DROP_FILE_UNREADABLE:
        // This code can also come with a file that reads well, and then the fallback words, which
        // mention the caller, are the ones shown.
        return path + ": " + why_unreadable(path, "cannot be read, or names no caller");
    case DROP_FILE_UNKNOWN_KIND:
        return path
            + " names no kind of drop file (PCBOARD.SYS, CALLINFO.BBS, DORINFOn.DEF, DOOR.SYS, GENERIC.SYS "
              "or "
              "DOOR32.SYS)";
    case drivers::PORT_OPTION_MALFORMED:
        return "the port option " + option + " is malformed";
    case drivers::PORT_OPTION_NO_FOSSIL:
        return "the port option " + option + " asks for a FOSSIL driver, which does not exist here";
    case OUT_OF_MEMORY:
        return path + ": out of memory";
    default:
        // A code without a case keeps its number in the message, so it can still be traced.
        return path + ": cannot be read (code " + std::to_string(code) + ")";
    }
}

} // namespace core
