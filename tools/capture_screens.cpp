// Records what a caller receives at four moments of a real session of the built door, for the
// documentation's pictures: the machine screen, a dealt hand, the records screen and the
// tournament status. Each recording is every byte the caller got from the start of the
// session up to that moment, so replaying it on a terminal shows that screen.
//
//   capture_screens OUTPUT_DIRECTORY [--door=PATH]
//
// writes machine.ans, hand.ans, records.ans and tournament.ans there. The door runs over a
// socket pair with its clock fixed and sped up, in a scratch directory holding the bundled
// examples and a few made-up records and tournament players. The deal is the door's own
// (seeded from entropy), so a new recording may show another hand: `make record-pictures`
// keeps its recordings in tools/recordings/, from which `make pictures` paints the same
// pictures every time.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using test_support::CallerTerminal;
using test_support::DoorProcess;
using test_support::DoorRun;
using test_support::ScratchDirectory;

constexpr int STEP_TIMEOUT_MS = 20000;
// A screen is complete once the door has sent nothing for this long.
constexpr int QUIET_MS = 400;
// Fast enough for the intro and title pauses, slow enough that the keyboard warning (two
// counted minutes without a key) never comes while a screen is being recorded.
constexpr const char* CLOCK_SCALE = "20";
constexpr const char* CLOCK_START = "2026-03-07T21:30:00";

// ---- Made-up data files, in the door's record layouts ----

void put_text(std::vector<std::uint8_t>& record, std::size_t offset, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        record[offset + i] = static_cast<std::uint8_t>(text[i]);
}

void put_little_endian(std::vector<std::uint8_t>& record, std::size_t offset, std::int64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        record[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string bytes_of(const std::vector<std::uint8_t>& record)
{
    return std::string(record.begin(), record.end());
}

// score.fil: names 35 bytes and dates 20 at 0, 55 and 110; the highest bankroll at 165 and 200.
std::string score_file()
{
    std::vector<std::uint8_t> record(210);
    put_text(record, 0, "Marla Quint");
    put_text(record, 35, "January 12, 2026");
    put_text(record, 55, "Desmond Ferro");
    put_text(record, 90, "February 3, 2026");
    put_text(record, 110, "Ivy Calloway");
    put_text(record, 145, "March 6, 2026");
    put_text(record, 165, "Marla Quint");
    put_text(record, 200, "4210");
    return bytes_of(record);
}

// tournmnt.fil: start date, duration, automatic restart, days elapsed.
std::string tournament_file()
{
    std::vector<std::uint8_t> record(26);
    put_text(record, 0, "March 1, 2026");
    put_little_endian(record, 20, 7, 2);
    put_little_endian(record, 22, 1, 2);
    put_little_endian(record, 24, 6, 2);
    return bytes_of(record);
}

// tournmnt.ply: name, bankroll, played today; 41 bytes each.
std::string tournament_players()
{
    struct Player {
        const char* name;
        std::int32_t bankroll;
        int played_today;
    };
    constexpr std::array<Player, 3> PLAYERS = { {
        { "Marla Quint", 1840, 1 },
        { "Desmond Ferro", 2315, 0 },
        { "Ivy Calloway", 960, 1 },
    } };
    std::string file;
    for (const Player& player : PLAYERS) {
        std::vector<std::uint8_t> record(41);
        put_text(record, 0, player.name);
        put_little_endian(record, 35, player.bankroll, 4);
        put_little_endian(record, 39, player.played_today, 2);
        file += bytes_of(record);
    }
    return file;
}

// tournmnt.hst: start date, stop date, winner, bankroll; 79 bytes each.
std::string tournament_history()
{
    std::vector<std::uint8_t> first(79);
    put_text(first, 0, "February 15, 2026");
    put_text(first, 20, "February 22, 2026");
    put_text(first, 40, "Otto Brenner");
    put_little_endian(first, 75, 3075, 4);
    std::vector<std::uint8_t> second(79);
    put_text(second, 0, "February 22, 2026");
    put_text(second, 20, "March 1, 2026");
    put_text(second, 40, "Marla Quint");
    put_little_endian(second, 75, 2890, 4);
    return bytes_of(first) + bytes_of(second);
}

// ---- The scripted caller ----

class Caller {
public:
    Caller(const std::string& door_path, const ScratchDirectory& directory)
        : door_(run_for(door_path, directory))
    {
        door_.attach_terminal(&screen_);
    }

    bool started() const { return door_.started(); }
    const std::string& start_error() const { return door_.start_error(); }

    // Waits until the caller's screen shows the text, then until the door has finished drawing.
    bool wait_for(std::string_view text)
    {
        const auto shown
            = door_.read_until([&](std::string_view) { return screen_.contains(text); }, STEP_TIMEOUT_MS);
        if (!shown) {
            std::fprintf(stderr, "capture_screens: the caller never saw \"%.*s\"\n%s\n",
                static_cast<int>(text.size()), text.data(), shown.message());
            return false;
        }
        settle();
        return true;
    }
    void settle() { door_.read_until_quiet(QUIET_MS, STEP_TIMEOUT_MS); }

    bool type(std::string_view keys) { return door_.send(keys); }

    bool save(const std::string& path) const
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "capture_screens: cannot write %s\n", path.c_str());
            return false;
        }
        const std::string& bytes = door_.received();
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }

    bool ended_normally()
    {
        const test_support::ExitStatus status = door_.wait_exit(STEP_TIMEOUT_MS);
        if (status == test_support::ExitStatus::with_code(0))
            return true;
        std::fprintf(stderr, "capture_screens: the door ended with %s\n%s\n",
            (status.exited ? "exit code " + std::to_string(status.code) : "a signal").c_str(),
            door_.error_text().c_str());
        return false;
    }

private:
    static DoorRun run_for(const std::string& door_path, const ScratchDirectory& directory)
    {
        DoorRun run;
        run.program = door_path;
        run.arguments = { "door.cfg" };
        run.environment = { { "VPOKER_CLOCK_SCALE", CLOCK_SCALE }, { "VPOKER_CLOCK_START", CLOCK_START } };
        run.working_directory = directory.path();
        run.line = test_support::LineKind::socket_pair;
        run.error_output = test_support::ErrorOutput::separate;
        return run;
    }

    DoorProcess door_;
    CallerTerminal screen_;
};

// The data directory as a sysop sets it up from the examples, with a remote caller.
bool prepare(const ScratchDirectory& directory)
{
    return test_support::copy_example(directory, "door.cfg")
        && test_support::copy_example(directory, "remote/DOOR.SYS", "DOOR.SYS")
        && directory.write_file("score.fil", score_file());
}

// No tournament: the machine screen, a dealt hand, then quit to the records screen.
bool capture_machine_session(const std::string& door_path, const std::string& output)
{
    ScratchDirectory directory;
    if (!prepare(directory))
        return false;
    Caller caller(door_path, directory);
    if (!caller.started()) {
        std::fprintf(stderr, "capture_screens: cannot start %s: %s\n", door_path.c_str(),
            caller.start_error().c_str());
        return false;
    }
    if (!caller.wait_for("{Q}uit") || !caller.save(output + "/machine.ans"))
        return false;
    // Bet three coins and deal.
    if (!caller.type("p") || !caller.wait_for("{I}nsert Coin/{P}lay Credit") || !caller.type("iii"))
        return false;
    caller.settle();
    if (!caller.type("d") || !caller.wait_for("Hold Cards - {1}") || !caller.save(output + "/hand.ans"))
        return false;
    // Draw, back to the main menu and quit.
    if (!caller.type("d"))
        return false;
    caller.settle();
    if (!caller.type("mq") || !caller.wait_for("LAST ROYAL FLUSH") || !caller.save(output + "/records.ans"))
        return false;
    return caller.type(" ") && caller.wait_for("Thanks for playing") && caller.ended_normally();
}

// A tournament on its last day: the caller joins and sees the standing, then quits.
bool capture_tournament_session(const std::string& door_path, const std::string& output)
{
    ScratchDirectory directory;
    if (!prepare(directory) || !directory.write_file("tournmnt.fil", tournament_file())
        || !directory.write_file("tournmnt.ply", tournament_players())
        || !directory.write_file("tournmnt.hst", tournament_history()))
        return false;
    Caller caller(door_path, directory);
    if (!caller.started()) {
        std::fprintf(stderr, "capture_screens: cannot start %s: %s\n", door_path.c_str(),
            caller.start_error().c_str());
        return false;
    }
    if (!caller.wait_for("Do you wish to join the tournament?") || !caller.type("y")
        || !caller.wait_for("< PRESS ANY KEY TO CONTINUE >") || !caller.save(output + "/tournament.ans"))
        return false;
    return caller.type(" ") && caller.wait_for("{Q}uit") && caller.type("q")
        && caller.wait_for("LAST ROYAL FLUSH") && caller.type(" ")
        && caller.wait_for("DO YOU WISH TO VIEW TOURNAMENT HISTORY?") && caller.type("n")
        && caller.wait_for("Thanks for playing") && caller.ended_normally();
}

} // namespace

int main(int argument_count, char** arguments)
{
    std::string output;
    std::string door_path = test_support::vpoker_binary();
    bool understood = true;
    for (int i = 1; i < argument_count; ++i) {
        const std::string_view argument(arguments[i]);
        if (argument.starts_with("--door="))
            door_path = std::string(argument.substr(7));
        else if (output.empty() && !argument.starts_with("-"))
            output = std::string(argument);
        else
            understood = false;
    }
    if (!understood || output.empty()) {
        std::fprintf(stderr, "Usage: capture_screens OUTPUT_DIRECTORY [--door=PATH]\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (!capture_machine_session(door_path, output) || !capture_tournament_session(door_path, output))
        return 1;
    return 0;
}
