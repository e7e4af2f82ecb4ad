// The sysop's check: the session's own readers run over door.cfg and the drop file, and every
// other thing a session meets before its opening screen is looked at and never touched.
#include "core/check_program.h"

#include "core/check_text.h"
#include "core/door_sys_preload.h"
#include "core/early_end_reasons.h"
#include "core/game_config.h"
#include "core/monitor_program.h"
#include "core/node_lock.h"
#include "core/plain_console.h"
#include "door/door32_sys.h"
#include "door/door_info.h"
#include "door/drop_file_shape.h"
#include "door/drop_files.h"
#include "drivers/line_choice.h"
#include "drivers/line_device.h"
#include "drivers/monitor_publisher.h"
#include "drivers/port_option.h"
#include "platform/atomic_file.h"
#include "platform/change_journal.h"
#include "platform/directory_names.h"
#include "platform/file_descriptor.h"
#include "platform/file_facts.h"
#include "platform/file_open.h"
#include "platform/lock_holders.h"
#include "records/score_file.h"
#include "records/update_score_file.h"
#include "tournament/handed_results.h"
#include "tournament/pending_runs.h"
#include "tournament/tournament_files.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace {

// A drop file is read no further than the readers read one.
constexpr std::size_t MOST_DROP_FILE_BYTES = 65536;
// A journal holds whole files; one larger than this is no journal of this program's.
constexpr std::size_t MOST_JOURNAL_BYTES = 1 << 20;

class CheckReport {
public:
    // Names and paths may carry control bytes; none of them reaches the sysop's terminal.
    void fact(std::string_view name, std::string_view value)
    {
        PLAIN_CONSOLE_WRITE(terminal_safe(std::string(name) + ": " + std::string(value)) + "\n");
    }
    // A fact that keeps a session from starting; the first one is the verdict's reason.
    void blocking(std::string_view name, std::string_view value)
    {
        fact(name, value);
        if (first_problem_.empty())
            first_problem_ = std::string(name) + ": " + std::string(value);
    }
    int verdict()
    {
        if (first_problem_.empty()) {
            fact("verdict", "a session would start");
            return 0;
        }
        fact("verdict", "no session would start (" + first_problem_ + ")");
        return 1;
    }

private:
    // Empty means that nothing blocks so far. A blocking fact stores at least its ": " separator,
    // so it cannot leave this empty.
    std::string first_problem_;
};

// The spelling matters beyond printing: check_shape compares this name with the one for the shape
// found, so both must be written alike. DK_NONE has no case of its own and gets the default text.
std::string_view kind_name(door::DROP_KIND kind)
{
    switch (kind) {
    case door::DK_PCBOARD_SYS:
        return "PCBOARD.SYS";
    case door::DK_CALLINFO_BBS:
        return "CALLINFO.BBS";
    case door::DK_DORINFO_DEF:
        return "DORINFOn.DEF";
    case door::DK_DOOR_SYS:
        return "DOOR.SYS";
    case door::DK_GENERIC_SYS:
        return "GENERIC.SYS";
    case door::DK_DOOR32_SYS:
        return "DOOR32.SYS";
    default:
        return "no kind the door knows";
    }
}

// Each count but one takes the s, zero included: 0 bytes, 1 byte, 2 bytes. The noun must be one
// whose plural is a plain s, with the noun at the end.
std::string plural(std::uint64_t count, std::string_view one)
{
    return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

// The title and the BBS name end in the line feed their line had; it is not shown.
std::string shown_field(std::string_view field)
{
    if (!field.empty() && field.back() == '\n')
        field.remove_suffix(1);
    return "\"" + shown_from_file(field) + "\"";
}

void report_config_texts(CheckReport& report)
{
    report.fact("game title", shown_field(game_cfg.game_title.view()));
    report.fact("BBS name", shown_field(game_cfg.bbs_name.view()));
}

// A line 2 longer than its field names another file; one longer than a read moves every line
// after it, so the sysop is told what the door then takes from each.
void report_cut_line_reading(CheckReport& report, const GameConfigReading& reading)
{
    std::string read = "the door then reads line 2 as " + shown_field(game_cfg.drop_file_path.view());
    if (reading.drop_file_line_length > DOS_READ_LIMIT)
        read += "; a read takes " + std::to_string(DOS_READ_LIMIT)
            + " characters, so the rest of line 2 is read as line 3 and every line after it one line late: "
              "the BBS name as "
            + shown_field(game_cfg.bbs_name.view()) + " and line 6 as "
            + std::to_string(game_cfg.drop_file_type)
            + (game_cfg.drop_file_type == GAME_READS_DOOR_SYS
                    ? " (the door reads DOOR.SYS itself)"
                    : " (the drop file's kind taken from its name)");
    report.fact("door.cfg", read);
}

// door.cfg as READ_GAME_CFG reads it; false when no drop file can be looked for.
bool check_config(CheckReport& report, const char* path)
{
    const GameConfigReading reading = read_game_cfg_file(path);
    if (reading.status != TextFileStatus::OK) {
        report.blocking("door.cfg", config_problem(path, reading));
        return false;
    }
    const bool reads_door_sys = game_cfg.drop_file_type == GAME_READS_DOOR_SYS;
    report.fact("door.cfg",
        std::string(path) + ", read; line 6 is " + std::to_string(game_cfg.drop_file_type)
            + (reads_door_sys ? " (the door reads the drop file as DOOR.SYS itself)"
                              : " (the drop file's kind is taken from its name)"));
    report_config_texts(report);
    if (reading.drop_file_path_cut()) {
        report.blocking("door.cfg", drop_file_line_problem(path, reading));
        report_cut_line_reading(report, reading);
    }
    return true;
}

// The kind the file's text looks like, told only when it is not the kind expected.
void check_shape(CheckReport& report, const std::string& path, std::string_view expected)
{
    const auto bytes = platform::read_whole_file(path, MOST_DROP_FILE_BYTES);
    // Nothing is said of a file that cannot be read here, because the reader called after this
    // step gives its own result and that decides whether the session is blocked.
    if (!bytes)
        return;
    const door::DropFileShape shape = door::drop_file_shape(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // A shape that cannot be told is no evidence against the expected kind. A mismatch, such as
    // DOOR32.SYS text where DOOR.SYS is expected, adds a line to help explain a failed reading but
    // does not block by itself.
    if (shape == door::DropFileShape::UNKNOWN || door::drop_file_shape_name(shape) == expected)
        return;
    report.fact("drop file kind found", door::drop_file_shape_name(shape));
}

// A drop file that is not there may be there under another letter case (a BBS on Linux that
// writes door.sys where door.cfg says DOOR.SYS): the name on the disk is told.
void report_name_in_another_case(CheckReport& report, const std::string& path)
{
    if (platform::look_at_path(path.c_str()).kind != platform::PathKind::absent)
        return;
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto lower = [](std::string text) {
        for (char& character : text)
            if (character >= 'A' && character <= 'Z')
                character = static_cast<char>(character - 'A' + 'a');
        return text;
    };
    for (const std::string& found : platform::names_in_directory(directory)) {
        if (found == name || lower(found) != lower(name))
            continue;
        const std::string found_path = slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
        report.fact("drop file",
            found_path + " exists: line 2 says " + path
                + " (write line 2 as the name stands on the disk, or have the BBS write " + name + ")");
    }
}

// The drop file as the session reads it; false when it gave no caller.
bool check_drop_file(CheckReport& report)
{
    auto& info = door::door_info;
    const std::string path = game_cfg.drop_file_path.c_str();
    if (game_cfg.drop_file_type == GAME_READS_DOOR_SYS) {
        report.fact("drop file", path + ", read as DOOR.SYS (door.cfg line 6 is 2)");
        check_shape(report, path, "DOOR.SYS");
        const DoorSysPreload preload = read_door_sys_preload(path.c_str(), info);
        if (preload.outcome == DoorSysPreloadOutcome::READ) {
            info.preloaded = true;
            return true;
        }
        report.blocking("drop file", door_sys_problem(path, preload));
        report_name_in_another_case(report, path);
        return false;
    }
    const door::DROP_KIND kind = door::drop_kind_for_path(path);
    report.fact("drop file", path + ", read as " + std::string(kind_name(kind)) + " (by its name)");
    if (kind == door::DK_NONE) {
        report.blocking("drop file", drop_file_problem(path, 3, nullptr));
        return false;
    }
    if (kind != door::DK_PCBOARD_SYS)
        check_shape(report, path, kind_name(kind));
    const int code = door::READ_DROP_FILE(path);
    // PCBOARD.SYS stays open and locked for its write-back at close; a check writes nothing.
    platform::close_descriptor(info.drop_file);
    info.drop_file = -1;
    if (code != 0) {
        report.blocking("drop file", drop_file_problem(path, code, nullptr));
        report_name_in_another_case(report, path);
        return false;
    }
    return true;
}

void check_caller(CheckReport& report)
{
    const auto& info = door::door_info;
    report.fact("caller", "\"" + shown_from_file(info.caller_name.view()) + "\"");
    report.fact("node", shown_from_file(info.node_text.view()));
    report.fact("time left",
        plural(static_cast<std::uint64_t>(info.minutes_granted < 0 ? 0 : info.minutes_granted), "minute")
            + (info.minutes_granted < 0 ? " (" + std::to_string(info.minutes_granted) + " given)" : ""));
    report.fact("security",
        info.security_text.view().empty() ? std::to_string(info.security_level)
                                          : shown_from_file(info.security_text.view()));
    if (info.event_active)
        report.fact(
            "event", shown_from_file(info.event_time.view()) + " (the caller's time is cut before it)");
}

// Local or remote, and the line, as OPEN_DOOR and the serial driver decide them.
void check_line(CheckReport& report, const char* port_option)
{
    auto& info = door::door_info;
    const auto door32 = door::door32_line();
    const bool door32_socket = door32 && drivers::line_choice.source == drivers::LineSource::automatic
        && platform::is_open_socket(door32->handle);
    if (door32_socket && door32->comm_type == door::DOOR32_COMM_LOCAL)
        info.connect_speed = door32->baud_text.view();
    const bool local = info.connect_speed.view().find('L') != std::string_view::npos;
    if (local) {
        report.fact("session",
            "local (the drop file's speed is \"" + shown_from_file(info.connect_speed.view())
                + "\"): the sysop plays at this terminal");
        report.fact("line",
            "none: the session is at standard input and output, "
                + std::string(platform::descriptor_kind(platform::STANDARD_INPUT)) + " now");
        return;
    }
    report.fact("session",
        "remote (the drop file's speed is \"" + shown_from_file(info.connect_speed.view()) + "\")");
    const int option = drivers::CHECK_PORT_OPTION(port_option, nullptr);
    if (option != 0) {
        report.blocking("line", drop_file_problem(game_cfg.drop_file_path.c_str(), option, port_option));
        return;
    }
    const auto& choice = drivers::line_choice;
    std::string codecs;
    if (choice.telnet)
        codecs += ", speaking telnet (--telnet)";
    if (choice.utf8)
        codecs += ", in UTF-8 (--utf8)";
    if (choice.source == drivers::LineSource::connect_back) {
        report.fact("line",
            "a connection to " + choice.connect_host + ":" + std::to_string(choice.connect_number)
                + " (--connect; the check does not make it)" + codecs);
        return;
    }
    if (door32_socket) {
        report.fact("line",
            "the socket on descriptor " + std::to_string(door32->handle) + " (DOOR32.SYS line 2)" + codecs);
        return;
    }
    const drivers::LinePlan plan
        = drivers::choose_line(choice, drivers::port_option(), drivers::serial_device_search());
    if (!plan.problem.empty()) {
        report.blocking("line", plan.problem);
        return;
    }
    if (!plan.standard_streams) {
        const char* why = choice.source == drivers::LineSource::serial_device ? " (--serial-device)"
                                                                              : " (the port option's UART)";
        report.fact("line", "the serial device " + plan.device_path + why + codecs);
        return;
    }
    const char* why = choice.source == drivers::LineSource::standard_streams ? " (--stdio)"
        : door32 ? " (DOOR32.SYS names no open socket)"
                 : " (no line option)";
    report.fact("line",
        "standard input and output, " + std::string(platform::descriptor_kind(platform::STANDARD_INPUT))
            + " now" + why + codecs);
}

void check_directory(CheckReport& report)
{
    if (platform::working_directory_removed()) {
        report.blocking("data directory",
            "the working directory has been removed: no file can be made in it; start the door in its "
            "data directory as it stands now");
        return;
    }
    const std::string reason = platform::directory_unwritable_reason(".");
    const std::string where = platform::current_directory();
    if (reason.empty())
        report.fact("data directory", where + ", writable by this user");
    else
        report.blocking("data directory", where + " is not writable by this user: " + reason);
}

// With every node playing at once: the one-at-a-time session that keeps all-nodes sessions
// out, and this drop file's node and caller; the node's holder, 0 when none is alive.
long check_all_nodes_locks(CheckReport& report)
{
    const int node = node_number(door::door_info.node_text.view());
    const std::string caller(door::door_info.caller_name.view());
    const long one_at_a_time = one_at_a_time_holder();
    const long node_holder = node_slot_holder(node);
    const long caller_holder = caller.empty() ? 0 : caller_slot_holder(caller);
    if (one_at_a_time != 0)
        report.blocking("node lock",
            std::string(NODE_LOCK_FILE) + " is held for one caller at a time by PID "
                + std::to_string(one_at_a_time) + ": an all-nodes caller now is told the door is busy");
    else if (node_holder != 0)
        report.blocking("node lock",
            "node " + std::to_string(node) + " is played by PID " + std::to_string(node_holder) + " ("
                + NODE_SLOTS_FILE + "): a second caller on it is told the door is busy");
    else if (caller_holder != 0)
        report.blocking("node lock",
            "\"" + shown_from_file(caller) + "\" plays on another node, PID " + std::to_string(caller_holder)
                + ": the same caller again is told the door is busy");
    else
        report.fact("node lock",
            "node " + std::to_string(node) + " and its caller are free (--all-nodes: sessions on other nodes "
                + "share " + NODE_LOCK_FILE + ")");
    return node_holder;
}

// The node lock; the holder's process id, 0 when none is alive.
long check_node_lock(CheckReport& report, bool all_nodes)
{
    // The node lock is opened without following a link: a session meets one planted there as a
    // node lock it cannot create, and ends at once with error.fil.
    if (const platform::PathFacts facts = platform::look_at_path(NODE_LOCK_FILE);
        !facts.link_target.empty()) {
        report.blocking("node lock",
            std::string(NODE_LOCK_FILE) + " is a link to " + facts.link_target
                + ", which the door does not follow: a session cannot create its node lock; fix: rm "
                + NODE_LOCK_FILE);
        return 0; // no session can hold a lock through the link
    }
    if (all_nodes)
        return check_all_nodes_locks(report);
    const NodeLockStatus status = node_lock_status();
    switch (status.state) {
    case NodeLockState::FREE:
        report.fact("node lock", std::string(NODE_LOCK_FILE) + " absent: free");
        return 0;
    case NodeLockState::STALE:
        report.fact("node lock",
            std::string(NODE_LOCK_FILE)
                + " is stale (no live process holds it): the next "
                  "session takes it over");
        return 0;
    case NodeLockState::HELD:
        // A lock that only another user's process holds (opened before the file was owner-only)
        // is no session of the door: the next session replaces the file and plays.
        if (const platform::FileDescriptor fd(platform::open_for_reading_without_following(NODE_LOCK_FILE));
            fd.valid()) {
            if (const auto foreign = platform::lock_held_only_by_other_users(fd.get())) {
                report.fact("node lock",
                    std::string(NODE_LOCK_FILE) + " is held by process " + std::to_string(foreign->pid)
                        + " of user " + foreign->user + ", no session of the door: the next session "
                        + "replaces it and plays");
                return 0;
            }
        }
        report.blocking("node lock",
            std::string(NODE_LOCK_FILE) + " is held by PID " + std::to_string(status.holder_pid)
                + ": a session plays, and a caller now is told the door is busy");
        return status.holder_pid == 0 ? -1 : status.holder_pid;
    }
    return 0;
}

// The lock files: a user who can open one can hold its lock and stall every node, so each must be
// the door's user's alone. The door keeps working either way; the fix is named.
void check_lock_files(CheckReport& report)
{
    for (const char* name : { records::DATA_LOCK_FILE, NODE_SLOTS_FILE, NODE_LOCK_FILE }) {
        const platform::LockFileFacts facts = platform::look_at_lock_file(name);
        if (!facts.present)
            continue;
        // A link's own mode says nothing; the door opens no lock file through one.
        if (const std::string target = platform::look_at_path(name).link_target; !target.empty()) {
            report.fact("lock file " + std::string(name),
                "a link to " + target + ", which the door does not follow; fix: rm " + name);
            continue;
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", facts.mode);
        if (!facts.others_can_open)
            report.fact(
                "lock file " + std::string(name), "owner-only (" + facts.owner + ", mode " + mode + ")");
        else if (facts.owned_by_this_user)
            report.fact("lock file " + std::string(name),
                "others can open it (mode " + std::string(mode) + ") and so stall every node; "
                    + "the next session makes it owner-only, or now: chmod 600 " + name);
        else
            report.fact("lock file " + std::string(name),
                "belongs to " + facts.owner + " and others can open it (mode " + mode
                    + "), which stalls every node; fix: chown " + platform::this_user_name() + " " + name
                    + " && chmod 600 " + name);
        // A user who opened the file before it was owner-only may hold a lock on it still.
        const platform::FileDescriptor fd(platform::open_for_reading_without_following(name));
        if (const auto foreign
            = fd.valid() ? platform::lock_held_only_by_other_users(fd.get()) : std::nullopt)
            report.fact("lock file " + std::string(name),
                "held by process " + std::to_string(foreign->pid) + " of user " + foreign->user
                    + ", not the door's; the next session replaces it with a file of the door's user alone");
    }
}

// Decodes a journal to describe it and applies nothing. The finisher is the run named in the
// message as the one that will deal with it. A pending or damaged journal does not block the
// verdict.
void check_journal(CheckReport& report, const char* name, std::string_view finisher)
{
    if (platform::look_at_path(name).kind == platform::PathKind::absent) {
        report.fact("journal " + std::string(name), "none pending");
        return;
    }
    const auto bytes = platform::read_whole_file(name, MOST_JOURNAL_BYTES);
    std::vector<platform::FileChange> changes;
    if (!bytes || !platform::decode_changes(*bytes, changes)) {
        report.fact("journal " + std::string(name),
            "pending but damaged: " + std::string(finisher) + " removes it and makes none of its changes");
        return;
    }
    std::string files;
    for (const platform::FileChange& change : changes) {
        if (files.find(change.file) == std::string::npos)
            files += (files.empty() ? "" : ", ") + change.file;
    }
    // The number is of changes, not of files: two changes to the same file print as "2 changes to"
    // that one name.
    report.fact("journal " + std::string(name),
        "pending, " + plural(changes.size(), "change") + " to " + files + ": " + std::string(finisher)
            + " makes them first");
}

// The results that sessions handed in and no holder of the lock has made yet (a session killed,
// or refused the lock, after its result was on the disk).
void check_handed_results(CheckReport& report)
{
    const std::vector<std::string> waiting = tournament::waiting_result_files();
    if (waiting.empty()) {
        report.fact("handed results", "none pending");
        return;
    }
    std::string names;
    for (const std::string& name : waiting)
        names += (names.empty() ? "" : ", ") + name;
    report.fact("handed results",
        "pending, " + plural(waiting.size(), "session") + " (" + names
            + "): the next session's start or save, or the next daily run, makes them first");
}

// The holder must come from check_node_lock run with the same all_nodes, since it alone separates
// a playing session's socket from one left behind. A local session needs no socket, and no state
// found here blocks.
void check_monitor_socket(CheckReport& report, long lock_holder, bool all_nodes)
{
    const std::string name = monitor_socket_name(all_nodes, node_number(door::door_info.node_text.view()));
    const platform::PathFacts facts = platform::look_at_path(name.c_str());
    if (facts.kind == platform::PathKind::absent)
        report.fact("monitor socket", name + " absent (a remote session makes it)");
    else if (facts.kind != platform::PathKind::socket)
        report.fact("monitor socket", name + " is not a socket: a remote session cannot be watched");
    else if (lock_holder != 0)
        report.fact("monitor socket", name + " is the playing session's");
    else
        report.fact("monitor socket",
            name
                + " was left by a door that was killed: the next remote session "
                  "replaces it");
}

// A file of whole records: its state as its readers take it.
void check_record_file(CheckReport& report, const char* name, std::size_t record_size, bool single_record)
{
    const platform::PathFacts facts = platform::look_at_path(name);
    if (facts.kind == platform::PathKind::absent) {
        report.fact(name, "absent");
        return;
    }
    // The readers follow a link; the writers change no data file through one.
    if (!facts.link_target.empty()) {
        const bool target_there = platform::look_at_path(name).unreadable_reason.empty()
            && platform::unreadable_file_reason(name).empty();
        report.fact(name,
            "a link to " + facts.link_target
                + (target_there ? ": read through it" : ", which does not exist: read as absent")
                + ", but the door changes no data file through a link: put the file itself in its place");
        return;
    }
    if (facts.kind != platform::PathKind::regular_file) {
        report.fact(name, "damaged: not a regular file");
        return;
    }
    if (!facts.unreadable_reason.empty()) {
        report.fact(name, "damaged: cannot be read: " + facts.unreadable_reason);
        return;
    }
    const std::uint64_t whole = facts.size / record_size;
    const std::uint64_t left_over = facts.size % record_size;
    if (single_record) {
        if (whole == 0)
            report.fact(name,
                "damaged: " + plural(facts.size, "byte") + ", its record is " + std::to_string(record_size));
        else if (facts.size > record_size)
            report.fact(name,
                "valid with 1 record, and " + plural(facts.size - record_size, "byte")
                    + " after it that are not read");
        else
            report.fact(name, "valid with 1 record");
        return;
    }
    if (left_over != 0)
        report.fact(name,
            "damaged: " + plural(whole, "whole record") + " of " + std::to_string(record_size) + " bytes and "
                + plural(left_over, "byte") + " of a partial one, which is not read");
    else
        report.fact(name, "valid with " + plural(whole, "record"));
}

// The flag is true for the two files that hold one record and false for the two that are lists. A
// damaged or absent file is reported without changing the verdict.
void check_data_files(CheckReport& report)
{
    check_record_file(report, records::SCORE_FILE, records::SCORE_RECORDS_SIZE, true);
    check_record_file(report, tournament::TOURNAMENT_INFO_FILE, tournament::TOURNAMENT_INFO_SIZE, true);
    check_record_file(report, tournament::PLAYERS_FILE, tournament::TOURNAMENT_PLAYER_SIZE, false);
    check_record_file(report, tournament::HISTORY_FILE, tournament::TOURNAMENT_WINNER_SIZE, false);
}

void check_log(CheckReport& report, const std::string& log_path)
{
    if (log_path.empty()) {
        report.fact("session log", "none (--log not given): the reason a run ends early goes to syslog");
        return;
    }
    // The log is appended to without following a link: each line then goes to syslog.
    if (const std::string target = platform::look_at_path(log_path.c_str()).link_target; !target.empty()) {
        report.fact("session log",
            log_path + " is a link to " + target
                + ", which the door does not follow: each line goes to syslog with log-error=; put the "
                  "file itself in its place");
        return;
    }
    const std::string reason = platform::file_unwritable_reason(log_path.c_str());
    if (reason.empty())
        report.fact("session log", log_path + ", writable by this user");
    else
        report.fact("session log",
            log_path + " cannot be written by this user (" + reason
                + "): a session plays all the same, unlogged");
}

} // namespace

int RUN_CHECK(const char* config_path, const char* port_option, const std::string& log_path, bool all_nodes)
{
    CheckReport report;
    if (config_path == nullptr) {
        report.blocking("door.cfg", "none named: vpoker CHECK DOOR.CFG [PORT:base:irq] [OPTION...]");
        return report.verdict();
    }
    if (check_config(report, config_path) && check_drop_file(report)) {
        check_caller(report);
        check_line(report, port_option);
    }
    check_directory(report);
    check_log(report, log_path);
    const long lock_holder = check_node_lock(report, all_nodes);
    check_lock_files(report);
    check_journal(report, records::SESSION_END_JOURNAL, "the next session");
    check_journal(report, tournament::DAILY_RUN_JOURNAL, "the next daily run");
    check_handed_results(report);
    check_monitor_socket(report, lock_holder, all_nodes);
    check_data_files(report);
    return report.verdict();
}

} // namespace core
