// The file that --log=PATH names, written in this process: it is opened as the data files are,
// so a symbolic link planted at the path is refused (its target neither written nor created),
// and a line the file cannot take goes to syslog with the reason, as a line does without the
// option.
#include "core/session_log.h"
#include "platform/system_log.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inside.entered());
        listen_to_syslog();
    }
    // Again after every reset of the door's state, which lets go of the listener.
    void listen_to_syslog()
    {
        platform::system_log().on_line = [this](std::string_view line) { sent_to_syslog.emplace_back(line); };
    }
    void TearDown() override { platform::system_log().on_line = nullptr; }

    test_support::ScratchDirectory directory;
    test_support::WorkingDirectory inside { directory.path() };
    std::vector<std::string> sent_to_syslog;
};

TEST_F(LogFile, ALineTheFileCannotTakeGoesToSyslogWithTheReason)
{
    struct Case {
        const char* what;
        std::function<void(const test_support::ScratchDirectory&)> plant;
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        { "a link to the sysop's file",
            [](const test_support::ScratchDirectory& here) {
                here.write_file("passwd", "the sysop's\n");
                ASSERT_EQ(symlink("passwd", "sessions.log"), 0);
            },
            "sessions.log", "sessions.log: a symbolic link, which is not followed" },
        { "a link to a file not there yet",
            [](const test_support::ScratchDirectory&) {
                ASSERT_EQ(symlink("made-by-the-link", "sessions.log"), 0);
            },
            "sessions.log", "sessions.log: a symbolic link, which is not followed" },
        { "a missing directory", [](const test_support::ScratchDirectory&) {}, "no/such/sessions.log",
            "no/such/sessions.log: No such file or directory" },
        { "a FIFO nobody reads",
            [](const test_support::ScratchDirectory&) { ASSERT_EQ(mkfifo("sessions.log", 0644), 0); },
            "sessions.log", "sessions.log: No such device or address" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : { "sessions.log", "passwd", "made-by-the-link" })
            unlink(name);
        test_support::reset_door_state();
        listen_to_syslog();
        sent_to_syslog.clear();
        c.plant(directory);
        core::session_log.path = c.path;
        core::LOG_SESSION_END(0);
        ASSERT_EQ(sent_to_syslog.size(), 1u);
        EXPECT_EQ(sent_to_syslog[0], core::session_end_fields(0) + " log-error=\"" + c.reason + "\"");
        EXPECT_EQ(directory.read_file("passwd").value_or("none"),
            std::string(c.what) == "a link to the sysop's file" ? "the sysop's\n" : "none");
        EXPECT_FALSE(directory.exists("made-by-the-link"));
    }
}

TEST_F(LogFile, ALineTheFileTakesGoesNowhereElse)
{
    core::session_log.path = "sessions.log";
    core::LOG_SESSION_END(0);
    EXPECT_TRUE(
        directory.read_file("sessions.log").value_or("").ends_with(core::session_end_fields(0) + "\n"));
    EXPECT_TRUE(sent_to_syslog.empty());
}

} // namespace
