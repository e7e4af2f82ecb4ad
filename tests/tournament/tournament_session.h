// The door side of the tournament entry and screen tests: a scratch working directory with the
// clock fixed (from the tournament fixture), one remote caller with an ANSI colour terminal
// whose time does not run out, keys queued from that caller, and everything the door sends
// collected and split into the screens the caller saw.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "door/door_info.h"
#include "door/text_output.h"
#include "drivers/serial_driver.h"
#include "machine/play_machine.h"
#include "platform/event_loop.h"
#include "support/caller_terminal.h"
#include "support/door_state.h"
#include "tournament/tournament_entry.h"
#include "tournament/tournament_fixture.h"

namespace tournament_test {

inline constexpr const char* CALLER = "Jane Caller";
inline constexpr std::string_view CLEAR = "\x1b[2J";

// The screens in the bytes a run sent, each from its clear screen on. Bytes before the first
// clear are dropped.
inline std::vector<std::string> screens_in(std::string_view bytes)
{
    std::vector<std::string> screens;
    std::size_t start = bytes.find(CLEAR);
    while (start != std::string_view::npos) {
        std::size_t next = bytes.find(CLEAR, start + CLEAR.size());
        screens.emplace_back(bytes.substr(start, next == std::string_view::npos ? next : next - start));
        start = next;
    }
    return screens;
}

// A row of the caller's screen as the CP437 bytes that cp437_row gives, with texts at columns.
inline std::string row_with(std::initializer_list<std::pair<int, std::string_view>> texts)
{
    std::string row(80, ' ');
    for (const auto& [column, text] : texts)
        row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

// A row with the text centred: from column (81 - length) / 2.
inline std::string centred_row(std::string_view text)
{
    return row_with({ { (81 - static_cast<int>(text.size())) / 2, text } });
}

// A rule of "─" as CP437 bytes.
inline std::string rule(int length)
{
    return std::string(static_cast<std::size_t>(length), '\xC4');
}

inline const std::string BLANK_ROW(80, ' ');

class TournamentSession : public TournamentDirectoryTest {
protected:
    void SetUp() override
    {
        TournamentDirectoryTest::SetUp();
        test_support::reset_door_state();
        door::door_info.colour = 1;
        door::door_info.screen_display = true;
        door::door_info.caller_name = CALLER;
        door::door_info.minutes_granted = 60;
        door::door_info.open_time = "12:00:00";
        door::SET_ANSI(1);
        machine::session_bankroll = machine::STARTING_BANKROLL;
        tournament::tournament_status = tournament::TS_NONE;
    }
    void TearDown() override
    {
        tournament::tournament_status = tournament::TS_NONE;
        machine::session_bankroll = machine::STARTING_BANKROLL;
        test_support::reset_door_state();
        TournamentDirectoryTest::TearDown();
    }

    // Keys from the caller, queued before the operation that reads them.
    static void press(std::string_view keys) { test_support::caller_types(keys); }
    // Keys the door has not read.
    static std::uint16_t keys_left() { return drivers::SERIAL_BYTES_WAITING(); }

    // Everything the operation sent.
    static std::string sent_during(const std::function<void()>& operation)
    {
        return test_support::sent_to_caller_during(operation);
    }

    // The screens the operation drew, each on a terminal of its own.
    static std::vector<std::string> screens_during(const std::function<void()>& operation)
    {
        return screens_in(sent_during(operation));
    }

    // A tournament started on March 1, 1994, running for a week.
    void start_tournament() const
    {
        write(tournament::TOURNAMENT_INFO_FILE, info_bytes("March 1, 1994", 7, 0, 6));
    }

    // Ends the process the way the session-end exit does, and checks that it did.
    static void expect_session_end_exit(const std::function<void()>& operation)
    {
        door::door_info.session_ended = true;
        EXPECT_EXIT(operation(), ::testing::ExitedWithCode(1), "");
        door::door_info.session_ended = false;
    }
};

} // namespace tournament_test
