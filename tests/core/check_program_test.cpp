// `vpoker CHECK`, the built binary over a table of set-ups: the facts it prints, its verdict and
// exit code, and a data directory left exactly as it was.
#include "platform/change_journal.h"
#include "support/door_process.h"
#include "support/foreign_lock_holder.h"
#include "support/scratch_directory.h"
#include "support/wait_limit.h"
#include "tournament/handed_results.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace test_support;

// Names the user by effective uid, the id that new files belong to and that permission checks go
// by. An id with no passwd entry comes back as its digits, so the text is not empty either way.
// The lock file tests put this name into the lines they expect, both as the owner of a file and as
// the argument of the printed chown.
std::string this_user()
{
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// CHECK run in the directory with no line, its standard error apart, given door.cfg.
DoorRun check_run(const ScratchDirectory& directory)
{
    DoorRun run;
    run.working_directory = directory.path();
    run.line = LineKind::no_line;
    // Kept apart so that received() holds standard output alone, which is searched for facts and
    // the verdict, while error_text() can be required to be empty.
    run.error_output = ErrorOutput::separate;
    // The bare name door.cfg is looked up in working_directory. The set-ups for an unwritable and
    // for a removed directory replace the whole list, since they start another program that then
    // starts the binary.
    run.arguments = { "CHECK", "door.cfg", "--stdio" };
    return run;
}

const std::string DOOR_CFG = "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n";
const std::string LINE_TOO_LONG_FIX = "give the drop file a path relative to the data directory or a "
                                      "shorter link, or start the door with run-vpoker.sh";
const std::string DOOR32_SYS = "2\n5\n57600\nSome BBS\n1\nTest Caller\nTester\n100\n60\n1\n1\n";

// What is compared before and after a run. The size is kept beside the bytes because links and
// doorbusy.fil are never read: for them size, mode and time are what gives a change away.
struct Entry {
    std::string bytes;
    std::int64_t size = 0;
    mode_t mode = 0;
    std::int64_t modified_ns = 0;
    // Compares all four fields, which also lets two whole snapshots be compared with a single ==.
    bool operator==(const Entry&) const = default;
};

// Every name in the directory with its bytes, mode and modification time.
std::map<std::string, Entry> snapshot(const std::string& directory)
{
    // A map sorts by name, so the order in which readdir happens to list the directory has no
    // influence on the comparison.
    std::map<std::string, Entry> entries;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr)
        return entries;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Skipping "." leaves the directory's own mode and time out of the snapshot. The test
        // relies on this: one set-up changes the directory's mode after the first snapshot, and
        // another makes and removes a subdirectory during the run.
        if (name == "." || name == "..")
            continue;
        const std::string path = directory + "/" + name;
        struct stat status { };
        // lstat describes a link itself, not its target. A link that was replaced by a regular
        // file shows up as a changed mode, and a link to nothing is still recorded, where stat
        // would fail.
        if (lstat(path.c_str(), &status) != 0)
            continue;
        Entry& kept = entries[name];
        kept.mode = status.st_mode;
        kept.size = static_cast<std::int64_t>(status.st_size);
        // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005. A file
        // rewritten with the same bytes is therefore still noticed by its time.
        kept.modified_ns
            = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        // The node lock is only looked at: closing a descriptor of it would let go of a record
        // lock this test process holds.
        if (S_ISREG(status.st_mode) && name != "doorbusy.fil") {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            ssize_t length = 0;
            // Reads until end of file or an error, in pieces of at most 4096 bytes. A file that
            // cannot be opened keeps empty bytes, and its size, mode and time are still compared.
            while (fd >= 0 && (length = read(fd, buffer, sizeof buffer)) > 0)
                kept.bytes.append(buffer, static_cast<std::size_t>(length));
            if (fd >= 0)
                close(fd);
        }
    }
    closedir(listing);
    return entries;
}

// Builds the contents of a session.jnl that holds one replacement of score.fil by 210 zero bytes,
// encoded by the platform's own encode_changes. The case expects it to be reported as "1 change to
// score.fil". No score.fil is created beside it, so a check that carried out the journal would
// leave a new name in the second snapshot.
std::string journal_bytes()
{
    platform::FileChange change;
    change.kind = platform::FileChange::Kind::replace;
    change.file = "score.fil";
    change.bytes = std::vector<std::uint8_t>(210, 0);
    const std::vector<std::uint8_t> bytes = platform::encode_changes({ change });
    return std::string(bytes.begin(), bytes.end());
}

// Each value picks a branch of the switch in the test below. good and unwritable_directory have no
// branch there: the first needs no change, and the second acts on the run itself, after the first
// snapshot. removed_working_directory and links_at_the_lock_files_and_the_log do both, a branch
// and a change to the run.
enum class Setup {
    good,
    missing_drop_file,
    door32_where_door_sys_expected,
    unwritable_directory,
    stale_lock,
    live_lock,
    pending_journal,
    damaged_data_file,
    long_drop_file_line,
    drop_file_line_past_its_field,
    link_to_a_missing_drop_file,
    link_to_a_missing_drop_file_by_name,
    drop_file_in_another_case,
    removed_working_directory,
    control_bytes_in_the_files,
    link_to_a_missing_config,
    links_among_the_data_files,
    lock_file_others_can_open,
    handed_result,
    links_at_the_lock_files_and_the_log,
};

struct CheckCase {
    const char* what;
    Setup setup;
    std::vector<std::string> facts; // lines the output must hold, whole
    // 0 goes with the verdict that a session would start, 1 with every verdict that none would.
    // Damaged data files, stale locks and pending journals are reported but still give 0.
    int exit_code;
    // Compared with the end of the last output line only. This lets a case leave out a part that
    // varies, such as what stands before "is not writable by this user".
    std::string verdict;
};

TEST(CheckProgram, SaysWhatASessionWouldMeetAndChangesNothing)
{
    SKIP_WHERE_NOBODY_CANNOT_START_THE_DOOR();
    const std::string would_start = "verdict: a session would start";
    // Built at run time because some expected texts depend on the process: the live lock is held
    // by this test, so its verdict must name getpid(), and the lock file facts name the current
    // user.
    const CheckCase cases[] = {
        { "a good set-up", Setup::good,
            { "game title: \"Vorlane Poker\"", "BBS name: \"Vorlane Test BBS\"",
                "drop file: DOOR.SYS, read as DOOR.SYS (door.cfg line 6 is 2)", "caller: \"Test Caller\"",
                "node: 1", "time left: 60 minutes", "security: 100",
                "session: remote (the drop file's speed is \"57600\")",
                "line: standard input and output, a device now (--stdio)",
                "node lock: doorbusy.fil absent: free", "journal session.jnl: none pending",
                "journal tournmnt.jnl: none pending", "handed results: none pending",
                "monitor socket: monitor.sock absent (a remote session makes it)", "score.fil: absent",
                "tournmnt.fil: valid with 1 record", "tournmnt.ply: valid with 2 records",
                "tournmnt.hst: absent" },
            0, would_start },
        { "no drop file", Setup::missing_drop_file, { "drop file: DOOR.SYS: No such file or directory" }, 1,
            "verdict: no session would start (drop file: DOOR.SYS: No such file or directory)" },
        { "a DOOR32.SYS where DOOR.SYS is expected", Setup::door32_where_door_sys_expected,
            { "drop file kind found: DOOR32.SYS" }, 1,
            "verdict: no session would start (drop file: DOOR.SYS has the shape of a DOOR32.SYS, not a "
            "DOOR.SYS: "
            "name that kind on door.cfg line 2 and set line 6 to 0, or have the BBS write a DOOR.SYS)" },
        { "a data directory this user cannot write", Setup::unwritable_directory,
            { "caller: \"Test Caller\"" }, 1, "is not writable by this user: Permission denied)" },
        { "a lock a killed door left", Setup::stale_lock,
            { "node lock: doorbusy.fil is stale (no live process holds it): the next session takes it over" },
            0, would_start },
        { "a lock a live session holds", Setup::live_lock,
            { "monitor socket: monitor.sock absent (a remote session makes it)" }, 1,
            "verdict: no session would start (node lock: doorbusy.fil is held by PID "
                + std::to_string(getpid())
                + ": a session plays, and a caller now is told the door is busy)" },
        { "a session's end left pending", Setup::pending_journal,
            { "journal session.jnl: pending, 1 change to score.fil: the next session makes them first",
                "handed results: pending, 1 session (session.3.jnl): the next session's start or save, or "
                "the "
                "next daily run, makes them first" },
            0, would_start },
        { "a damaged players file", Setup::damaged_data_file,
            { "tournmnt.ply: damaged: 1 whole record of 41 bytes and 9 bytes of a partial one, which is not "
              "read",
                "tournmnt.fil: damaged: 20 bytes, its record is 26" },
            0, would_start },
        { "a lock file that others can open", Setup::lock_file_others_can_open,
            { "lock file vpoker.lck: others can open it (mode 0644) and so stall every node; the next "
              "session "
              "makes it owner-only, or now: chmod 600 vpoker.lck",
                "lock file vpoker.nodes: owner-only (" + this_user() + ", mode 0600)" },
            0, would_start },
        { "a session's result handed in while the lock was held", Setup::handed_result,
            { "handed results: pending, 1 session (session.4.jnl): the next session's start or save, or the "
              "next daily run, makes them first" },
            0, would_start },
        { "a drop file's path longer than a read of door.cfg", Setup::long_drop_file_line,
            { "door.cfg: door.cfg line 2 is 87 characters, at most 58 are read: " + LINE_TOO_LONG_FIX,
                "door.cfg: the door then reads line 2 as \"" + std::string(58, 'd')
                    + "\"; a read takes 80 characters, so the rest of line 2 is read as line 3 and every "
                      "line after it one line late: the BBS name as \"OOR.SYS\" and line 6 as 0 (the drop "
                      "file's kind taken from its name)" },
            1,
            "verdict: no session would start (door.cfg: door.cfg line 2 is 87 characters, at most 58 are "
            "read: "
                + LINE_TOO_LONG_FIX + ")" },
        { "a drop file's path longer than its field", Setup::drop_file_line_past_its_field,
            { "door.cfg: door.cfg line 2 is 60 characters, at most 58 are read: " + LINE_TOO_LONG_FIX,
                "door.cfg: the door then reads line 2 as \"" + std::string(52, 'd') + "DOOR.S\"",
                "BBS name: \"BBS\"" },
            1, "at most 58 are read: " + LINE_TOO_LONG_FIX + ")" },
        { "a link to a drop file that is not there", Setup::link_to_a_missing_drop_file,
            { "drop file: DOOR.SYS: a link to nodes/1/DOOR.SYS, which does not exist" }, 1,
            "verdict: no session would start (drop file: DOOR.SYS: a link to nodes/1/DOOR.SYS, which does "
            "not exist)" },
        { "the same, the kind taken from the name", Setup::link_to_a_missing_drop_file_by_name,
            { "drop file: DOOR.SYS, read as DOOR.SYS (by its name)",
                "drop file: DOOR.SYS: a link to gone?[2J/DOOR.SYS, which does not exist" },
            1, "(drop file: DOOR.SYS: a link to gone?[2J/DOOR.SYS, which does not exist)" },
        { "a drop file whose name differs in letter case", Setup::drop_file_in_another_case,
            { "drop file: DOOR.SYS: No such file or directory",
                "drop file: door.sys exists: line 2 says DOOR.SYS (write line 2 as the name stands on the "
                "disk, or have the BBS write DOOR.SYS)" },
            1, "verdict: no session would start (drop file: DOOR.SYS: No such file or directory)" },
        { "a working directory removed since the door entered it", Setup::removed_working_directory,
            { "caller: \"Test Caller\"" }, 1,
            "verdict: no session would start (data directory: the working directory has been removed: no "
            "file can be made in it; start the door in its data directory as it stands now)" },
        { "door.cfg a link to a file that is not there", Setup::link_to_a_missing_config,
            { "door.cfg: door.cfg: a link to etc/door.cfg, which does not exist" }, 1,
            "verdict: no session would start (door.cfg: door.cfg: a link to etc/door.cfg, which does not "
            "exist)" },
        { "data files that are links", Setup::links_among_the_data_files,
            { "score.fil: a link to elsewhere/score.fil, which does not exist: read as absent, but the door "
              "changes no data file through a link: put the file itself in its place",
                "tournmnt.ply: a link to players: read through it, but the door changes no data file through "
                "a link: put the file itself in its place" },
            0, would_start },
        // None of them is followed: the session meets a node lock it cannot create, and its log
        // lines go to syslog.
        { "links at the lock files and the log", Setup::links_at_the_lock_files_and_the_log,
            { "session log: vpoker.log is a link to target, which the door does not follow: each line goes "
              "to syslog with log-error=; put the file itself in its place",
                "node lock: doorbusy.fil is a link to target, which the door does not follow: a session "
                "cannot create its node lock; fix: rm doorbusy.fil",
                "lock file vpoker.lck: a link to target, which the door does not follow; fix: rm vpoker.lck",
                "lock file doorbusy.fil: a link to target, which the door does not follow; fix: rm "
                "doorbusy.fil" },
            1,
            "verdict: no session would start (node lock: doorbusy.fil is a link to target, which the door "
            "does not follow: a session cannot create its node lock; fix: rm doorbusy.fil)" },
        // The status line's rule: a control byte stands as '?', the rest as its CP437 character.
        { "control bytes in the caller's and the BBS's names", Setup::control_bytes_in_the_files,
            { "caller: \"Ev?[2Jil¢ ¥]0;x?\"", "BBS name: \"My?[31mBBS\"" }, 0, would_start },
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case keeps one set-up from leaking into the next. It starts out
        // as the good set-up, and the switch then spoils one aspect of it.
        ScratchDirectory directory;
        directory.write_file("door.cfg", DOOR_CFG);
        ASSERT_TRUE(copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS"));
        // One record of 26 bytes here and two of 41 (82 bytes) in tournmnt.ply. The filler letters
        // are enough for both to be reported as valid, so these facts turn on the length.
        // score.fil and tournmnt.hst are not made, hence "absent".
        directory.write_file("tournmnt.fil", std::string(26, 'x'));
        directory.write_file("tournmnt.ply", std::string(82, 'y'));
        int held_lock = -1;
        switch (c.setup) {
        case Setup::missing_drop_file:
            directory.remove("DOOR.SYS");
            break;
        case Setup::door32_where_door_sys_expected:
            directory.write_file("DOOR.SYS", DOOR32_SYS);
            break;
        case Setup::stale_lock:
            // The file exists but no process holds a lock on it, which is what makes it stale. The
            // live case below differs only by the record lock.
            directory.write_file("doorbusy.fil", "");
            break;
        case Setup::live_lock: {
            directory.write_file("doorbusy.fil", "");
            held_lock = open(directory.file_path("doorbusy.fil").c_str(), O_RDWR | O_CLOEXEC);
            // With l_start and l_len left at zero and SEEK_SET, the lock covers the whole file,
            // even though it is empty. Record locks belong to a process and are not inherited by a
            // child, so the started door sees this one as held by the test's PID.
            struct flock request { };
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(held_lock, F_SETLK, &request), 0);
            break;
        }
        case Setup::pending_journal:
            directory.write_file("session.jnl", journal_bytes());
            // The contents are plain text and no encoded result, yet the case expects the file to
            // be reported as pending under its name. The handed_result case uses properly encoded
            // bytes instead.
            directory.write_file("session.3.jnl", "a result node 3 handed in");
            break;
        case Setup::damaged_data_file:
            // 50 bytes are one whole record of 41 and 9 left over, and 20 bytes are less than the
            // one record of 26, which are the numbers the two facts print.
            directory.write_file("tournmnt.ply", std::string(50, 'y'));
            directory.write_file("tournmnt.fil", std::string(20, 'x'));
            break;
        case Setup::lock_file_others_can_open:
            directory.write_file("vpoker.lck", "");
            directory.write_file("vpoker.nodes", "");
            // The modes are set by chmod because the umask does not touch them, so they are
            // exactly those that the facts print. vpoker.nodes is the counterpart, showing that an
            // owner-only file is reported without a remedy.
            ASSERT_EQ(chmod(directory.file_path("vpoker.lck").c_str(), 0644), 0);
            ASSERT_EQ(chmod(directory.file_path("vpoker.nodes").c_str(), 0600), 0);
            break;
        case Setup::handed_result: {
            const auto bytes
                = tournament::HANDED_RESULT { "Test Caller", 80, {}, "March 7, 2026", false, 1, {} }.encode();
            // The name comes from handed_result_file, and the expected fact spells it out as
            // session.4.jnl, so a change to the naming scheme shows up here.
            directory.write_file(tournament::handed_result_file(4), std::string(bytes.begin(), bytes.end()));
            break;
        }
        case Setup::long_drop_file_line:
            directory.write_file(
                "door.cfg", "Vorlane Poker\n" + std::string(79, 'd') + "DOOR.SYS\nBBS\nx\nx\n2\n");
            break;
        case Setup::drop_file_line_past_its_field:
            directory.write_file(
                "door.cfg", "Vorlane Poker\n" + std::string(52, 'd') + "DOOR.SYS\nBBS\nx\nx\n2\n");
            break;
        case Setup::link_to_a_missing_drop_file:
            directory.remove("DOOR.SYS");
            ASSERT_EQ(symlink("nodes/1/DOOR.SYS", directory.file_path("DOOR.SYS").c_str()), 0);
            break;
        case Setup::link_to_a_missing_drop_file_by_name:
            directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nVorlane Test BBS\nx\nx\n0\n");
            directory.remove("DOOR.SYS");
            // The link's target carries an ESC byte, which must come out as '?' in both the fact
            // and the verdict. This covers text that comes from the file system and not from a
            // file's contents.
            ASSERT_EQ(symlink("gone\x1b[2J/DOOR.SYS", directory.file_path("DOOR.SYS").c_str()), 0);
            break;
        case Setup::drop_file_in_another_case:
            directory.remove("DOOR.SYS");
            ASSERT_TRUE(copy_into(directory, example_path("remote/DOOR.SYS"), "door.sys"));
            break;
        case Setup::removed_working_directory: {
            // The drop file by its whole path: nothing is found relative to a removed directory.
            const std::string drop_file = directory.file_path("DOOR.SYS");
            // A longer path would be cut at 58 characters and the case would fail for the wrong
            // reason, so it stops here with a message of its own.
            ASSERT_LE(drop_file.size(), 58U) << "a scratch directory with a shorter path is needed";
            directory.write_file("door.cfg", "Vorlane Poker\n" + drop_file + "\nVorlane Test BBS\nx\nx\n2\n");
            break;
        }
        case Setup::link_to_a_missing_config:
            directory.remove("door.cfg");
            ASSERT_EQ(symlink("etc/door.cfg", directory.file_path("door.cfg").c_str()), 0);
            break;
        case Setup::links_among_the_data_files:
            ASSERT_EQ(symlink("elsewhere/score.fil", directory.file_path("score.fil").c_str()), 0);
            // The real file moves to "players" and a link takes its old name, so this link leads
            // to data that can be read, while the one for score.fil leads nowhere. The two facts
            // differ in just that respect.
            ASSERT_EQ(
                rename(directory.file_path("tournmnt.ply").c_str(), directory.file_path("players").c_str()),
                0);
            ASSERT_EQ(symlink("players", directory.file_path("tournmnt.ply").c_str()), 0);
            break;
        case Setup::links_at_the_lock_files_and_the_log:
            // The target exists, so the links are refused for being links and not for leading
            // nowhere. Being in the directory, it is also part of the snapshot, and a write
            // through a link would be seen.
            directory.write_file("target", "");
            for (const char* name : { "vpoker.log", "doorbusy.fil", "vpoker.lck" })
                ASSERT_EQ(symlink("target", directory.file_path(name).c_str()), 0);
            break;
        case Setup::control_bytes_in_the_files: {
            std::string door_sys = *directory.read_file("DOOR.SYS");
            // The 11 characters of "Test Caller" are replaced. ESC and the final 0x07 must print
            // as '?', whereas 0x9b and 0x9d are the CP437 characters ¢ and ¥. A hex escape in C++
            // takes in every hex digit that follows, so the character after each one must not be
            // 0-9 or a-f.
            door_sys.replace(door_sys.find("Test Caller"), 11, "Ev\x1b[2Jil\x9b \x9d]0;x\x07");
            directory.write_file("DOOR.SYS", door_sys);
            directory.write_file("door.cfg", "Vorlane Poker\nDOOR.SYS\nMy\x1b[31mBBS\nx\nx\n2\n");
            break;
        }
        default:
            break;
        }
        // Taken after the set-up is complete and before the process starts, so that any difference
        // later on comes from the run.
        const auto before = snapshot(directory.path());
        DoorRun run = check_run(directory);
        if (c.setup == Setup::unwritable_directory) {
            // Root writes anywhere: the check runs as nobody over a directory it may only read.
            ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
            // setpriv gives up root's user, group and supplementary groups before it starts the
            // binary. With mode 0755 uid 65534 can then enter and read the directory but not write
            // to it.
            run.program = "/usr/bin/setpriv";
            run.arguments = { "--reuid=65534", "--regid=65534", "--clear-groups", vpoker_binary(), "CHECK",
                "door.cfg", "--stdio" };
        } else if (c.setup == Setup::removed_working_directory) {
            // The shell enters a new directory and removes it from under itself. exec then puts
            // the binary in the shell's place, so it inherits the removed directory and its exit
            // code is the one waited for. The paths arrive as $0 and $1, which spares them any
            // quoting, and door.cfg is given by its full path because no relative one would
            // resolve.
            run.program = "/bin/sh";
            run.arguments
                = { "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" CHECK \"$1\" --stdio",
                      vpoker_binary(), directory.file_path("door.cfg") };
        } else if (c.setup == Setup::links_at_the_lock_files_and_the_log) {
            // Hands CHECK the link that the set-up made as its log. No other case names a log.
            run.arguments.push_back("--log=vpoker.log");
        }
        DoorProcess check(run);
        EXPECT_EQ(check.wait_exit(WAIT_MS), ExitStatus::with_code(c.exit_code));
        const std::string& output = check.received();
        // The newlines on both sides demand a whole line: "node: 1" does not match "node: 12". The
        // one put before the output lets its first line match as well.
        for (const std::string& fact : c.facts)
            EXPECT_NE(("\n" + output).find("\n" + fact + "\n"), std::string::npos) << fact << "\nin:\n"
                                                                                   << output;
        ASSERT_FALSE(output.empty());
        // The search starts just before the final newline, so it finds the one that ends the line
        // before. In "a\nverdict: x\n", 13 characters long, it starts at index 11 and stops at 1,
        // and the verdict begins at 2. If there is no earlier newline, the whole output is taken.
        const std::size_t last_line = output.rfind('\n', output.size() - 2);
        const std::string verdict = output.substr(last_line == std::string::npos ? 0 : last_line + 1);
        EXPECT_TRUE(verdict.starts_with("verdict: ")) << output;
        EXPECT_TRUE(verdict.ends_with(c.verdict + "\n")) << verdict;
        EXPECT_EQ(check.error_text(), "");
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an ESC reached the sysop's terminal";
        // Runs for every case, those that report a remedy included: CHECK may say what the next
        // session will replace or take over, but must not do it.
        EXPECT_EQ(snapshot(directory.path()), before) << "the check changed the data directory";
        // Closing the descriptor lets go of the record lock, so it has to wait until the check has
        // exited and the second snapshot is taken.
        if (held_lock >= 0)
            close(held_lock);
    }
}

// Run as root (CI): a lock file of another user that others can open is named with the fix, which
// the door cannot make itself; the door still works with it.
TEST(CheckProgram, NamesALockFileOfAnotherUserThatOthersCanOpen)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user (nobody)";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "this system has no user nobody";
    ScratchDirectory directory;
    directory.write_file("door.cfg", DOOR_CFG);
    ASSERT_TRUE(copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS"));
    // No tournament files are made here, and exit code 0 is still expected: their absence does not
    // keep a session from starting.
    directory.write_file("vpoker.lck", "");
    ASSERT_EQ(chmod(directory.file_path("vpoker.lck").c_str(), 0666), 0);
    ASSERT_EQ(chown(directory.file_path("vpoker.lck").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    DoorProcess check(check_run(directory));
    EXPECT_EQ(check.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    // The printed remedy changes the owner before the mode. The main table expects a bare chmod
    // for a file that already belongs to the door's user.
    const std::string fact = "lock file vpoker.lck: belongs to " + std::string(nobody->pw_name)
        + " and others can open it (mode 0666), which stalls every node; fix: chown " + this_user()
        + " vpoker.lck && chmod 600 vpoker.lck";
    EXPECT_NE(check.received().find("\n" + fact + "\n"), std::string::npos) << check.received();
}

// Run as root (CI): a lock file that only another user's process holds locked (opened before
// the file was owner-only) is named with its holder and the next session's remedy; on the node
// lock that is no busy node, since the session would replace the file and play.
TEST(CheckProgram, NamesALockFileThatOnlyAnotherUsersProcessHolds)
{
    // foreign_user_missing returns the reason why the test cannot run here, or an empty string
    // when it can, and the reason becomes the skip message.
    if (const std::string missing = foreign_user_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    struct ForeignCase {
        const char* file;
        mode_t mode;
        // Only the part after the PID can stand in the table, since the PID is not known until the
        // holder has been started inside the loop.
        std::string fact_after_the_pid;
    };
    const ForeignCase cases[] = {
        { "vpoker.lck", 0600,
            " of user nobody, not the door's; the next session replaces it with a file of the door's user "
            "alone" },
        { "doorbusy.fil", 0644,
            " of user nobody, no session of the door: the next session replaces it and plays" },
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDirectory directory;
        directory.write_file("door.cfg", DOOR_CFG);
        ASSERT_TRUE(copy_into(directory, example_path("remote/DOOR.SYS"), "DOOR.SYS"));
        directory.write_file(c.file, "");
        ASSERT_EQ(chmod(directory.file_path(c.file).c_str(), c.mode), 0);
        // Declared after the directory and before the check, so on leaving the scope the check
        // goes first, then the holder, then the directory.
        ForeignLockHolder foreign(directory.file_path(c.file));
        // Without a held lock the door would have no holder to name, and the failure would look
        // like a fault in the output.
        ASSERT_TRUE(foreign.holding());
        DoorProcess check(check_run(directory));
        EXPECT_EQ(check.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        // The two files are reported in different words: the node lock's line has "is" before
        // "held by", the lock file's line has a colon.
        const std::string label
            = std::string(c.file) == "doorbusy.fil" ? "node lock: doorbusy.fil is" : "lock file vpoker.lck:";
        const std::string fact
            = label + " held by process " + std::to_string(foreign.pid()) + c.fact_after_the_pid;
        EXPECT_NE(check.received().find("\n" + fact + "\n"), std::string::npos) << check.received();
        // Checked beside the exit code because a held doorbusy.fil can also mean the opposite: in
        // the live_lock case above, where the holder runs as the door's own user, the same file
        // gives a busy node and exit code 1.
        EXPECT_NE(check.received().find("\nverdict: a session would start"), std::string::npos)
            << check.received();
    }
}

} // namespace
