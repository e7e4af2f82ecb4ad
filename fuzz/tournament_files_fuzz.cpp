// Arbitrary bytes as each tournament record and as whole tournament files: every decode must
// stay inside its fields and survive a write and read back, and the readers over a file made of
// the bytes must count whole records only and pick the leader the door's rule picks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz_check.h"
#include "platform/little_endian.h"
#include "tournament/tournament_files.h"

using fuzz::check;

namespace {

using namespace tournament;

template<std::size_t Size> std::array<std::uint8_t, Size> padded(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, Size> bytes {};
    std::copy(data, data + std::min(size, Size), bytes.begin());
    return bytes;
}

// What a writer keeps of a text that was read: no more than the field less its terminator.
std::string kept(const std::string& text, std::size_t width)
{
    return text.substr(0, width - 1);
}

void check_codecs(const std::uint8_t* data, std::size_t size)
{
    TOURNAMENT_INFO info = TOURNAMENT_INFO::decode(padded<TOURNAMENT_INFO_SIZE>(data, size));
    check(info.start_date.size() <= 20);
    TOURNAMENT_INFO info_again = TOURNAMENT_INFO::decode(info.encode());
    check(info_again.start_date == kept(info.start_date, 20) && info_again.duration_days == info.duration_days
        && info_again.auto_restart == info.auto_restart && info_again.days_elapsed == info.days_elapsed);

    TOURNAMENT_PLAYER player = TOURNAMENT_PLAYER::decode(padded<TOURNAMENT_PLAYER_SIZE>(data, size));
    check(player.name.size() <= 35);
    TOURNAMENT_PLAYER player_again = TOURNAMENT_PLAYER::decode(player.encode());
    check(player_again.name == kept(player.name, 35) && player_again.bankroll == player.bankroll
        && player_again.played_today == player.played_today);

    TOURNAMENT_WINNER winner = TOURNAMENT_WINNER::decode(padded<TOURNAMENT_WINNER_SIZE>(data, size));
    check(winner.start_date.size() <= 20 && winner.stop_date.size() <= 20 && winner.winner_name.size() <= 35);
    TOURNAMENT_WINNER winner_again = TOURNAMENT_WINNER::decode(winner.encode());
    check(winner_again.start_date == kept(winner.start_date, 20)
        && winner_again.stop_date == kept(winner.stop_date, 20)
        && winner_again.winner_name == kept(winner.winner_name, 35)
        && winner_again.bankroll == winner.bankroll);
}

void write_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0);
    check(write(fd, data, size) == static_cast<ssize_t>(size));
    close(fd);
}

void check_readers(const std::uint8_t* data, std::size_t size)
{
    write_file(TOURNAMENT_INFO_FILE, data, size);
    write_file(PLAYERS_FILE, data, size);
    write_file(HISTORY_FILE, data, size);

    check(read_tournament_info().has_value() == (size >= TOURNAMENT_INFO_SIZE));
    check(read_history().size() == size / TOURNAMENT_WINNER_SIZE);

    const std::size_t players = size / TOURNAMENT_PLAYER_SIZE;
    check(COUNT_RECORDS(PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE) == players);
    std::optional<TOURNAMENT_PLAYER> leader = FIND_LEADER();
    check(leader.has_value() == (players > 0));
    if (players == 0)
        return;

    // The rule over the raw bytes: the last record with the highest bankroll of at least 0,
    // or the first record when every bankroll is negative.
    std::size_t expected_index = 0;
    std::int32_t best = 0;
    for (std::size_t index = 0; index < players; ++index) {
        std::int32_t bankroll
            = platform::read_i32({ data + index * TOURNAMENT_PLAYER_SIZE, TOURNAMENT_PLAYER_SIZE }, 35);
        if (bankroll >= best) {
            best = bankroll;
            expected_index = index;
        }
    }
    std::optional<TOURNAMENT_PLAYER> expected = read_player(expected_index);
    check(expected && expected->name == leader->name && expected->bankroll == leader->bankroll);

    // The lookup finds the leader's name at or before the leader's own record.
    std::optional<FoundPlayer> found = FIND_PLAYER(leader->name);
    check(found && found->index <= expected_index && found->player.name == leader->name);
}

// The readers work on fixed names in the working directory: one scratch directory for the run,
// removed with its files when the run ends.
char scratch_directory[] = "/tmp/vpoker-tournament-fuzz-XXXXXX";

void remove_scratch_directory()
{
    for (const char* name : { TOURNAMENT_INFO_FILE, PLAYERS_FILE, HISTORY_FILE })
        unlink(name);
    if (chdir("/") == 0)
        rmdir(scratch_directory);
}

bool enter_scratch_directory()
{
    if (mkdtemp(scratch_directory) == nullptr || chdir(scratch_directory) != 0)
        return false;
    std::atexit(remove_scratch_directory);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool in_scratch_directory = enter_scratch_directory();
    check(in_scratch_directory);
    check_codecs(data, size);
    check_readers(data, size);
    return 0;
}
