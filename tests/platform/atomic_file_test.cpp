// Whole-file rewrites: the new contents or the old, never a temporary file left behind by a
// rewrite killed at any of its steps, stale temporaries of killed rewrites removed by the next
// one while a live writer's stays, and a reported success only after the directory is synced.
#include "platform/atomic_file.h"
#include "platform/durable_steps.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ScratchDirectory;

// Gives the bare names of the directory's entries, so a leftover temporary shows up beside the
// expected files. The result is a set because directory_iterator promises no order.
std::set<std::string> names_in(const ScratchDirectory& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

// A child process rewrites the file and is killed right after the step numbered `step`.
int rewrite_killed_after(const std::string& path, int step)
{
    // The child gets its own copy of the step settings, so the kill chosen there cannot strike a
    // rewrite made later in the parent.
    pid_t child = fork();
    if (child == 0) {
        platform::reset_durable_steps();
        platform::durable_steps().kill_after_step = step;
        platform::replace_file_atomically(path, bytes_of("new contents"));
        // Reached only when no step killed the child. Unlike exit, _exit runs no exit handlers and
        // flushes no stream buffers copied from the test process.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A killed child gives its signal's number and one that ran to its end gives 0, so a result of
    // SIGKILL also shows that the chosen step was reached.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(AtomicFile, ARewriteTakesItsStepsInOrderAndEndsWithTheDirectorySynced)
{
    ScratchDirectory directory;
    const std::string path = directory.file_path("tournmnt.fil");
    std::vector<std::string> steps;
    platform::reset_durable_steps();
    // The hook refers to the local `steps`, so it must not stay installed after this test returns.
    platform::durable_steps().on_step = [&](std::string_view what) { steps.emplace_back(what); };
    // The first rewrite finds no file and the second replaces one; both must report the same three
    // steps, six entries in all.
    ASSERT_TRUE(platform::replace_file_atomically(path, bytes_of("first")));
    ASSERT_TRUE(platform::replace_file_atomically(path, bytes_of("second")));
    platform::reset_durable_steps();
    const std::vector<std::string> one_rewrite
        = { "temporary file written", "file renamed into place", "directory synced" };
    std::vector<std::string> expected = one_rewrite;
    expected.insert(expected.end(), one_rewrite.begin(), one_rewrite.end());
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(directory.read_file("tournmnt.fil"), "second");
    EXPECT_EQ(names_in(directory), std::set<std::string> { "tournmnt.fil" });
}

TEST(AtomicFile, ARewriteKilledAfterAnyStepLeavesTheOldOrTheNewFileAndNoTemporary)
{
    // The numbers count the steps named in the test above: 1 temporary written, 2 renamed, 3
    // directory synced.
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        ScratchDirectory directory;
        ASSERT_TRUE(directory.write_file("tournmnt.fil", "old contents"));
        EXPECT_EQ(rewrite_killed_after(directory.file_path("tournmnt.fil"), step), SIGKILL);
        const std::string now = directory.read_file("tournmnt.fil").value_or("(missing)");
        EXPECT_TRUE(now == "old contents" || now == "new contents") << now;
        // The rename is step 2, so a kill after step 1 must leave the old contents, and a kill
        // after step 2 or 3 the new.
        EXPECT_EQ(now == "new contents", step >= 2);
        // A killed process cannot tidy up and no later rewrite has run, so even after step 1 the
        // temporary must have no name in the directory.
        EXPECT_EQ(names_in(directory), std::set<std::string> { "tournmnt.fil" });
    }
}

TEST(AtomicFile, TheNextRewriteRemovesStaleTemporariesButNotALiveWritersOrOtherFiles)
{
    ScratchDirectory directory;
    // What killed rewrites of an earlier version left: empty or whole temporaries.
    ASSERT_TRUE(directory.write_file("tournmnt.fil.Ab3xYz", ""));
    ASSERT_TRUE(directory.write_file("tournmnt.fil.Q9w8E7", std::string(26, 'x')));
    // A live writer's temporary, and files that only look alike.
    ASSERT_TRUE(directory.write_file("tournmnt.fil.Live01", "being written"));
    // An flock belongs to the open file description, so this descriptor conflicts with one the
    // rewrite opens itself, even within one process. A read-only descriptor is enough for LOCK_EX.
    const int live = open(directory.file_path("tournmnt.fil.Live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    // The suffix "backup" has six characters, as the stale ones do, so length alone must not mark
    // a file for removal.
    for (const char* other :
        { "tournmnt.fil.old", "tournmnt.fil.backup1", "tournmnt.fil.backup", "score.fil.Ab3xYz" })
        ASSERT_TRUE(directory.write_file(other, "keep"));

    ASSERT_TRUE(platform::replace_file_atomically(directory.file_path("tournmnt.fil"), bytes_of("new")));
    // Closing gives up the lock, so it has to wait until the rewrite has looked for stale files.
    close(live);
    EXPECT_EQ(names_in(directory),
        (std::set<std::string> { "tournmnt.fil", "tournmnt.fil.Live01", "tournmnt.fil.old",
            "tournmnt.fil.backup1", "tournmnt.fil.backup", "score.fil.Ab3xYz" }));
    EXPECT_EQ(directory.read_file("tournmnt.fil"), "new");
}

TEST(AtomicFile, ARemovalLastsAndAMissingFileCountsAsRemoved)
{
    ScratchDirectory directory;
    ASSERT_TRUE(directory.write_file("tournmnt.ply", "x"));
    EXPECT_TRUE(platform::remove_file_durably(directory.file_path("tournmnt.ply")));
    EXPECT_FALSE(directory.exists("tournmnt.ply"));
    // The file is already gone here, and the call must still report success.
    EXPECT_TRUE(platform::remove_file_durably(directory.file_path("tournmnt.ply")));
    // Missing parent directories are not created; the rewrite reports failure.
    EXPECT_FALSE(
        platform::replace_file_atomically(directory.file_path("no/such/directory/file"), bytes_of("x")));
}

} // namespace
