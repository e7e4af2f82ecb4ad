// The session log's lines: "YYYY-MM-DD HH:MM:SS" and then key=value fields, one line each.
#include "core/session_log.h"

#include "door/door_info.h"
#include "machine/cards.h"
#include "machine/play_machine.h"
#include "platform/append_line.h"
#include "platform/clock.h"
#include "platform/system_log.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_files.h"

#include <cstdio>
#include <string_view>

namespace core {

namespace {

std::string time_text()
{
    const std::tm now = platform::clock().local_time();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
        now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

// A name from the drop file, quoted; quotes, backslashes and control bytes are left out so that
// a line stays one line with fields a reader can split.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= ' ' && byte != 127 && character != '"' && character != '\\')
            out.push_back(character);
    }
    while (out.size() > 1 && out.back() == ' ')
        out.pop_back();
    return out + "\"";
}

std::string_view how_it_ended(int exit_code)
{
    const auto& info = door::door_info;
    if (session_log.error_file != 0 || !session_log.reason.empty())
        return "file-error";
    if (session_log.ended_busy)
        return "busy";
    // Only a caller who quit and was shown the outro ends with 0: a line that went down after
    // it (the outro's last clear not taken) ended nothing.
    if (exit_code == 0)
        return "quit";
    if (info.carrier_lost || info.exit_reason == door::EXIT_CARRIER_LOST)
        return "hang-up";
    switch (info.exit_reason) {
    case door::EXIT_KEYBOARD_TIMEOUT:
        return "keyboard-timeout";
    case door::EXIT_TIME_EXPIRED:
        return "time-expired";
    case door::EXIT_SYSOP:
        return "sysop";
    default:
        break;
    }
    return "ended";
}

std::string_view tournament_result()
{
    using namespace tournament;
    switch (tournament_status) {
    case TS_NONE:
        return "none";
    case TS_NOT_JOINED:
        return "not-joined";
    case TS_PLAYED_TODAY:
        return "played-today";
    case TS_PLAYER:
    case TS_JOINED_NOW:
        if (session_log.tournament_left_out)
            return "not-counted";
        switch (session_log.save) {
        case SessionLog::Save::made:
            return "counted";
        case SessionLog::Save::pending:
            return "pending";
        case SessionLog::Save::not_tried:
        case SessionLog::Save::failed:
            break;
        }
        return "not-counted";
    }
    return "none";
}

void write_line(const std::string& fields)
{
    if (session_log.path.empty())
        return;
    // A log that cannot be written never holds the caller up; the sysop gets the line in syslog
    // with the reason the file could not take it.
    const platform::FileProblem problem
        = platform::append_line(session_log.path, time_text() + " " + fields + "\n");
    if (problem.any())
        platform::write_system_log(fields + " log-error=" + quoted(problem.text()));
}

} // namespace

std::string session_end_fields(int exit_code)
{
    const auto& info = door::door_info;
    std::string node(info.node_text.view());
    while (!node.empty() && node.back() == ' ')
        node.pop_back();
    while (!node.empty() && node.front() == ' ')
        node.erase(0, 1);
    std::string fields = "session node=" + (node.empty() ? std::string("-") : node);
    fields += " caller=" + quoted(info.caller_name.view());
    fields += " end=" + std::string(how_it_ended(exit_code));
    fields += " exit=" + std::to_string(exit_code);
    fields += " hands=" + std::to_string(machine::play_state().hands_dealt);
    fields += " bankroll=" + std::to_string(machine::session_bankroll);
    fields += " tournament=" + std::string(tournament_result());
    if (session_log.save == SessionLog::Save::pending)
        fields += " records=pending";
    // A tournmnt.fil that could not be looked at when the session began left the session out of
    // any tournament: the log says why.
    std::string save_problems = tournament::tournament_unreadable_at_start.text();
    if (!session_log.save_problem.empty())
        save_problems += (save_problems.empty() ? "" : "; ") + session_log.save_problem;
    if (!save_problems.empty())
        fields += " save-error=" + quoted(save_problems);
    if (!session_log.lock_wait.empty())
        fields += " lock=" + quoted(session_log.lock_wait);
    if (!session_log.monitor_problem.empty())
        fields += " monitor-error=" + quoted(session_log.monitor_problem);
    if (!session_log.reason.empty())
        fields += " reason=" + quoted(session_log.reason);
    return fields;
}

void note_end_reason(const std::string& reason)
{
    if (session_log.reason.empty())
        session_log.reason = reason;
    else
        session_log.reason += "; " + reason;
}

void note_lock_replaced(const std::string& note)
{
    if (session_log.lock_wait.empty())
        session_log.lock_wait = note;
    else
        session_log.lock_wait += "; " + note;
}

void LOG_SESSION_END(int exit_code)
{
    const std::string fields = session_end_fields(exit_code);
    write_line(fields);
    // The sysop hears why a door ended even without a log file of their own.
    if (session_log.path.empty() && !session_log.reason.empty())
        platform::write_system_log(fields);
}

std::string daily_run_fields(const tournament::DailyRunReport& report)
{
    using Outcome = tournament::DailyRunReport::Outcome;
    const auto& info = report.info;
    std::string fields = "daily run: ";
    if (report.finished_stopped_run) {
        fields += "finished the stopped run";
        if (!report.stopped_run_day.empty())
            fields += " of " + report.stopped_run_day;
        fields += report.outcome == Outcome::finished_only ? ", which was today's: " : ", then ";
    }
    switch (report.outcome) {
    case Outcome::no_tournament:
        fields += "no tournament";
        break;
    case Outcome::unreadable:
        fields += "tournmnt.fil holds no whole record, nothing changed";
        break;
    case Outcome::finished_only:
        if (info.duration_days == 0)
            fields += "no tournament now";
        else if (info.days_elapsed == 0)
            fields += "tournament begun, " + std::to_string(info.duration_days) + " days";
        else
            fields
                += "day " + std::to_string(info.days_elapsed) + " of " + std::to_string(info.duration_days);
        break;
    case Outcome::day_counted:
        fields += "day " + std::to_string(info.days_elapsed) + " of " + std::to_string(info.duration_days);
        break;
    case Outcome::ended:
        fields += "tournament ended";
        break;
    case Outcome::begun_again:
        fields += "tournament ended and begun again, " + std::to_string(info.duration_days) + " days";
        break;
    case Outcome::not_made:
        fields += "nothing changed, " + report.problem.text();
        break;
    case Outcome::pending:
        fields += "not finished, left for the next run in tournmnt.jnl, " + report.problem.text();
        break;
    }
    return fields;
}

void LOG_DAILY_RUN(const tournament::DailyRunReport& report)
{
    write_line(daily_run_fields(report));
}

} // namespace core
