// The process helpers, run with ordinary programs in place of the door: the line must be the
// kind asked for, nothing may hang, and a hang-up must reach the child as it would under a BBS.
#include "support/door_process.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/caller_terminal.h"

namespace {

using test_support::DoorProcess;
using test_support::DoorRun;
using test_support::ErrorOutput;
using test_support::ExitStatus;
using test_support::LineKind;
using test_support::ScratchDirectory;

// An upper bound for waits that should succeed. Waits that are meant to run out use a much shorter
// time of their own.
constexpr int PATIENCE_MS = 5000;

// /dev/tty opens only for a process that has a controlling terminal.
const std::string CONTROLLING_TERMINAL_CHECK
    = "if true </dev/tty 2>/dev/null; then echo has-controlling-terminal; else echo no-controlling-terminal; "
      "fi";

std::set<std::string> words_of(const std::string& text)
{
    // Whole words are compared because stty writes a setting that is off with a leading minus: a
    // plain search for "echo" would also find it inside "-echo".
    std::set<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.insert(word);
    }
    return words;
}

DoorRun shell(const std::string& script, LineKind line = LineKind::socket_pair)
{
    DoorRun run;
    run.program = "/bin/sh";
    // The script is a single argument of -c, so its quotes and spaces reach the shell unchanged.
    run.arguments = { "-c", script };
    run.line = line;
    return run;
}

// --- Lines --------------------------------------------------------------------------------

struct LineCase {
    LineKind line;
    const char* name;
    const char* received; // what "printf 'hello\n'" arrives as
};

TEST(DoorProcessLine, OutputAndExitCodeArriveOnEveryKindOfLine)
{
    const LineCase cases[] = {
        { LineKind::socket_pair, "socket pair", "hello\n" },
        { LineKind::pty, "pty", "hello\r\n" }, // the cooked pty adds the CR, as a BBS's does
        { LineKind::no_line, "no line", "hello\n" },
    };
    for (const LineCase& test : cases) {
        SCOPED_TRACE(test.name);
        // An exit code of 7 cannot be mistaken for plain success or a common failure, so it shows
        // that the child's own code comes through.
        DoorProcess door(shell("printf 'hello\\n'; exit 7", test.line));
        ASSERT_TRUE(door.started()) << door.start_error();
        EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(7));
        // Reading after the wait gives the complete output, because wait_exit goes on collecting
        // from the line until the child has ended.
        EXPECT_EQ(door.received(), test.received);
        // Nothing more may arrive after the exit: either the end of the line has been seen, or one
        // last short read comes back empty.
        EXPECT_TRUE(door.peer_closed() || door.read_available(100).empty());
    }
}

TEST(DoorProcessLine, PtyIsACookedControllingTerminal)
{
    DoorProcess door(shell("tty; stty -a; stty size; " + CONTROLLING_TERMINAL_CHECK, LineKind::pty));
    ASSERT_TRUE(door.started()) << door.start_error();
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    const std::string& output = door.received();
    EXPECT_NE(output.find("/dev/pts/"), std::string::npos) << output;
    const std::set<std::string> settings = words_of(output);
    for (const char* setting : { "icanon", "echo", "isig", "icrnl", "ixon", "opost", "onlcr" }) {
        EXPECT_EQ(settings.count(setting), 1u) << setting << " is not set: " << output;
    }
    // stty prints rows before columns. The CR in front of the LF is added by the pty's own output
    // processing.
    EXPECT_NE(output.find("25 80\r\n"), std::string::npos) << output;
    EXPECT_NE(output.find("has-controlling-terminal"), std::string::npos) << output;
}

TEST(DoorProcessLine, RawPtyAndSocketAreNotCooked)
{
    DoorRun raw = shell("stty -a", LineKind::pty);
    raw.raw_pty = true;
    DoorProcess raw_door(raw);
    ASSERT_TRUE(raw_door.started()) << raw_door.start_error();
    EXPECT_EQ(raw_door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    const std::set<std::string> settings = words_of(raw_door.received());
    // The leading minus is how stty shows that a setting is off, and words_of keeps it as part of
    // the word.
    for (const char* setting : { "-icanon", "-echo", "-opost" }) {
        EXPECT_EQ(settings.count(setting), 1u) << setting << " missing from: " << raw_door.received();
    }

    // tty itself fails on a socket, but the shell's exit code is that of its last command, the
    // check, so 0 is still expected below.
    DoorProcess socket_door(shell("tty; " + CONTROLLING_TERMINAL_CHECK));
    ASSERT_TRUE(socket_door.started()) << socket_door.start_error();
    EXPECT_EQ(socket_door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    EXPECT_NE(socket_door.received().find("not a tty"), std::string::npos) << socket_door.received();
    EXPECT_NE(socket_door.received().find("no-controlling-terminal"), std::string::npos);
}

TEST(DoorProcessLine, CallerTypesThroughTheCookedPty)
{
    DoorProcess door(shell("read line; printf '[%s]' \"$line\"", LineKind::pty));
    ASSERT_TRUE(door.started()) << door.start_error();
    ASSERT_TRUE(door.send("ping\r"));
    // The line discipline echoes the typing and turns the caller's CR into the program's LF.
    EXPECT_TRUE(door.read_until("ping\r\n", PATIENCE_MS));
    // The brackets set the program's answer apart from the echo, which has the bare word. They
    // also show that the shell got the line without its line ending.
    EXPECT_TRUE(door.read_until("[ping]", PATIENCE_MS));
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
}

TEST(DoorProcessLine, SocketCarriesBytesUnchanged)
{
    DoorProcess door(shell("cat"));
    ASSERT_TRUE(door.started()) << door.start_error();
    // The length is given because the bytes contain a zero, at which a plain C string would end
    // and lose the FF after it. The CR LF and the bytes above 7F would show a translation or a cut
    // on the way.
    const std::string bytes = std::string("\x1b[2J\r\n\xC9\xCD\x00\xFF", 10);
    ASSERT_TRUE(door.send(bytes));
    EXPECT_TRUE(door.read_until(bytes, PATIENCE_MS));
    EXPECT_EQ(door.received(), bytes);
    // cat copies until it reads end of file, so closing the line is what lets it finish with code
    // 0.
    door.close_line();
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
}

TEST(DoorProcessLine, ReceivedBytesReachAnAttachedTerminal)
{
    test_support::CallerTerminal terminal;
    // The octal escapes are the CP437 bytes C9, CD and BB, the glyphs looked for below, placed at
    // row 5, column 3 after a clear.
    DoorProcess door(shell("printf '\\033[2J\\033[5;3H\\311\\315\\273'"));
    ASSERT_TRUE(door.started()) << door.start_error();
    door.attach_terminal(&terminal);
    // The predicate ignores the text it is given and asks the terminal, so this passes only if
    // received bytes are fed to the attached terminal before the predicate is tried.
    EXPECT_TRUE(door.read_until([&](std::string_view) { return terminal.contains("╔═╗"); }, PATIENCE_MS));
    EXPECT_EQ(terminal.find("╔═╗"), std::pair(5, 3));
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
}

// A child that writes far more than a pty or socket buffer holds must not block forever
// while the test waits for it to end.
TEST(DoorProcessLine, WaitingForExitKeepsReadingTheLine)
{
    for (const LineKind line : { LineKind::socket_pair, LineKind::pty }) {
        DoorProcess door(shell("head -c 1000000 /dev/zero", line));
        ASSERT_TRUE(door.started()) << door.start_error();
        EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
        // The pty's output processing rewrites line feeds but not zero bytes, so the same count is
        // expected on both kinds of line.
        EXPECT_EQ(door.received().size(), 1000000u);
    }
}

// --- Reading ------------------------------------------------------------------------------

TEST(DoorProcessRead, ReadUntilMovesPastEachMatch)
{
    // The pauses separate the writes, so the reader meets them as several arrivals and has to wait
    // between matches.
    DoorProcess door(shell("printf 'one\\n'; sleep 0.1; printf 'two\\n'; sleep 0.1; printf 'one\\n'"));
    ASSERT_TRUE(door.started()) << door.start_error();
    EXPECT_TRUE(door.read_until("one", PATIENCE_MS));
    EXPECT_TRUE(door.read_until("two", PATIENCE_MS));
    // The second "one" must be waited for, not found again in the first.
    EXPECT_TRUE(door.read_until("one", PATIENCE_MS));
    // Moving past a match changes only where the next search starts: received() still holds the
    // output from the beginning.
    EXPECT_EQ(door.received(), "one\ntwo\none\n");
    // After the last match just a line feed is left, so the search must fail and not go back to an
    // earlier "one".
    EXPECT_FALSE(door.read_until("one", 200));
}

TEST(DoorProcessRead, ReadUntilGivesUpAtOnceWhenTheChildClosesTheLine)
{
    DoorProcess door(shell("printf 'abc'"));
    ASSERT_TRUE(door.started()) << door.start_error();
    const auto start = std::chrono::steady_clock::now();
    // The limit given is far above the 5 seconds allowed below, so a return in time can only come
    // from noticing that the line was closed.
    const ::testing::AssertionResult result = door.read_until("xyz", 20000);
    EXPECT_FALSE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The failure message quotes what did arrive, so that a failed wait can be understood from the
    // test log.
    EXPECT_NE(std::string(result.message()).find("\"abc\""), std::string::npos) << result.message();
    EXPECT_TRUE(door.peer_closed());
}

TEST(DoorProcessRead, ReadAvailableWaitsForItsTimeoutAtMost)
{
    DoorProcess door(shell("sleep 0.3; printf 'late'; sleep 5"));
    ASSERT_TRUE(door.started()) << door.start_error();
    const auto start = std::chrono::steady_clock::now();
    // The child is silent for 300 ms, so a 50 ms read ends empty, and the next, longer read
    // returns when the text arrives without using up its limit.
    EXPECT_EQ(door.read_available(50), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(door.read_available(PATIENCE_MS), "late");
    // The child still sleeps with the line open, so the empty result comes from 100 ms of silence
    // and not from the line's end.
    EXPECT_EQ(door.read_until_quiet(100, PATIENCE_MS), "");
}

TEST(DoorProcessSend, WaitUntilReadHoldsUntilTheChildHasReadEverything)
{
    // The shell reads its line a byte at a time and then reads nothing more.
    DoorProcess door(shell("read line; printf 'got %s\\n' \"$line\"; sleep 30"));
    ASSERT_TRUE(door.started()) << door.start_error();
    ASSERT_TRUE(door.send("first\n"));
    EXPECT_TRUE(door.wait_until_read(PATIENCE_MS));
    EXPECT_TRUE(door.read_until("got first\n", PATIENCE_MS));
    ASSERT_TRUE(door.send("unread"));
    // By now the shell has its one line and is sleeping, so these bytes stay unread and the wait
    // has to run out after 200 ms.
    const ::testing::AssertionResult unread = door.wait_until_read(200);
    EXPECT_FALSE(unread);
    EXPECT_NE(std::string(unread.message()).find("left what was sent unread"), std::string::npos)
        << unread.message();

    DoorProcess on_a_pty(shell("sleep 30", LineKind::pty));
    EXPECT_FALSE(on_a_pty.wait_until_read(PATIENCE_MS)) << "a pty does not tell";
}

TEST(DoorProcessRead, ErrorOutputCanBeKeptApart)
{
    const char* script = "echo out; echo err >&2";
    DoorRun apart = shell(script);
    // With the error output apart, the caller's line must carry "out" alone, which is how a test
    // can tell stray diagnostics from what a caller sees.
    apart.error_output = ErrorOutput::separate;
    DoorProcess apart_door(apart);
    ASSERT_TRUE(apart_door.started()) << apart_door.start_error();
    EXPECT_EQ(apart_door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    EXPECT_EQ(apart_door.received(), "out\n");
    EXPECT_EQ(apart_door.error_text(), "err\n");

    DoorProcess together_door(shell(script));
    ASSERT_TRUE(together_door.started()) << together_door.start_error();
    EXPECT_EQ(together_door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    // By default both outputs share the line. The shell runs the two echoes one after the other,
    // so their order is fixed.
    EXPECT_EQ(together_door.received(), "out\nerr\n");
}

// --- Start --------------------------------------------------------------------------------

TEST(DoorProcessStart, EnvironmentAndWorkingDirectoryAreTheRunsOwn)
{
    ScratchDirectory directory;
    // The variable is set before the process is constructed and removed straight after. The child
    // still sees it, since its environment is fixed when it starts.
    setenv("VPOKER_HARNESS_INHERITED", "from-test", 1);
    // The script writes to a relative path, so finding out.txt in the scratch directory already
    // shows where the child ran, and pwd confirms it.
    DoorRun run = shell("printf '%s|%s|%s' \"$VPOKER_CLOCK_SCALE\" \"$VPOKER_HARNESS_INHERITED\" \"$HOME\" "
                        "> out.txt; pwd -P >> out.txt");
    // HOME is normally inherited as well, so the value expected below shows that the run's own
    // setting wins over the inherited one.
    run.environment = { { "VPOKER_CLOCK_SCALE", "50" }, { "HOME", "/nowhere" } };
    run.working_directory = directory.path();
    DoorProcess door(run);
    unsetenv("VPOKER_HARNESS_INHERITED");
    ASSERT_TRUE(door.started()) << door.start_error();
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    // pwd -P prints the path with symbolic links resolved, so the expected path is resolved too,
    // or a linked temporary directory would fail the comparison.
    const std::string real_path = std::filesystem::canonical(directory.path()).string();
    EXPECT_EQ(directory.read_file("out.txt"), "50|from-test|/nowhere" + real_path + "\n");

    // The form ${HOME-unset} gives "unset" only when the variable does not exist at all. An empty
    // HOME would print nothing, so the two cases stay distinct.
    DoorRun bare = shell("printf '[%s|%s]' \"$VPOKER_CLOCK_SCALE\" \"${HOME-unset}\"");
    bare.inherit_environment = false;
    bare.environment = { { "VPOKER_CLOCK_SCALE", "2" } };
    DoorProcess bare_door(bare);
    ASSERT_TRUE(bare_door.started()) << bare_door.start_error();
    EXPECT_EQ(bare_door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    EXPECT_EQ(bare_door.received(), "[2|unset]");
}

TEST(DoorProcessStart, FailuresToStartAreReported)
{
    DoorRun missing;
    missing.program = "/nonexistent/vpoker";
    DoorProcess missing_door(missing);
    // A program that cannot be run must show up here as a failed start, with its name and the
    // system's reason, and not later as a child with an odd exit code.
    EXPECT_FALSE(missing_door.started());
    EXPECT_NE(missing_door.start_error().find("/nonexistent/vpoker"), std::string::npos);
    EXPECT_NE(missing_door.start_error().find("No such file"), std::string::npos)
        << missing_door.start_error();

    // The program itself is valid, so the failure can only come from the directory, and the
    // message must say so.
    DoorRun elsewhere = shell("true");
    elsewhere.working_directory = "/nonexistent-directory";
    DoorProcess elsewhere_door(elsewhere);
    EXPECT_FALSE(elsewhere_door.started());
    EXPECT_NE(elsewhere_door.start_error().find("working directory"), std::string::npos)
        << elsewhere_door.start_error();
}

TEST(DoorProcessStart, ProgramIsFoundOnThePath)
{
    DoorRun run;
    // The name has no slash, so it has to be looked up along PATH. The other tests give a full
    // path.
    run.program = "echo";
    run.arguments = { "found" };
    run.line = LineKind::no_line;
    DoorProcess door(run);
    ASSERT_TRUE(door.started()) << door.start_error();
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(0));
    EXPECT_EQ(door.received(), "found\n");
}

// --- Ends ---------------------------------------------------------------------------------

TEST(DoorProcessEnd, HangingUpAPtySendsTheChildSighup)
{
    DoorRun run;
    // sleep runs without a shell around it, so the status read below belongs to the very process
    // that was hung up on.
    run.program = "/bin/sleep";
    run.arguments = { "60" };
    run.line = LineKind::pty;
    DoorProcess door(run);
    ASSERT_TRUE(door.started()) << door.start_error();
    door.close_line();
    // sleep does not handle SIGHUP, so the signal ends it well before its 60 seconds and the
    // status names the signal, not an exit code.
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::by_signal(SIGHUP));
}

TEST(DoorProcessEnd, HangingUpASocketIsEndOfFile)
{
    // read fails at end of file, which ends the loop and leads to exit 4. That code shows the
    // script ran on to its last command and was not killed by a signal.
    DoorProcess door(shell("while read line; do :; done; exit 4"));
    ASSERT_TRUE(door.started()) << door.start_error();
    ASSERT_TRUE(door.send("a line\n"));
    door.close_line();
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::with_code(4));
    // Sending on a line that was closed reports false to the test.
    EXPECT_FALSE(door.send("too late"));
}

// The child starts with default dispositions even when the test runner ignores a signal,
// as it would under nohup.
TEST(DoorProcessEnd, SignalsReachTheChildWithDefaultDispositions)
{
    struct sigaction ignore { };
    struct sigaction previous { };
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, unlike one with a handler. Unless the start
    // puts the default back, sleep would inherit this and outlast the SIGTERM sent below.
    sigaction(SIGTERM, &ignore, &previous);
    DoorRun run;
    run.program = "/bin/sleep";
    run.arguments = { "60" };
    DoorProcess door(run);
    // The test process gets its own disposition back as soon as the child has been started, before
    // an assertion can return early and leave SIGTERM ignored for later tests.
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(door.started()) << door.start_error();
    EXPECT_TRUE(door.send_signal(SIGTERM));
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), ExitStatus::by_signal(SIGTERM));
    // The child's end has been collected by now and its process number may be given to another
    // process, so no signal may be sent to it.
    EXPECT_FALSE(door.send_signal(SIGTERM));
}

TEST(DoorProcessEnd, AChildThatNeverEndsIsKilledAndFailsTheTest)
{
    DoorRun run;
    run.program = "/bin/sleep";
    run.arguments = { "60" };
    DoorProcess door(run);
    ASSERT_TRUE(door.started()) << door.start_error();
    const auto start = std::chrono::steady_clock::now();
    ExitStatus status;
    {
        ::testing::TestPartResultArray failures;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // wait_exit records its timeout as a failure of the running test. The reporter above
        // catches that failure, so it can be examined without failing this test.
        status = door.wait_exit(200);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("did not exit within 200 ms"),
            std::string::npos);
    }
    // The child would sleep for 60 seconds, so returning this soon shows that it was killed and
    // not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(status.timed_out);
    EXPECT_EQ(status.signal, SIGKILL);
    // A second wait returns the status already stored. It runs outside the reporter's scope, so
    // recording the timeout again would fail this test.
    EXPECT_EQ(door.wait_exit(PATIENCE_MS), status);
}

// --- Scratch directories ------------------------------------------------------------------

TEST(ScratchDirectoryTest, FilesAreWrittenReadAndRemovedWithTheDirectory)
{
    // The path is kept outside the block, so that it can be checked once the directory object has
    // been destroyed.
    std::string path;
    {
        ScratchDirectory directory;
        path = directory.path();
        ASSERT_FALSE(path.empty());
        EXPECT_FALSE(directory.exists("score.fil"));
        // A missing file gives no value at all, which keeps it distinct from a file that exists
        // and is empty.
        EXPECT_EQ(directory.read_file("score.fil"), std::nullopt);
        // The length of 5 keeps the leading zero byte, where a plain C string would come out
        // empty. The bytes must return unchanged, line ending included.
        const std::string bytes("\x00\x01\xFF\r\n", 5);
        ASSERT_TRUE(directory.write_file("score.fil", bytes));
        // Neither folder exists yet, so writing the file has to create both.
        ASSERT_TRUE(directory.write_file("nodes/2/DOOR.SYS", "COM1:\r\n"));
        EXPECT_TRUE(directory.exists("score.fil"));
        EXPECT_EQ(directory.read_file("score.fil"), bytes);
        EXPECT_EQ(directory.read_file("nodes/2/DOOR.SYS"), "COM1:\r\n");
        EXPECT_TRUE(directory.remove("score.fil"));
        EXPECT_FALSE(directory.exists("score.fil"));
        ScratchDirectory other;
        // Both directories exist at this moment, so two tests' files cannot meet in one place.
        EXPECT_NE(other.path(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScratchDirectoryTest, FilesAndFoldersAreCopiedIn)
{
    ScratchDirectory source;
    ASSERT_TRUE(source.write_file("bbs/DOOR.SYS", "COM0:\r\n"));
    ASSERT_TRUE(source.write_file("bbs/deep/DORINFO1.DEF", "x"));
    ScratchDirectory target;
    // A folder is copied with what lies below it and takes the name given, so bbs/deep becomes
    // node1/deep. A single file is handled by the same call.
    EXPECT_TRUE(test_support::copy_into(target, source.file_path("bbs"), "node1"));
    EXPECT_TRUE(test_support::copy_into(target, source.file_path("bbs/DOOR.SYS"), "DOOR.SYS"));
    EXPECT_EQ(target.read_file("node1/DOOR.SYS"), "COM0:\r\n");
    EXPECT_EQ(target.read_file("node1/deep/DORINFO1.DEF"), "x");
    EXPECT_EQ(target.read_file("DOOR.SYS"), "COM0:\r\n");

    // The inner check passes because the copy returns false, so the one failure expected here is
    // the copy's own, and its text must name the missing example.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_FALSE(test_support::copy_example(ScratchDirectory {}, "no-such-example")), "no-such-example");
}

} // namespace
