// The built door and its two tournament tools run against one scratch data directory the way
// a BBS, its callers and its sysop run them, and the files they leave read back with the
// door's own record codecs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "records/score_file.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "tournament/tournament_files.h"

namespace tournament_test {

using test_support::WAIT_MS;

// What the door shows and asks, as the scripted callers and sysop look for them.
inline constexpr std::string_view JOIN_QUESTION = "Do you wish to join the tournament? <Y/n> ";
inline constexpr std::string_view STATUS_KEY_PROMPT = "< PRESS ANY KEY TO CONTINUE >";
inline constexpr std::string_view RECORDS_KEY_PROMPT = "<  PRESS ANY KEY TO CONTINUE  >";
inline constexpr std::string_view HISTORY_QUESTION = "DO YOU WISH TO VIEW TOURNAMENT HISTORY? <Y/n> ";
inline constexpr std::string_view ALREADY_PLAYED_NOTICE
    = "TOURNAMENT RECORDS INDICATE YOU HAVE ALREADY PLAYED VORLANE POKER TODAY!";
inline constexpr std::string_view MACHINE_MENU_END = "}uit";
inline constexpr std::string_view OUTRO_TEXT = "Thanks for playing";

inline constexpr std::string_view ERASE_QUESTION = "DO YOU WISH TO ERASE IT? <Y/n> ";
inline constexpr std::string_view DURATION_PROMPT = "ENTER NEW TOURNAMENT DURATION (1-31 days): ";
inline constexpr std::string_view RESTART_QUESTION = "AFTER THE PREVIOUS ONE IS COMPLETED? <Y/n> ";
inline constexpr std::string_view SETUP_COMPLETE = "Vorlane Poker Tournament Configuration is now complete!";

// The tests' calendar: day 0 is Monday, March 7, 1994, and each later day one more.
inline std::string clock_start(int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "1994-03-%02dT12:00:00", 7 + day);
    return text;
}
inline std::string date_text(int day)
{
    return "March " + std::to_string(7 + day) + ", 1994";
}

inline std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ---- Records as text, so that a mismatch shows which field differs ----

inline std::string describe(const tournament::TOURNAMENT_INFO& info)
{
    return "{start '" + info.start_date + "', duration " + std::to_string(info.duration_days)
        + ", auto_restart " + std::to_string(info.auto_restart) + ", days_elapsed "
        + std::to_string(info.days_elapsed) + "}";
}
inline std::string describe(const tournament::TOURNAMENT_PLAYER& player)
{
    return "{'" + player.name + "' $" + std::to_string(player.bankroll) + ", played_today "
        + std::to_string(player.played_today) + "}";
}
inline std::string describe(const tournament::TOURNAMENT_WINNER& winner)
{
    return "{'" + winner.start_date + "' to '" + winner.stop_date + "', '" + winner.winner_name + "' $"
        + std::to_string(winner.bankroll) + "}";
}
inline std::string describe(const records::SCORE_RECORDS& scores)
{
    return "{royal '" + scores.royal_flush_name + "' '" + scores.royal_flush_date + "', straight '"
        + scores.straight_flush_name + "' '" + scores.straight_flush_date + "', four '"
        + scores.four_of_a_kind_name + "' '" + scores.four_of_a_kind_date + "', highest '"
        + scores.highest_bankroll_name + "' '" + scores.highest_bankroll_text + "'}";
}
template<typename Record> std::string describe(const std::vector<Record>& records)
{
    std::string text;
    for (const Record& record : records)
        text += describe(record) + "\n";
    return text;
}

// The records as a file of them reads through describe_file.
template<typename... Records> std::string records_text(const Records&... records)
{
    return ((describe(records) + "\n") + ... + std::string());
}

inline constexpr std::string_view NO_FILE = "(no file)\n";

// A file's bytes as the records that a codec decodes from its whole chunks, one per line. A
// record whose bytes are not what the codec would write for it (text not zero-filled, say)
// and bytes left after the last whole record are marked, so a writer's slip shows as well.
template<typename Record, std::size_t Size> std::string describe_file(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return std::string(NO_FILE);
    std::string text;
    std::size_t offset = 0;
    for (; offset + Size <= bytes->size(); offset += Size) {
        std::array<std::uint8_t, Size> chunk {};
        for (std::size_t i = 0; i < Size; ++i)
            chunk[i] = static_cast<std::uint8_t>((*bytes)[offset + i]);
        Record record = Record::decode(chunk);
        text += describe(record);
        if (record.encode() != chunk)
            text += " [not as the codec writes it]";
        text += "\n";
    }
    if (offset != bytes->size())
        text += "+ " + std::to_string(bytes->size() - offset) + " stray bytes\n";
    return text;
}

// The caller's screen as it stood when the first screen (from a clear screen on) that holds
// the text was complete: its 25 rows, joined by line feeds. Empty when no screen holds it.
inline std::string screen_showing(std::string_view received, std::string_view text)
{
    constexpr std::string_view CLEAR = "\x1b[2J";
    for (std::size_t start = received.find(CLEAR); start != std::string_view::npos;) {
        std::size_t next = received.find(CLEAR, start + CLEAR.size());
        std::string_view screen
            = received.substr(start, next == std::string_view::npos ? next : next - start);
        if (screen.find(text) != std::string_view::npos) {
            test_support::CallerTerminal terminal;
            terminal.feed(screen);
            return terminal.screen_text();
        }
        start = next;
    }
    return {};
}

// One caller's session, quitting at the machine's menu at once (a final bankroll of 50).
struct Visit {
    enum class Join { not_asked, yes, no };

    std::string caller;
    int day = 0;
    Join join = Join::not_asked;
    // Whether a tournament runs: the status screens come at start and at end.
    bool tournament_running = true;
    bool view_history = false;
};

// A door's data directory with its configuration file, played in by scripted callers and
// looked after by a scripted sysop and scheduler.
class BinaryDoor {
public:
    BinaryDoor()
    {
        directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
        test_support::copy_into(directory, test_support::example_path("remote/DOOR.SYS"), "DOOR.SYS");
        door_sys_template_ = directory.read_file("DOOR.SYS").value_or("");
    }

    // The program with these arguments on this day of the calendar. Its clock moves only while
    // the test waits for it, a quarter of a second a step, so its pauses pass in steps it
    // answers however loaded the machine.
    test_support::DoorRun run(std::vector<std::string> arguments, test_support::LineKind line, int day) const
    {
        test_support::DoorRun run;
        run.arguments = std::move(arguments);
        run.environment = { { "VPOKER_CLOCK_START", clock_start(day) } };
        run.stepped_clock = true;
        run.step_while_waiting_ms = 250;
        run.working_directory = directory.path();
        run.line = line;
        return run;
    }

    // The BBS writes the caller's name into line 10 of DOOR.SYS.
    void write_door_sys(const std::string& caller) const
    {
        std::string text = door_sys_template_;
        std::size_t start = 0;
        for (int line = 1; line < 10; ++line)
            start = text.find("\r\n", start) + 2;
        text.replace(start, text.find("\r\n", start) - start, caller);
        directory.write_file("DOOR.SYS", text);
    }

    // A session started for the caller, not yet played.
    std::unique_ptr<test_support::DoorProcess> start_session(const std::string& caller, int day) const
    {
        write_door_sys(caller);
        return std::make_unique<test_support::DoorProcess>(
            run({ "door.cfg" }, test_support::LineKind::socket_pair, day));
    }

    // Answers the join question and dismisses the status screen, as the visit expects them.
    static void enter(test_support::DoorProcess& door, const Visit& visit)
    {
        if (visit.join != Visit::Join::not_asked) {
            ASSERT_TRUE(door.read_until(JOIN_QUESTION, WAIT_MS));
            door.send(visit.join == Visit::Join::yes ? "y" : "n");
        }
        if (visit.tournament_running) {
            ASSERT_TRUE(door.read_until(STATUS_KEY_PROMPT, WAIT_MS));
            door.send(" ");
        }
        ASSERT_TRUE(door.read_until(MACHINE_MENU_END, WAIT_MS));
    }

    // One whole session: in, quit at once, records screen, tournament status, outro, exit 0.
    // What the caller received is kept in last_received.
    void play(const Visit& visit)
    {
        SCOPED_TRACE("session of " + visit.caller + " on " + date_text(visit.day));
        last_received.clear();
        auto door = start_session(visit.caller, visit.day);
        ASSERT_TRUE(door->started()) << door->start_error();
        enter(*door, visit);
        door->send("q");
        ASSERT_TRUE(door->read_until(RECORDS_KEY_PROMPT, WAIT_MS));
        door->send(" ");
        if (visit.tournament_running) {
            ASSERT_TRUE(door->read_until(HISTORY_QUESTION, WAIT_MS));
            door->send(visit.view_history ? "y" : "n");
            if (visit.view_history) {
                ASSERT_TRUE(door->read_until(STATUS_KEY_PROMPT, WAIT_MS));
                door->send(" ");
            }
        }
        ASSERT_TRUE(door->read_until(OUTRO_TEXT, WAIT_MS));
        EXPECT_EQ(door->wait_exit(WAIT_MS), test_support::ExitStatus::with_code(0));
        last_received = door->received();
        if (visit.join == Visit::Join::not_asked) {
            EXPECT_EQ(last_received.find(JOIN_QUESTION), std::string::npos) << "the caller was asked to join";
        }
        if (!visit.tournament_running) {
            EXPECT_EQ(last_received.find(STATUS_KEY_PROMPT), std::string::npos)
                << "a status screen was shown";
            EXPECT_EQ(last_received.find(HISTORY_QUESTION), std::string::npos);
        }
        EXPECT_FALSE(directory.exists("doorbusy.fil"));
    }

    // The scheduler's daily run: no line, nothing shown, exit code 0.
    void run_event(int day) const
    {
        SCOPED_TRACE("daily event on " + date_text(day));
        test_support::DoorProcess event(run({ "TOURNAMENT_EVENT" }, test_support::LineKind::no_line, day));
        EXPECT_EQ(event.wait_exit(WAIT_MS), test_support::ExitStatus::with_code(0));
        EXPECT_EQ(event.received(), "");
    }

    // The setup tool on a pty, as the sysop runs it at the BBS machine.
    std::unique_ptr<test_support::DoorProcess> start_setup(int day) const
    {
        return std::make_unique<test_support::DoorProcess>(
            run({ "TOURNAMENT_SETUP" }, test_support::LineKind::pty, day));
    }

    // The sysop starts a tournament with no other running: the duration keys, then the
    // answer to the restart question.
    void set_up_tournament(int day, std::string_view duration_keys, std::string_view restart_key) const
    {
        SCOPED_TRACE("setup on " + date_text(day));
        auto setup = start_setup(day);
        ASSERT_TRUE(setup->read_until(DURATION_PROMPT, WAIT_MS));
        setup->send(duration_keys);
        ASSERT_TRUE(setup->read_until(RESTART_QUESTION, WAIT_MS));
        setup->send(restart_key);
        ASSERT_TRUE(setup->read_until(SETUP_COMPLETE, WAIT_MS));
        EXPECT_EQ(setup->wait_exit(WAIT_MS), test_support::ExitStatus::with_code(0));
    }

    // ---- The files, decoded ----

    std::string info_text() const
    {
        return describe_file<tournament::TOURNAMENT_INFO, tournament::TOURNAMENT_INFO_SIZE>(
            directory.read_file(tournament::TOURNAMENT_INFO_FILE));
    }
    std::string players_text() const
    {
        return describe_file<tournament::TOURNAMENT_PLAYER, tournament::TOURNAMENT_PLAYER_SIZE>(
            directory.read_file(tournament::PLAYERS_FILE));
    }
    std::string history_text() const
    {
        return describe_file<tournament::TOURNAMENT_WINNER, tournament::TOURNAMENT_WINNER_SIZE>(
            directory.read_file(tournament::HISTORY_FILE));
    }
    std::string scores_text() const
    {
        return describe_file<records::SCORE_RECORDS, records::SCORE_RECORDS_SIZE>(
            directory.read_file(records::SCORE_FILE));
    }

    // ---- Expected records ----

    static tournament::TOURNAMENT_INFO info(
        const std::string& start_date, int duration_days, int auto_restart, int days_elapsed)
    {
        tournament::TOURNAMENT_INFO record;
        record.start_date = start_date;
        record.duration_days = static_cast<std::int16_t>(duration_days);
        record.auto_restart = static_cast<std::int16_t>(auto_restart);
        record.days_elapsed = static_cast<std::int16_t>(days_elapsed);
        return record;
    }
    static tournament::TOURNAMENT_PLAYER player(
        const std::string& name, std::int32_t bankroll, int played_today)
    {
        tournament::TOURNAMENT_PLAYER record;
        record.name = name;
        record.bankroll = bankroll;
        record.played_today = static_cast<std::int16_t>(played_today);
        return record;
    }
    static tournament::TOURNAMENT_WINNER winner(const std::string& start_date, const std::string& stop_date,
        const std::string& name, std::int32_t bankroll)
    {
        tournament::TOURNAMENT_WINNER record;
        record.start_date = start_date;
        record.stop_date = stop_date;
        record.winner_name = name;
        record.bankroll = bankroll;
        return record;
    }
    // score.fil with no hand paid yet and the highest bankroll as given.
    static records::SCORE_RECORDS scores(const std::string& highest_name, const std::string& highest_text)
    {
        records::SCORE_RECORDS record;
        record.highest_bankroll_name = highest_name;
        record.highest_bankroll_text = highest_text;
        return record;
    }

    template<typename Record> static std::string as_bytes(const std::vector<Record>& records)
    {
        std::string bytes;
        for (const Record& record : records) {
            auto encoded = record.encode();
            bytes.append(encoded.begin(), encoded.end());
        }
        return bytes;
    }

    test_support::ScratchDirectory directory;
    std::string last_received;

private:
    std::string door_sys_template_;
};

} // namespace tournament_test
