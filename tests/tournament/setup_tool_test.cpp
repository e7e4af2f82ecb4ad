// The tournament setup tool: its number field and yes-or-no keys over pipes in this process,
// and the whole tool on a pty in a child process, as the sysop sees it at the BBS machine.
#include "tournament/setup_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_terminal.h"
#include "support/clock_moved_by_waits.h"
#include "support/door_process.h"
#include "tournament/tournament_fixture.h"

namespace {

using namespace tournament;
using namespace tournament_test;
using test_support::CallerTerminal;
using test_support::CellColour;

// The tool's text colours as the terminal shows them: the PC's bright colours are the
// terminal's bright eight, on its own background.
constexpr int LIGHT_GREY = 7;
constexpr int LIGHT_RED = 9;
constexpr int YELLOW = 11;
constexpr int WHITE = 15;
// Sets the foreground alone; the rest of the colour keeps its default values, so an expected cell
// is one whose other properties the tool has left unset.
CellColour pc_colour(int terminal_index)
{
    CellColour colour;
    colour.foreground = terminal_index;
    return colour;
}

// The limit applies to each read_until and each wait_exit separately, not to a whole test. It is
// measured on the steady clock of the test process, so the date given to the child's clock has no
// effect on it.
constexpr int PATIENCE_MS = 5000;
const test_support::ExitStatus EXITED_NORMALLY = test_support::ExitStatus::with_code(0);
const std::string BLANK_ROW(80, ' ');

// ---- The number field and the yes-or-no question, keys through a pipe ----

// A console whose keyboard and screen are pipes: the test types all its keys first.
class PipeConsole {
public:
    // The console is built once both pipes exist, which is why it is held in an optional. The
    // screen's read end is made non-blocking so that shown() stops when the pipe is empty instead
    // of waiting for more output.
    PipeConsole()
    {
        if (pipe(input_) != 0 || pipe(output_) != 0)
            ADD_FAILURE() << "no pipes";
        fcntl(output_[0], F_SETFL, O_NONBLOCK);
        console_.emplace(input_[0], output_[1]);
    }
    // The console goes first, while the descriptors it was given are still open. The check for
    // negative numbers skips pipes that were not made and the end that end_input() has already
    // closed.
    ~PipeConsole()
    {
        console_.reset();
        for (int fd : { input_[0], input_[1], output_[0], output_[1] })
            if (fd >= 0)
                close(fd);
    }

    platform::RawConsole& console() { return *console_; }
    // The keys wait in the pipe's buffer until the code under test reads them in this same thread.
    // They must therefore be typed before the call that reads them, and be few enough to fit the
    // buffer, or the write itself would block.
    void type(std::string_view keys)
    {
        ASSERT_EQ(write(input_[1], keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void end_input()
    {
        // With the write end closed, the reader gets the keys still in the pipe and then the end
        // of the input. The -1 keeps the destructor from closing the same number again, which by
        // then might belong to another file.
        close(input_[1]);
        input_[1] = -1;
    }
    // What was written to the screen since the last call.
    std::string shown()
    {
        // Reading takes the bytes out of the pipe, so a second call returns just what was written
        // in between. The loop ends when the non-blocking read fails on the empty pipe, since the
        // write end stays open here.
        std::string bytes;
        char chunk[4096];
        for (ssize_t got; (got = read(output_[0], chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int input_[2] = { -1, -1 };
    int output_[2] = { -1, -1 };
    std::optional<platform::RawConsole> console_;
};

struct FieldCase {
    const char* what;
    const char* keys;
    int value;
    const char* cells; // the field's two cells afterwards
    // Counted from 1, where the field's cells are columns 63 and 64. The cursor moves on after the
    // first digit but stays on the last cell after the second, so "5" and "12" both leave it at
    // 64, and an untouched or emptied field leaves it at 63.
    int cursor_column;
};

TEST(TournamentNumberField, DigitsFillTheFieldAndTheLastCellTakesEveryFurtherDigit)
{
    // A hex escape takes in all hex digits that follow it, so "\x7f7" would be read as one
    // oversized escape. That is why a string is split where a digit comes after \x7f or \x01. In
    // the case of "\x01" and "95\r", the 9 is the swallowed key and the 5 is the value.
    const FieldCase cases[] = {
        { "one digit", "5\r", 5, "5 ", 64 },
        { "two digits", "12\r", 12, "12", 64 },
        { "a third digit replaces the second", "123\r", 13, "13", 64 },
        { "nothing: the field is left as it was", "\r", 0, "..", 63 },
        { "zero", "0\r", 0, "0 ", 64 },
        { "out of range is still read", "99\r", 99, "99", 64 },
        { "DEL is Backspace",
            "3\x7f"
            "7\r",
            7, "7 ", 64 },
        { "Backspace", "3\b7\r", 7, "7 ", 64 },
        { "Backspace in a full field clears both cells", "12\x7f\r", 0, "  ", 63 },
        { "and the next digit starts afresh",
            "12\x7f"
            "4\r",
            4, "4 ", 64 },
        { "Backspace on an empty field",
            "\x7f\x7f"
            "9\r",
            9, "9 ", 64 },
        { "Tab is ignored", "1\t2\r", 12, "12", 64 },
        { "a function key changes nothing",
            "1\x1b[15~"
            "2\r",
            12, "12", 64 },
        { "cursor keys change nothing",
            "\x1b[A\x1b[D\x1b[1;5C"
            "3\r",
            3, "3 ", 64 },
        { "Alt-N's scan code 49 is not the digit 1", "\x1bn5\r", 5, "5 ", 64 },
        { "letters are ignored", "a-x 8\r", 8, "8 ", 64 },
        { "another control character swallows the next key",
            "\x01"
            "95\r",
            5, "5 ", 64 },
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        PipeConsole pipes;
        pipes.type(c.keys);
        // Row 9, column 63, two cells. For "123" the 1 goes into column 63, the 2 into column 64,
        // and the 3 overwrites the 2, which gives 13.
        EXPECT_EQ(READ_NUMBER_FIELD(pipes.console(), 9, 63, 2), c.value);
        CallerTerminal screen;
        // The surroundings are drawn first and the field's output is played over them: XXX in
        // columns 60 to 62, the two dots in the field, YY in columns 65 and 66. Dots that survive
        // show that the field was not touched, which blanks could not. Columns count from 1 and
        // string positions from 0, so column 63 is position 62 of the row.
        screen.feed("\x1b[9;60HXXX..YY");
        screen.feed(pipes.shown());
        std::string row = screen.row_text(9);
        EXPECT_EQ(row.substr(62, 2), c.cells);
        EXPECT_EQ(row.substr(59, 3), "XXX") << "nothing is written before the field";
        EXPECT_EQ(row.substr(64, 2), "YY") << "nothing is written after the field";
        EXPECT_EQ(screen.cursor(), std::make_pair(9, c.cursor_column));
        // The colour is checked where a digit is left in the first cell; the cases that end with
        // dots or blanks there have no digit to look at.
        if (c.cells[0] >= '0' && c.cells[0] <= '9') {
            EXPECT_EQ(screen.colour_at(9, 63), pc_colour(YELLOW)) << "digits are yellow";
        }
    }
}

TEST(TournamentNumberField, EscapeOrTheEndOfTheInputEndsTheProgram)
{
    const char* endings[] = { "12\x1b", "\x1b", "3" };
    for (const char* keys : endings) {
        SCOPED_TRACE(test_support::printable(keys));
        PipeConsole pipes;
        pipes.type(keys);
        // The other two endings contain an Escape. After a lone 3 the field would go on waiting
        // for a key, so here the input has to end, and it must do so before the child process
        // below is forked.
        if (std::string(keys) == "3")
            pipes.end_input();
        // The call runs in a forked child, because it ends its process. The child shares the
        // pipes: it reads the keys typed above, and what it writes can be read here by shown()
        // after it has gone.
        EXPECT_EXIT(READ_NUMBER_FIELD(pipes.console(), 9, 63, 2), ::testing::ExitedWithCode(0), "");
        std::string shown = pipes.shown();
        EXPECT_NE(shown.find("\x1b[r"), std::string::npos) << "the whole screen is the window again";
        EXPECT_NE(shown.rfind("\x1b[40m\x1b[2J"), std::string::npos) << "cleared in black";
    }
}

// The pause after an ESC is a wait of the event loop on the program's clock: a lone ESC is
// Escape once the clock has passed the pause, and a sequence that came whole is one key at once.
TEST(TournamentConsoleKeys, ALoneEscapeIsEscapeAfterThePauseOfTheProgramsClock)
{
    // A plain key gives one byte. An extended key gives a 0 and then its scan code, so the
    // cursor-up sequence arrives as 0, 72 and Alt-N as 0, 49. A lone ESC gives 27, after a wait of
    // 50,000 microseconds.
    struct Case {
        const char* keys;
        std::vector<std::uint8_t> bytes;
        std::int64_t waited_us;
    };
    const Case cases[] = {
        { "\x1b", { 27 }, 50'000 },
        { "\x1b[A", { 0, 72 }, 0 },
        { "\x1bn", { 0, 49 }, 0 },
        { "x", { 'x' }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::printable(c.keys));
        test_support::ClockMovedByWaits clock(test_support::Descriptors::looked_at);
        PipeConsole pipes;
        pipes.type(c.keys);
        std::vector<std::uint8_t> read;
        const std::int64_t waited_us = test_support::ClockMovedByWaits::us_taken([&] {
            // One call yields one byte, so an extended key takes two. A read without a value is
            // stored as 0xFF: the list still grows, the loop ends, and the comparison below fails
            // instead of the test hanging.
            while (read.size() < c.bytes.size())
                read.push_back(pipes.console().read_key_byte().value_or(0xFF));
        });
        EXPECT_EQ(read, c.bytes);
        EXPECT_EQ(waited_us, c.waited_us);
    }
}

TEST(TournamentYesNo, OnlyYNAndEnterAnswer)
{
    struct Case {
        const char* keys;
        int answer;
    };
    // The last key of each string is the answer, and what comes before it must be passed over. In
    // the longest one, a yes taken from the letters, blanks, Backspace or function key before the
    // N would turn the expected 0 into 1.
    const Case cases[] = {
        { "y", 1 }, { "Y", 1 }, { "\r", 1 }, { "n", 0 }, { "N", 0 }, { "x1 \t\x7fq\x1b[15~N", 0 },
        { "\x1b[A\x1b[17~y", 1 }, { "\x1bqY", 1 }, // Alt-Q, an extended key, is skipped whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::printable(c.keys));
        PipeConsole pipes;
        pipes.type(c.keys);
        EXPECT_EQ(ASK_YES_NO_LOCAL(pipes.console()), c.answer);
        // The pipe holds all output since the console was made, so this also requires that setting
        // up the console writes nothing.
        EXPECT_EQ(pipes.shown(), "") << "keys are not echoed";
    }
}

// ---- The whole tool on the sysop's terminal ----

// Runs the setup tool in a child process whose standard input and output are a pty, with its
// working directory in the scratch directory and the clock at March 7, 1994, and plays the
// sysop at the other end.
class SetupToolRun {
public:
    explicit SetupToolRun(const std::string& directory)
    {
        winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "no pty";
            return;
        }
        // Buffered output is copied by fork, and the std::exit below would flush the child's copy
        // a second time.
        std::fflush(nullptr); // the child must not repeat what this process has buffered
        pid_ = fork();
        if (pid_ == 0) {
            // If the child kept its copy of the master end, hang_up() would not close the last
            // one, and the tool would not notice that its terminal had gone.
            close(master_);
            // A process must lead a session that has no terminal yet before it can take one as its
            // controlling terminal, so setsid() has to come before the ioctl. The controlling
            // terminal is what brings the tool a SIGHUP when the master end closes.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            if (slave > STDOUT_FILENO)
                close(slave);
            // A non-empty answer from configure counts as a failure. The code 99 sets a failed
            // preparation apart from the tool's own normal end, and _exit leaves without running
            // the exit handlers inherited from the test program.
            if (chdir(directory.c_str()) != 0
                || !platform::clock().configure("1", "1994-03-07T12:00:00").empty())
                _exit(99);
            RUN_TOURNAMENT_SETUP();
            std::exit(0); // as the program does when the tool returns
        }
        // The parent must not hold the slave end open, or reading the master would not report that
        // the tool's side has closed.
        close(slave);
        // This descriptor becomes readable when the child ends. pump() waits on it once hang_up()
        // has closed the terminal and there is no output left to wait for.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    ~SetupToolRun()
    {
        // A child that wait_exit() has collected must not be signalled, since its number may be in
        // use again. The test for a positive number matters too: kill with -1 would go to every
        // process this user may signal.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
        if (pidfd_ >= 0)
            close(pidfd_);
    }

    void send(std::string_view keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Reads until the text turns up after the previous match.
    ::testing::AssertionResult read_until(std::string_view text)
    {
        // The search runs over the raw bytes, so the text must have been sent in one piece with no
        // escape sequence inside it. Each match moves match_end_ past itself, so waiting twice for
        // the same prompt needs it to be sent twice. The screen is fed in whole chunks and may
        // already show more than the matched text.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
        for (;;) {
            std::size_t found = received_.find(text, match_end_);
            if (found != std::string::npos) {
                match_end_ = found + text.size();
                return ::testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() > deadline || !pump(50))
                return ::testing::AssertionFailure()
                    << "no \"" << text << "\" in " << test_support::printable(received_.substr(match_end_));
        }
    }

    // How the child ended; timed_out when it did not end by itself in time.
    test_support::ExitStatus wait_exit()
    {
        // The child is polled without blocking and its output is read in between, because a tool
        // stuck writing to a full pty would not get to its end. On a timeout exited_ stays false,
        // so the destructor kills and collects the child.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return test_support::ExitStatus { false, -1, 0, true };
            pump(10);
        }
        // This has to be set before the loop below: with nothing left to read, pump() returns
        // !exited_, and the loop would otherwise go on for good. The loop collects the last
        // output, which the checks of the final screen depend on.
        exited_ = true;
        while (master_ >= 0 && pump(0)) { }
        // The pty's settings are shared by both ends: the tool must have left them as it found them.
        termios settings {};
        // The settings are read through the master end, so after hang_up() the call fails and the
        // result is false. Line editing and echo stand for the restored state, as both are on in a
        // fresh pty.
        terminal_restored_
            = tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO);
        if (WIFEXITED(status))
            return test_support::ExitStatus::with_code(WEXITSTATUS(status));
        return test_support::ExitStatus::by_signal(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    void send_signal(int number) { kill(pid_, number); }

    // The sysop's terminal goes away: the tool's input ends.
    void hang_up()
    {
        // Closing the last master descriptor hangs up the child's terminal. The -1 makes pump()
        // wait for the child's end instead of for output, and keeps the destructor from closing
        // the number again.
        close(master_);
        master_ = -1;
    }

    bool terminal_restored() const { return terminal_restored_; }
    const std::string& received() const { return received_; }
    // How often the text was shown in all.
    std::size_t times_shown(std::string_view text) const
    {
        // Counts in everything received, including text that has since been cleared from the
        // screen. Call it after wait_exit(), which reads the remaining output, or late output is
        // missed.
        std::size_t count = 0;
        for (std::size_t at = received_.find(text); at != std::string::npos;
             at = received_.find(text, at + 1))
            ++count;
        return count;
    }

    CallerTerminal screen;

private:
    // One wait for output of at most timeout_ms; false once the tool's side has closed.
    bool pump(int timeout_ms)
    {
        if (master_ < 0) {
            // Nothing left to read: the wait ends when the child does.
            pollfd ended { pidfd_, POLLIN, 0 };
            poll(&ended, 1, timeout_ms);
            return false;
        }
        pollfd ready { master_, POLLIN, 0 };
        // A timeout is no failure while the child may still be writing, so this is true until
        // wait_exit() has seen it end.
        if (poll(&ready, 1, timeout_ms) <= 0)
            return !exited_;
        char chunk[4096];
        ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        received_.append(chunk, static_cast<std::size_t>(got));
        screen.feed(std::string_view(chunk, static_cast<std::size_t>(got)));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool exited_ = false;
    bool terminal_restored_ = false;
    std::string received_;
    std::size_t match_end_ = 0;
};

constexpr const char* TITLE = "VORLANE POKER Tournament Configuration Program (Version 1.0)";
// The prompt is 43 characters long with its final blank. Drawn from column 20 it ends in column
// 62, which puts the number field at column 63.
constexpr const char* DURATION_PROMPT = "ENTER NEW TOURNAMENT DURATION (1-31 days): ";
// The question is spread over rows 13 and 14. This is the part on the second row, so once it has
// been received the first row has been drawn too.
constexpr const char* RESTART_QUESTION_END = "AFTER THE PREVIOUS ONE IS COMPLETED? <Y/n> ";
constexpr const char* ERASE_QUESTION = "DO YOU WISH TO ERASE IT? <Y/n> ";
constexpr const char* COMPLETE = "Vorlane Poker Tournament Configuration is now complete!";
constexpr const char* REMINDER
    = "Remember to activate the daily event program according to the documentation!";

// Makes a text comparable with row_text(), which returns the full 80 columns. The text may be at
// most 80 characters long, since the subtraction is unsigned.
std::string padded(std::string text)
{
    return text + std::string(80 - text.size(), ' ');
}

class TournamentSetupTool : public TournamentDirectoryTest { };

TEST_F(TournamentSetupTool, StartsATournamentWhenNoneIsRunning)
{
    // Players and history left from before are none of the tool's business.
    write(PLAYERS_FILE, player_bytes("Ann", 100, 1));
    write(HISTORY_FILE, history_bytes(2));
    SetupToolRun tool(directory.path());

    ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
    // The title and the hint can be checked without another wait because the tool writes them
    // before the prompt.
    CallerTerminal& screen = tool.screen;
    EXPECT_EQ(screen.find(TITLE), std::make_pair(3, 11));
    EXPECT_EQ(screen.colour_at(3, 11), pc_colour(YELLOW));
    EXPECT_EQ(screen.find("ENTER REQUESTED DATA or ESC TO QUIT"), std::make_pair(23, 23));
    EXPECT_EQ(screen.colour_at(23, 23), pc_colour(WHITE));
    EXPECT_EQ(screen.find(DURATION_PROMPT), std::make_pair(9, 20));
    EXPECT_EQ(screen.colour_at(9, 20), pc_colour(LIGHT_GREY));
    EXPECT_FALSE(screen.contains("IN PROGRESS"));
    EXPECT_EQ(screen.cursor(), std::make_pair(9, 63)) << "the field begins right after the prompt";

    tool.send("12\r");
    ASSERT_TRUE(tool.read_until(RESTART_QUESTION_END));
    EXPECT_EQ(screen.row_text(23), BLANK_ROW);
    EXPECT_EQ(screen.find("DO YOU WANT A NEW TOURNAMENT TO BEGIN AUTOMATICALLY"), std::make_pair(13, 16));
    EXPECT_EQ(screen.find(RESTART_QUESTION_END), std::make_pair(14, 20));
    EXPECT_EQ(screen.colour_at(14, 20), pc_colour(LIGHT_GREY));
    EXPECT_EQ(screen.row_text(9).substr(62, 2), "12");

    tool.send("\r");
    EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
    EXPECT_TRUE(tool.terminal_restored());
    EXPECT_EQ(screen.row_text(1), padded(COMPLETE));
    EXPECT_EQ(screen.row_text(2), padded(REMINDER));
    // Checked in the raw bytes, because "\n\r" and "\r\n" leave the same picture on the screen.
    EXPECT_NE(tool.received().find(std::string(COMPLETE) + "\n\r" + REMINDER), std::string::npos);
    EXPECT_TRUE(tool.received().ends_with(std::string(REMINDER) + "\r\n"))
        << "the shell's prompt must start on a line of its own";
    // TODAY has to be the date that SetupToolRun gives the child's clock. The 12 is the typed
    // duration and the 1 comes from Enter, which answers yes.
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 12, 1, 0));
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 1));
    EXPECT_EQ(file(HISTORY_FILE), history_bytes(2));
}

TEST_F(TournamentSetupTool, ErasesARunningTournamentWhenTheSysopAgrees)
{
    struct Case {
        const char* erase;
        const char* restart;
        int auto_restart;
    };
    const Case cases[] = { { "\r", "\r", 1 }, { "y", "N", 0 }, { "Y", "n", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(test_support::printable(std::string(c.erase) + c.restart));
        // All three files are planted again for each case, because the tool has deleted or
        // replaced some of them in the case before.
        write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 3));
        write(PLAYERS_FILE, player_bytes("Ann", 100, 1));
        write(HISTORY_FILE, history_bytes(4));
        SetupToolRun tool(directory.path());

        ASSERT_TRUE(tool.read_until(ERASE_QUESTION));
        CallerTerminal& screen = tool.screen;
        EXPECT_EQ(screen.find("A TOURNAMENT IS CURRENTLY IN PROGRESS!"), std::make_pair(12, 21));
        EXPECT_EQ(screen.find(ERASE_QUESTION), std::make_pair(13, 24));
        EXPECT_EQ(screen.colour_at(12, 21), pc_colour(LIGHT_RED));
        EXPECT_EQ(screen.colour_at(13, 24), pc_colour(LIGHT_RED));
        EXPECT_FALSE(screen.contains(DURATION_PROMPT)) << "the question comes before the duration";

        tool.send(c.erase);
        ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
        EXPECT_EQ(screen.row_text(12), BLANK_ROW);
        EXPECT_EQ(screen.row_text(13), BLANK_ROW);
        // The files are already gone when the duration is asked for: the erasing happens on the
        // answer, not when the new tournament is saved.
        EXPECT_FALSE(directory.exists(TOURNAMENT_INFO_FILE));
        EXPECT_FALSE(directory.exists(PLAYERS_FILE));

        tool.send("7\r");
        ASSERT_TRUE(tool.read_until(RESTART_QUESTION_END));
        tool.send(c.restart);
        EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
        EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 7, c.auto_restart, 0));
        EXPECT_FALSE(exists(PLAYERS_FILE));
        EXPECT_EQ(file(HISTORY_FILE), history_bytes(4)) << "the history survives the erasing";
    }
}

TEST_F(TournamentSetupTool, NoToTheEraseQuestionLeavesEveryFile)
{
    for (const char* answer : { "n", "N" }) {
        SCOPED_TRACE(answer);
        write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 3));
        write(PLAYERS_FILE, player_bytes("Ann", 100, 1));
        write(HISTORY_FILE, history_bytes(4));
        SetupToolRun tool(directory.path());
        ASSERT_TRUE(tool.read_until(ERASE_QUESTION));
        tool.send(answer);
        EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
        EXPECT_TRUE(tool.terminal_restored());
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(tool.screen.row_text(row), BLANK_ROW) << "the screen is cleared, row " << row;
        EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("January 2, 1994", 5, 1, 3));
        EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 1));
        EXPECT_EQ(file(HISTORY_FILE), history_bytes(4));
    }
}

TEST_F(TournamentSetupTool, EscapeDuringTheDurationWritesNothing)
{
    {
        SCOPED_TRACE("no tournament running");
        write(PLAYERS_FILE, player_bytes("Ann", 100, 1));
        SetupToolRun tool(directory.path());
        ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
        tool.send("2\x1b");
        EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
        EXPECT_TRUE(tool.terminal_restored());
        EXPECT_FALSE(tool.screen.contains(TITLE)) << "the screen is cleared";
        EXPECT_FALSE(exists(TOURNAMENT_INFO_FILE));
        EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 1));
    }
    {
        SCOPED_TRACE("after erasing the running tournament");
        // The players' file is not written here: the one left by the block above is still in the
        // directory, and its absence at the end shows that the erasing took it.
        write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 3));
        write(HISTORY_FILE, history_bytes(1));
        SetupToolRun tool(directory.path());
        ASSERT_TRUE(tool.read_until(ERASE_QUESTION));
        tool.send("\r");
        ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
        tool.send("\x1b");
        EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
        EXPECT_FALSE(exists(TOURNAMENT_INFO_FILE)) << "an erased tournament stays erased";
        EXPECT_FALSE(exists(PLAYERS_FILE));
        EXPECT_EQ(file(HISTORY_FILE), history_bytes(1));
    }
}

TEST_F(TournamentSetupTool, OnlyOneToThirtyOneDaysAreTakenAndAnythingElseStartsOver)
{
    struct Case {
        const char* what;
        const char* keys; // up to and including the accepted duration's Enter
        int duration_days;
        // One more than the number of rejected entries. For "0\r32\r99\r\r5\r" the 0, the 32, the
        // 99 and the empty entry are turned down and the 5 is taken, which makes five.
        std::size_t screens; // how often the title and prompt were drawn
    };
    const Case cases[] = {
        { "1", "1\r", 1, 1 },
        { "31", "31\r", 31, 1 },
        { "1, 2, 3 gives 13", "123\r", 13, 1 },
        { "3, Backspace, 7 gives 7",
            "3\x7f"
            "7\r",
            7, 1 },
        { "function and cursor keys change nothing",
            "\x1b[15~"
            "2\x1b[A\x1b[21~"
            "4\r",
            24, 1 },
        { "0, 32, 99 and nothing each start over", "0\r32\r99\r\r5\r", 5, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has left a tournament behind. With it in place the tool would ask about
        // erasing first, and the wait for the duration prompt would fail.
        directory.remove(TOURNAMENT_INFO_FILE);
        SetupToolRun tool(directory.path());
        ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
        tool.send(c.keys);
        ASSERT_TRUE(tool.read_until(RESTART_QUESTION_END));
        tool.send("n");
        EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
        EXPECT_EQ(tool.times_shown(TITLE), c.screens);
        EXPECT_EQ(tool.times_shown(DURATION_PROMPT), c.screens);
        EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, c.duration_days, 0, 0));
    }
}

TEST_F(TournamentSetupTool, StartingOverAfterAnEraseDoesNotAskAgain)
{
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 3));
    SetupToolRun tool(directory.path());
    ASSERT_TRUE(tool.read_until(ERASE_QUESTION));
    tool.send("\r");
    ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
    tool.send("40\r");
    // The first prompt has already been matched, so this waits for the one drawn again after 40
    // was turned down.
    ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
    EXPECT_EQ(tool.screen.find(TITLE), std::make_pair(3, 11));
    EXPECT_FALSE(tool.screen.contains("IN PROGRESS"));
    EXPECT_EQ(tool.screen.row_text(9).substr(62, 2), "  ") << "nothing of the rejected entry is kept";
    // The first Enter ends the number and the second answers yes to the restart question, hence
    // the 1 in the expected file.
    tool.send("9\r\r");
    EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
    EXPECT_EQ(tool.times_shown(ERASE_QUESTION), 1u);
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes(TODAY, 9, 1, 0));
}

TEST_F(TournamentSetupTool, AFileThatCannotBeWrittenIsNotReported)
{
    // A directory in the file's place can be neither deleted as a file nor replaced.
    ASSERT_TRUE(directory.write_file(std::string(TOURNAMENT_INFO_FILE) + "/keep", "x"));
    // The erase question appears although there is a directory under this name, so the tool asks
    // without needing a readable tournament record.
    SetupToolRun tool(directory.path());
    ASSERT_TRUE(tool.read_until(ERASE_QUESTION));
    tool.send("\r");
    ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
    tool.send("5\r\r");
    EXPECT_EQ(tool.wait_exit(), EXITED_NORMALLY);
    EXPECT_EQ(tool.screen.row_text(1), padded(COMPLETE));
    EXPECT_EQ(tool.screen.row_text(2), padded(REMINDER));
    // The word struct is needed because stat is also the name of the function called below.
    struct stat status { };
    ASSERT_EQ(stat(TOURNAMENT_INFO_FILE, &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST_F(TournamentSetupTool, ASignalThatEndsTheToolRestoresTheTerminalFirst)
{
    for (int number : { SIGTERM, SIGHUP, SIGQUIT }) {
        SCOPED_TRACE(strsignal(number));
        SetupToolRun tool(directory.path());
        // Waiting for the prompt makes sure that the signal reaches the tool while it is reading
        // keys, when there are terminal settings to restore.
        ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
        tool.send_signal(number);
        // The tool must die of the signal itself; catching it, restoring the terminal and leaving
        // with an exit code would not pass.
        EXPECT_EQ(tool.wait_exit(), test_support::ExitStatus::by_signal(number));
        EXPECT_TRUE(tool.terminal_restored());
        EXPECT_FALSE(exists(TOURNAMENT_INFO_FILE));
    }
}

TEST_F(TournamentSetupTool, TheTerminalGoingAwayWritesNothing)
{
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 3));
    SetupToolRun tool(directory.path());
    ASSERT_TRUE(tool.read_until(ERASE_QUESTION));
    tool.send("\r");
    ASSERT_TRUE(tool.read_until(DURATION_PROMPT));
    tool.send("5\r");
    ASSERT_TRUE(tool.read_until(RESTART_QUESTION_END));
    tool.hang_up();
    // The hang-up's SIGHUP ends the tool unless it sees the end of its input first.
    test_support::ExitStatus status = tool.wait_exit();
    EXPECT_TRUE(status == EXITED_NORMALLY || status == test_support::ExitStatus::by_signal(SIGHUP)) << status;
    // The old file was deleted on the first answer, so a file found here would be one the tool had
    // written after losing its terminal.
    EXPECT_FALSE(exists(TOURNAMENT_INFO_FILE)) << "no answer, no tournament";
}

} // namespace
