// What the tournament tests share: a scratch working directory entered for the length of a
// test, the program clock fixed at March 7, 1994, and the record files built from records.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"
#include "tournament/tournament_files.h"

namespace tournament_test {

inline constexpr const char* TODAY = "March 7, 1994";

template<std::size_t Size> std::string as_text(const std::array<std::uint8_t, Size>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline std::string info_bytes(const char* start_date, int duration_days, int auto_restart, int days_elapsed)
{
    tournament::TOURNAMENT_INFO info;
    info.start_date = start_date;
    info.duration_days = static_cast<std::int16_t>(duration_days);
    info.auto_restart = static_cast<std::int16_t>(auto_restart);
    info.days_elapsed = static_cast<std::int16_t>(days_elapsed);
    return as_text(info.encode());
}

inline std::string player_bytes(const char* name, std::int32_t bankroll, int played_today = 0)
{
    tournament::TOURNAMENT_PLAYER player;
    player.name = name;
    player.bankroll = bankroll;
    player.played_today = static_cast<std::int16_t>(played_today);
    return as_text(player.encode());
}

inline std::string winner_bytes(const std::string& start_date, const std::string& stop_date,
    const std::string& name, std::int32_t bankroll)
{
    tournament::TOURNAMENT_WINNER winner;
    winner.start_date = start_date;
    winner.stop_date = stop_date;
    winner.winner_name = name;
    winner.bankroll = bankroll;
    return as_text(winner.encode());
}

// A history of `count` winners named "Winner 1" onwards, oldest first.
inline std::string history_bytes(int count)
{
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += winner_bytes("January 1, 1994", "January 9, 1994", "Winner " + std::to_string(i), i * 100);
    return bytes;
}

// Runs each test inside a fresh scratch directory with the clock at noon on March 7, 1994.
class TournamentDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        inside_.emplace(directory.path());
        ASSERT_TRUE(inside_->entered());
        ASSERT_EQ(platform::clock().configure("1", "1994-03-07T12:00:00"), "");
    }
    void TearDown() override
    {
        inside_.reset();
        platform::clock().configure(nullptr, nullptr);
    }

    std::string file(const char* name) const { return directory.read_file(name).value_or("<missing>"); }
    bool exists(const char* name) const { return directory.exists(name); }
    void write(const char* name, const std::string& bytes) const { directory.write_file(name, bytes); }

    test_support::ScratchDirectory directory;

private:
    std::optional<test_support::WorkingDirectory> inside_;
};

} // namespace tournament_test
