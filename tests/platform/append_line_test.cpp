// One line appended to a shared text file: in order, to a file made when missing, and never a
// wait on a path that cannot take it.
#include "platform/append_line.h"

#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::ScratchDirectory;

TEST(AppendLine, LinesGoToTheEndOfAFileMadeWhenMissing)
{
    ScratchDirectory directory;
    const std::string path = directory.file_path("vpoker.log");
    EXPECT_FALSE(platform::append_line(path, "first\n").any());
    EXPECT_FALSE(platform::append_line(path, "second\n").any());
    EXPECT_EQ(directory.read_file("vpoker.log"), "first\nsecond\n");
    struct stat status { };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, test_support::new_file_permissions());
}

TEST(AppendLine, APathThatTakesNoLineFailsAtOnce)
{
    ScratchDirectory directory;
    const std::string fifo = directory.file_path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No reader: a blocking open would wait for one for ever.
    EXPECT_TRUE(platform::append_line(fifo, "line\n").any());
    ASSERT_EQ(mkdir(directory.file_path("folder").c_str(), 0700), 0);
    EXPECT_TRUE(platform::append_line(directory.file_path("folder"), "line\n").any());
    EXPECT_TRUE(platform::append_line(directory.file_path("missing/vpoker.log"), "line\n").any());
}

} // namespace
