// The built door run as a BBS runs it: every way out with its exit code, its messages and
// error.fil, the node lock between real processes, and the exact bytes the caller receives.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace test_support;

std::string config_text(const std::string& bbs_name, const std::string& sixth_line = "2",
    const std::string& drop_file = "DOOR.SYS")
{
    return "Vorlane Poker\n" + drop_file + "\n" + bbs_name + "\nThe Sysop\nunused\n" + sixth_line + "\n";
}

// A door directory with the configuration file and the remote example's DOOR.SYS.
struct DoorDirectory {
    // Lays down just two files, so a test that later finds score.fil, error.fil or doorbusy.fil
    // here knows that a run made it, unless the test wrote it itself.
    explicit DoorDirectory(const std::string& bbs_name = "Vorlane Test BBS")
    {
        directory.write_file("door.cfg", config_text(bbs_name));
        copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
    }
    // The door's clock moves only while the test waits for this door, a quarter of a second a
    // step: its pauses pass in steps it answers, and stand still while the test serves another.
    DoorRun run(
        LineKind line = LineKind::socket_pair, std::vector<std::string> arguments = { "door.cfg" }) const
    {
        DoorRun run;
        run.arguments = std::move(arguments);
        run.stepped_clock = true;
        run.step_while_waiting_ms = 250;
        // The run carries only the directory's path, so the DoorDirectory has to outlive the
        // process. The tests declare it before their DoorProcess, which C++ then destroys first.
        run.working_directory = directory.path();
        run.line = line;
        return run;
    }
    // The same run as an unprivileged user, for files that must be unreadable (root reads all).
    DoorRun run_as_nobody(LineKind line = LineKind::no_line) const
    {
        // The run starts setpriv instead of the door, and the door's binary becomes one of its
        // arguments. Clearing the groups matters as much as the two ids, since a supplementary
        // group kept from root could still open a file. The configuration file's name must stay
        // the last argument: the busy-node test swaps it through arguments.back().
        DoorRun unprivileged = run(line);
        unprivileged.program = "/usr/bin/setpriv";
        unprivileged.arguments
            = { "--reuid=65534", "--regid=65534", "--clear-groups", vpoker_binary(), "door.cfg" };
        return unprivileged;
    }
    ScratchDirectory directory;
};

// What the caller received from the outro on: the last clear screen before "Thanks for playing".
std::string from_the_outro(const std::string& received)
{
    // Searches back from the thanks for the clear screen that opens the outro and returns
    // everything from there to the end of the session, so a comparison with the result also
    // catches bytes sent after the goodbye. Without the thanks the result is empty; with it, a
    // clear screen must have come earlier, as the intro's does.
    std::size_t thanks = received.find("Thanks for playing");
    if (thanks == std::string::npos)
        return {};
    return received.substr(received.rfind("\x1b[2J", thanks));
}

// Tells whether a lock file is still the same file and not a new one under the old name. A path
// that cannot be looked at gives 0, so a test must check for 0 before it compares two results, or
// two missing files would count as equal.
ino_t inode_of(const std::string& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(ProgramExit, NoArgumentAsksForOne)
{
    // The argument list is left as DoorRun makes it, with no configuration file named. The message
    // is looked for in received() although the run has no caller's line.
    DoorRun run;
    run.line = LineKind::no_line;
    DoorProcess door(run);
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_NE(door.received().find("Command line argument required.  Refer to door documentation!\r\n"),
        std::string::npos)
        << printable(door.received());
}

TEST(ProgramExit, MalformedClockSettingsAreRefused)
{
    // One bad setting is tried per run. The first entry spells out its pair type and the braced
    // ones after it take theirs from it. The list holds words where a number is due, a number
    // below zero, a day that February does not have, step counts of 1 and 9, and a variable that
    // is set but empty, which must be refused and not taken for unset.
    for (auto setting : { std::pair<std::string, std::string> { "VPOKER_CLOCK_SCALE", "fast" },
             { "VPOKER_CLOCK_SCALE", "-2" }, { "VPOKER_CLOCK_START", "2026-02-30T10:00:00" },
             { "VPOKER_CLOCK_START", "yesterday" }, { "VPOKER_KILL_AFTER_STEP", "soon" },
             { "VPOKER_KILL_AFTER_STEP", "0" }, { "VPOKER_CLOCK_STEPS", "three" },
             { "VPOKER_CLOCK_STEPS", "1" }, { "VPOKER_CLOCK_STEPS", "9" }, { "VPOKER_CLOCK_STEPS", "" } }) {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.environment = { setting };
        run.line = LineKind::no_line;
        // Kept apart so that the complaint is looked for in the error output alone.
        run.error_output = ErrorOutput::separate;
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1))
            << setting.first << "=" << setting.second;
        // The exit code alone would prove little here, since a run without its configuration file
        // also ends with 1 and none is laid out for this one. The variable's name in the error
        // text shows that the setting was the cause.
        EXPECT_NE(door.error_text().find(setting.first), std::string::npos) << door.error_text();
    }
}

// A clock that takes steps moves only by them: a scale beside it is refused.
TEST(ProgramExit, AClockThatTakesStepsTakesNoScaleBesideIt)
{
    // The scale of 2 is a plain positive number, unlike the values refused above, and the clock is
    // switched to steps as well. The whole sentence is looked for, since a complaint about one
    // value could name a single variable too.
    DoorRun run;
    run.arguments = { "door.cfg" };
    run.environment = { { "VPOKER_CLOCK_SCALE", "2" } };
    run.stepped_clock = true;
    run.line = LineKind::no_line;
    run.error_output = ErrorOutput::separate;
    DoorProcess scaled(run);
    EXPECT_EQ(scaled.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_NE(scaled.error_text().find("VPOKER_CLOCK_STEPS and VPOKER_CLOCK_SCALE cannot both be set"),
        std::string::npos)
        << scaled.error_text();
}

// One way for a start to fail. The file in unreadable_file is looked at only when make_unreadable
// is set, and it must be one that the other fields cause to be written, since its mode is changed
// afterwards.
struct FileFailureCase {
    const char* name;
    std::string config; // empty: no configuration file at all
    bool door_sys_present;
    bool make_unreadable; // the named file exists but cannot be opened
    const char* unreadable_file;
    const char* screen_text;
    const char* error_file_line; // null: no error.fil
};

// A missing file and an unreadable one are told apart: a missing one is named on the screen and
// leaves no error.fil, while an unreadable one gives the general screen message and puts the
// details in error.fil. Both end with code 1 and leave no node lock behind.
TEST(ProgramExit, FileFailuresShowTheirWordsAndLeaveTheirErrorLine)
{
    SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR();
    const FileFailureCase cases[] = {
        { "configuration missing", "", true, false, "",
            "Cannot find door configuration file - Program Aborting\r\n", nullptr },
        { "configuration unreadable", config_text("BBS"), true, true, "door.cfg",
            "DOOR FILE ERROR - Read ERROR.FIL to identify problem area\r\n",
            "Cannot read door configuration file from READ_GAME_CFG function in MAIN\n" },
        { "DOOR.SYS missing", config_text("BBS"), false, false, "",
            "Cannot find DOOR.SYS - Program Aborting\r\n", nullptr },
        { "DOOR.SYS unreadable", config_text("BBS"), true, true, "DOOR.SYS",
            "DOOR FILE ERROR - Read ERROR.FIL to identify problem area\r\n",
            "Cannot read DOOR.SYS file from READ_NEW_DOOR_SYS function in MAIN\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory directory;
        // The door runs as another user than the directory's owner and must be able to create
        // error.fil here. It also gives the cases without error.fil their meaning: the file is
        // absent because none was written, not because the directory refused it.
        chmod(directory.path().c_str(), 0777);
        if (!c.config.empty())
            directory.write_file("door.cfg", c.config);
        if (c.door_sys_present)
            copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS");
        // Done after the files are written, as mode 0 takes away the owner's access too.
        if (c.make_unreadable)
            chmod(directory.file_path(c.unreadable_file).c_str(), 0);
        // Serves only to build the run; its own directory is replaced just below by the one
        // prepared for this case.
        DoorDirectory runner;
        DoorRun run = runner.run_as_nobody();
        run.working_directory = directory.path();
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_NE(door.received().find(c.screen_text), std::string::npos) << printable(door.received());
        auto error_file = directory.read_file("error.fil");
        if (c.error_file_line == nullptr)
            EXPECT_FALSE(error_file.has_value());
        else
            EXPECT_EQ(error_file.value_or("(none)"), c.error_file_line);
        // The start failed before a session began, so no lock may stay to trouble the next caller.
        EXPECT_FALSE(directory.exists("doorbusy.fil"));
    }
}

// The remote example's DOOR.SYS with some of its lines (counted from 1) replaced.
std::string remote_door_sys_with(
    std::vector<std::pair<std::size_t, std::string>> changes, std::size_t lines = 52)
{
    // Splits the example at its CR LF pairs, changes the chosen lines and joins them again, so
    // each case differs from a working drop file in just the lines it names.
    std::vector<std::string> kept;
    std::ifstream file(example_path("remote/DOOR.SYS"), std::ios::binary);
    const std::string example { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    for (std::size_t start = 0; start < example.size();) {
        std::size_t end = example.find("\r\n", start);
        kept.push_back(example.substr(start, end - start));
        // A last line without CR LF makes find return npos: substr then takes all that is left,
        // and setting start to the size ends the loop. Otherwise the next line begins two bytes
        // on, past the CR LF.
        start = end == std::string::npos ? example.size() : end + 2;
    }
    kept.resize(lines);
    for (const auto& [number, text] : changes)
        kept[number - 1] = text;
    std::string text;
    for (const std::string& line : kept)
        text += line + "\r\n";
    return text;
}

TEST(ProgramExit, ADropFileThatDescribesNoCallerIsACannotReadErrorAndNothingIsPlayed)
{
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "blank lines", "\r\n\r\n\r\n" },
        { "no caller's name", remote_door_sys_with({ { 10, "   " } }) },
        { "no time left", remote_door_sys_with({ { 19, "" } }) },
        { "time left that is no number", remote_door_sys_with({ { 19, "lots" } }) },
        { "cut before the time left", remote_door_sys_with({}, 18) },
        { "a DOOR32.SYS",
            "2\r\n0\r\n38400\r\nSome BBS 1.0\r\n1\r\nJane Public\r\nJanie\r\n100\r\n60\r\n1\r\n3\r\n" },
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        DoorDirectory door_directory;
        door_directory.directory.write_file("DOOR.SYS", bytes);
        DoorProcess door(door_directory.run());
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_NE(door.received().find("DOOR FILE ERROR - Read ERROR.FIL to identify problem area\r\n"),
            std::string::npos)
            << printable(door.received());
        EXPECT_EQ(door_directory.directory.read_file("error.fil").value_or("(none)"),
            "Cannot read DOOR.SYS file from READ_NEW_DOOR_SYS function in MAIN\n");
        // None of these was in the directory before the run, so finding one would mean that the
        // door had gone on to the lock, the tournament or the records before it turned the drop
        // file down.
        for (const char* untouched : { "score.fil", "tournmnt.fil", "tournmnt.ply", "doorbusy.fil" })
            EXPECT_FALSE(door_directory.directory.exists(untouched)) << untouched;
    }
    // The same file with the name and the time plays.
    DoorDirectory door_directory;
    // The counterpart to the cases above: the example goes through the same splitting and joining
    // with no line changed and is accepted, so the refusals come from the changed lines and not
    // from the rewriting.
    door_directory.directory.write_file("DOOR.SYS", remote_door_sys_with({}));
    DoorProcess door(door_directory.run());
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

TEST(ProgramExit, NodeLockThatCannotBeCreatedIsErrorThree)
{
    SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR();
    DoorDirectory door_directory;
    // The directory refuses new files to the door's user; error.fil is there to be rewritten.
    door_directory.directory.write_file("error.fil", "old\n");
    chmod(door_directory.directory.file_path("error.fil").c_str(), 0666);
    // Other users may enter and list the directory but not create files in it, so the door gets as
    // far as making its lock and fails there. The existing error.fil can still be written because
    // its own mode allows it.
    chmod(door_directory.directory.path().c_str(), 0755);
    DoorProcess door(door_directory.run_as_nobody(LineKind::socket_pair));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_NE(door.received().find("DOOR FILE ERROR - Read ERROR.FIL to identify problem area\r\n"),
        std::string::npos)
        << printable(door.received());
    // The whole content is compared, which also shows that the old text was replaced and not added
    // to.
    EXPECT_EQ(door_directory.directory.read_file("error.fil").value_or(""),
        "Cannot create DOORBUSY.FIL file from MAIN function in MAIN\n");
}

TEST(ProgramExit, ALinkPlantedAtErrorFilIsNotFollowed)
{
    SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR();
    DoorDirectory door_directory;
    ScratchDirectory elsewhere;
    elsewhere.write_file("precious", "precious\n");
    // Anyone may write to the target, so file permissions would not stop a door that followed the
    // link. That the text survives must then come from how error.fil is opened.
    chmod(elsewhere.file_path("precious").c_str(), 0666);
    // As in the case above the node lock cannot be made; error.fil is a link someone planted.
    ASSERT_EQ(symlink(elsewhere.file_path("precious").c_str(),
                  door_directory.directory.file_path("error.fil").c_str()),
        0);
    chmod(door_directory.directory.path().c_str(), 0755);
    DoorProcess door(door_directory.run_as_nobody(LineKind::socket_pair));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    // With error.fil refused the door has nowhere to leave its error line, so the caller's screen
    // has to say so.
    EXPECT_NE(door.received().find("Cannot write ERROR.FIL\r\n"), std::string::npos)
        << printable(door.received());
    EXPECT_EQ(elsewhere.read_file("precious").value_or(""), "precious\n");
}

TEST(ProgramExit, UnknownDropFileKindFailsTheOpenSilently)
{
    // The configuration names a drop file of another kind. The run ends with code 1 like the other
    // failed starts, but not one byte goes to the caller, hence the comparison with an empty
    // string.
    DoorDirectory door_directory;
    door_directory.directory.write_file("door.cfg", config_text("BBS", "0", "CHAIN.TXT"));
    DoorProcess door(door_directory.run());
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_EQ(door.received(), "");
}

// What a remote caller receives before the title and after the machine, byte for byte.
TEST(RemoteSession, CallerReceivesExactlyTheIntroAndOutro)
{
    DoorDirectory door_directory;
    DoorProcess door(door_directory.run());
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    // The name has 16 characters and follows 31 spaces, so it starts in column 32. Its line ends
    // in a bare LF; no CR is needed, because a cursor move to a fixed row and column comes next.
    const std::string intro = std::string("\r\n") + "\x1b[2J\x1b[1;32m\x1b[10;1H" + std::string(31, ' ')
        + "Vorlane Test BBS\n" + "\x1b[14;33H\x1b[0;37mp r e s e n t s\x1b[24;80H"
        + "\x1b[2J"; // the title follows
    const std::string outro = std::string("\x1b[2J\x1b[1;37m\x1b[9;32HThanks for playing")
        + "\x1b[11;1H\x1b[1;32m" + std::string(33, ' ') + "Vorlane Poker\n" + "\x1b[13;40H\x1b[1;37mon"
        + "\x1b[15;1H\x1b[0;37m" + std::string(32, ' ') + "Vorlane Test BBS\n" + "\x1b[24;80H\x1b[2J"
        + "\x1b[0;40m\r\n\x1b[1;32mReturning to system, Please wait...      \r\n";
    // The intro is compared as a prefix, since the title and the game follow it, while the outro
    // must match through to the last byte received. Passing both sides through printable keeps the
    // escape sequences legible when a comparison fails.
    EXPECT_EQ(printable(door.received().substr(0, intro.size())), printable(intro));
    EXPECT_EQ(printable(from_the_outro(door.received())), printable(outro));
    EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
}

// Columns count from 1, as in the cursor sequences, so a name written after 36 spaces stands in
// column 37.
struct CentringCase {
    const char* bbs_name;
    int intro_column;
    int outro_column;
};

TEST(RemoteSession, IntroAndOutroCentreTheNamesAsTheCallerSeesThem)
{
    // An even and an odd length, because the two screens round differently. The expected columns
    // fit (79 - length) / 2 leading spaces in the intro and (80 - length) / 2 in the outro, both
    // rounded down. Six letters give 36 and 37 spaces, so columns 37 and 38; seven letters give 36
    // both times, so column 37 on both screens.
    const CentringCase cases[] = { { "Abcdef", 37, 38 }, { "Abcdefg", 37, 37 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bbs_name);
        DoorDirectory door_directory(c.bbs_name);
        DoorProcess door(door_directory.run());
        CallerTerminal intro;
        door.attach_terminal(&intro);
        ASSERT_TRUE(door.read_until("p r e s e n t s", WAIT_MS));
        EXPECT_EQ(intro.find(c.bbs_name), std::make_optional(std::pair { 10, c.intro_column }));
        EXPECT_EQ(intro.find("p r e s e n t s"), std::make_optional(std::pair { 14, 33 }));
        EXPECT_EQ(intro.colour_at(10, c.intro_column), colour_from_sgr("1;32"));
        EXPECT_EQ(intro.colour_at(14, 33), colour_from_sgr("0;37"));
        EXPECT_EQ(intro.cursor(), std::make_pair(24, 80));

        // Detached so that the title and machine screens are not drawn over the intro. The
        // terminal is also declared after the door and is destroyed before it, so the door should
        // not keep a pointer to it.
        door.attach_terminal(nullptr);
        ASSERT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        // The outro as it stands before its closing clear screen.
        std::string outro_bytes = from_the_outro(door.received());
        // The cursor move is 8 bytes long. Adding 8 keeps the move itself, which the cursor check
        // below relies on, and drops the clear screen after it that would wipe the outro.
        outro_bytes = outro_bytes.substr(0, outro_bytes.rfind("\x1b[24;80H") + 8);
        CallerTerminal outro;
        outro.feed(outro_bytes);
        EXPECT_EQ(outro.cursor(), std::make_pair(24, 80));
        EXPECT_EQ(outro.find("Thanks for playing"), std::make_optional(std::pair { 9, 32 }));
        EXPECT_EQ(outro.find("Vorlane Poker"), std::make_optional(std::pair { 11, 34 }));
        EXPECT_EQ(outro.find("on"), std::make_optional(std::pair { 13, 40 }));
        EXPECT_EQ(outro.find(c.bbs_name), std::make_optional(std::pair { 15, c.outro_column }));
        EXPECT_EQ(outro.colour_at(9, 32), colour_from_sgr("1;37"));
        EXPECT_EQ(outro.colour_at(11, 34), colour_from_sgr("1;32"));
        EXPECT_EQ(outro.colour_at(15, c.outro_column), colour_from_sgr("0;37"));
    }
}

TEST(RemoteSession, PlainCallerGetsNoColourSequences)
{
    DoorDirectory door_directory;
    std::string door_sys = door_directory.directory.read_file("DOOR.SYS").value();
    // The line breaks belong to the search, so only a line that is exactly GR matches, and the
    // replacement has the same 6 bytes. If the example had no such line, replace would throw and
    // the test would fail instead of running with a colour caller.
    door_sys.replace(door_sys.find("\r\nGR\r\n"), 6, "\r\nNG\r\n");
    door_directory.directory.write_file("DOOR.SYS", door_sys);
    DoorProcess door(door_directory.run());
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    std::string intro = door.received().substr(0, door.received().find("p r e s e n t s"));
    std::string outro = from_the_outro(door.received());
    // These are the three colours that the intro and outro use for a colour caller. Clear screens
    // and cursor moves are not looked for, so a plain caller may still get them.
    for (const char* colour : { "\x1b[1;32m", "\x1b[0;37m", "\x1b[1;37m" }) {
        EXPECT_EQ(intro.find(colour), std::string::npos) << printable(colour);
        EXPECT_EQ(outro.find(colour), std::string::npos) << printable(colour);
    }
    EXPECT_NE(door.received().find("Returning to system"), std::string::npos);
}

TEST(RemoteSession, OverACookedPtyTheBytesArriveUntranslatedAndTheModeComesBack)
{
    DoorDirectory door_directory;
    DoorProcess door(door_directory.run(LineKind::pty));
    ASSERT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    // The BBS's pty adds a CR before every LF in cooked mode; the door's raw mode must not.
    EXPECT_NE(door.received().find("Vorlane Test BBS\n\x1b[14;33H"), std::string::npos)
        << printable(door.received());
    // The search above wants the name followed by a bare LF, and this one rules out a copy with CR
    // LF anywhere in the session.
    EXPECT_EQ(door.received().find("BBS\r\n\x1b[14;33H"), std::string::npos);
}

TEST(RemoteSession, CallerHangingUpEndsTheSessionWithCodeOne)
{
    for (LineKind line : { LineKind::socket_pair, LineKind::pty }) {
        DoorDirectory door_directory;
        DoorProcess door(door_directory.run(line));
        ASSERT_TRUE(door.read_until("p r e s e n t s", WAIT_MS));
        // Seen while the session runs, so that the file's absence after the hang-up shows it was
        // removed and not that it was never made.
        EXPECT_TRUE(door_directory.directory.exists("doorbusy.fil"));
        door.close_line();
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
    }
}

TEST(RemoteSession, HangUpAndTerminationSignalsEndTheSession)
{
    // After SIGHUP the line counts as lost and no carrier message may be sent down it. SIGTERM and
    // SIGINT leave the line standing, so the caller still gets the goodbye. In all three cases the
    // exit code is 1 and the lock is gone.
    for (int signal_number : { SIGHUP, SIGTERM, SIGINT }) {
        DoorDirectory door_directory;
        DoorProcess door(door_directory.run());
        ASSERT_TRUE(door.read_until("p r e s e n t s", WAIT_MS));
        door.send_signal(signal_number);
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1)) << strsignal(signal_number);
        EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
        if (signal_number == SIGHUP)
            EXPECT_EQ(door.received().find("CARRIER LOST"), std::string::npos)
                << "nothing is sent to a lost line";
        else
            EXPECT_NE(door.received().find("Returning to system, Please wait..."), std::string::npos);
    }
}

// A telnet caller's Enter may arrive as CR NUL: the NUL is padding, and the next key counts.
TEST(RemoteSession, EnterAsCrNulDoesNotSwallowTheNextKey)
{
    DoorDirectory door_directory;
    DoorProcess door(door_directory.run());
    ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
    // The length is given because a string built from the literal alone would stop at the NUL and
    // send just the CR. The p goes out in the same write, so a door that took the NUL for a key,
    // or dropped the byte after it, would not open the betting menu.
    door.send(std::string("\r\0p", 3));
    EXPECT_TRUE(door.read_until("}nsert Coin/{", WAIT_MS)) << "P opened the betting menu";
    door.close_line();
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
}

// A BBS follows the hang-up with SIGTERM within seconds: by then the records are saved.
TEST(RemoteSession, TerminationRightAfterAHangUpFindsTheRecordsSaved)
{
    DoorDirectory door_directory;
    DoorProcess door(door_directory.run());
    ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
    // The two signals go out with no wait between them, so the second may arrive while the door is
    // still ending the session for the first. The records must be written and the lock removed
    // even so.
    door.send_signal(SIGHUP);
    door.send_signal(SIGTERM);
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_TRUE(door_directory.directory.exists("score.fil")) << "saved before the end";
    EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
}

TEST(NodeLock, SecondNodeSeesTheBusyMessageAndLeavesTheLockAlone)
{
    SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR();
    DoorDirectory door_directory;
    // The first node's clock stands still while the test serves the others, so it is still in
    // its intro while they run.
    DoorProcess first(door_directory.run());
    ASSERT_TRUE(first.read_until("p r e s e n t s", WAIT_MS));
    std::string lock_path = door_directory.directory.file_path("doorbusy.fil");
    // The file number is remembered because the name alone proves nothing: a second node that
    // deleted the lock and made its own would leave a doorbusy.fil too, but normally one with
    // another number.
    ino_t lock_inode = inode_of(lock_path);
    ASSERT_NE(lock_inode, 0u);

    DoorProcess second(door_directory.run());
    CallerTerminal screen;
    second.attach_terminal(&screen);
    ASSERT_TRUE(second.read_until("Please try again later!", WAIT_MS));
    EXPECT_EQ(screen.find("This door is currently being played on another node!"),
        std::make_optional(std::pair { 12, 14 }));
    EXPECT_EQ(screen.find("Please try again later!"), std::make_optional(std::pair { 13, 28 }));
    // A busy door is an ordinary outcome for the BBS, so the code is 0, unlike the failed starts
    // above.
    EXPECT_EQ(second.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(inode_of(lock_path), lock_inode) << "the first node's lock is untouched";

    // A run that fails on its configuration file leaves the playing node's lock in place.
    door_directory.directory.write_file("broken.cfg", "");
    chmod(door_directory.directory.file_path("broken.cfg").c_str(), 0);
    DoorRun broken = door_directory.run_as_nobody();
    // The last argument is the configuration file's name, so this run differs from an ordinary one
    // in that file alone. It fails while the first node plays, and its clean-up must not remove a
    // lock it does not hold.
    broken.arguments.back() = "broken.cfg";
    DoorProcess failing(broken);
    EXPECT_EQ(failing.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_EQ(inode_of(lock_path), lock_inode);

    first.close_line();
    EXPECT_EQ(first.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
    DoorProcess later(door_directory.run());
    ASSERT_TRUE(quit_at_the_machine(later));
    EXPECT_EQ(later.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_NE(later.received().find("Thanks for playing"), std::string::npos)
        << "the lock is gone for later runs";
}

TEST(NodeLock, AKilledSessionsLockIsTakenOverByTheNextCaller)
{
    DoorDirectory door_directory;
    DoorProcess killed(door_directory.run());
    ASSERT_TRUE(killed.read_until("p r e s e n t s", WAIT_MS));
    // SIGKILL cannot be caught, so the door gets no chance to clean up and its lock file stays.
    // The next caller must nevertheless play: the file being there does not by itself mean that a
    // node is busy.
    killed.send_signal(SIGKILL);
    EXPECT_EQ(killed.wait_exit(WAIT_MS), ExitStatus::by_signal(SIGKILL));
    ASSERT_TRUE(door_directory.directory.exists("doorbusy.fil")) << "a killed door leaves its file";

    DoorProcess next(door_directory.run());
    ASSERT_TRUE(quit_at_the_machine(next));
    EXPECT_EQ(next.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_NE(next.received().find("Thanks for playing"), std::string::npos) << printable(next.received());
    // The session that took over the leftover file also removes it, so nothing of the killed one
    // remains.
    EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
}

TEST(NodeLock, ManyNodesStartingAtOnceLetExactlyOnePlay)
{
    // Nodes that start together may race to create the file or to take over one that a dead
    // session left. Both starting points must end with a single player.
    for (bool stale_file_first : { false, true }) {
        SCOPED_TRACE(stale_file_first ? "over a stale lock file" : "no lock file");
        DoorDirectory door_directory;
        if (stale_file_first)
            door_directory.directory.write_file("doorbusy.fil", "");
        // The winner holds the lock at its machine menu until the caller quits there, so all the
        // others meet it held. Each node's clock moves only while the test waits for that node,
        // so the menu's idle time-out does not end the winner while the others are served: its
        // normal quit and exit code below show that it played on to the end.
        const DoorRun run = door_directory.run();
        constexpr int NODES = 12;
        std::vector<std::unique_ptr<DoorProcess>> nodes;
        // All twelve are started before the first is waited for, so that their attempts at the
        // lock can overlap.
        for (int i = 0; i < NODES; ++i)
            nodes.push_back(std::make_unique<DoorProcess>(run));
        DoorProcess* winner = nullptr;
        int busy = 0;
        for (auto& node : nodes) {
            ASSERT_TRUE(node->read_until(
                [](std::string_view received) {
                    // Each node must end up in one of two ways, with the intro or with the busy
                    // message, and the wait accepts either because the winner is not known
                    // beforehand.
                    return received.find("p r e s e n t s") != std::string_view::npos
                        || received.find("Please try again later!") != std::string_view::npos;
                },
                WAIT_MS));
            if (node->received().find("p r e s e n t s") != std::string::npos) {
                EXPECT_EQ(winner, nullptr) << "a second node is playing";
                winner = node.get();
            } else {
                EXPECT_EQ(node->wait_exit(WAIT_MS), ExitStatus::with_code(0));
                ++busy;
            }
        }
        ASSERT_NE(winner, nullptr);
        // With twelve nodes and one winner, eleven must have been turned away. Together with the
        // check in the loop this rules out both two players and none.
        EXPECT_EQ(busy, NODES - 1);
        ASSERT_TRUE(quit_at_the_machine(*winner));
        EXPECT_EQ(winner->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_NE(winner->received().find("Thanks for playing"), std::string::npos);
        EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
    }
}

} // namespace
