// Opening the door's files: a pipe planted at a path cannot hang the door, a new file is made
// only where nothing is (not through a link planted there), a replaced file is noticed, and no
// descriptor opened here reaches a program the door starts.
#include "platform/file_open.h"

#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::ScratchDirectory;

TEST(FileOpen, APipeAtThePathOpensAtOnceAndHasNoSize)
{
    ScratchDirectory directory;
    const std::string fifo = directory.file_path("DOOR.SYS");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (bool for_update : { false, true }) {
        SCOPED_TRACE(for_update ? "for update" : "to read");
        // Without a writer at the other end, a blocking open would wait for ever.
        const int fd = platform::open_without_blocking(fifo.c_str(), for_update);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(platform::regular_file_size(fd), 0u);
        close(fd);
    }
}

TEST(FileOpen, ANewFileIsMadeOnlyWhereNothingIs)
{
    ScratchDirectory directory;
    const std::string path = directory.file_path("doorbusy.fil");
    const int fd = platform::create_new_file(path.c_str());
    ASSERT_GE(fd, 0);
    struct stat status { };
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, test_support::new_file_permissions());
    close(fd);

    errno = 0;
    EXPECT_EQ(platform::create_new_file(path.c_str()), -1) << "a file is there";
    EXPECT_EQ(errno, EEXIST);

    // A link planted at the path, pointing where nothing is yet: refused, and nothing made there.
    const std::string planted = directory.file_path("planted");
    const std::string target = directory.file_path("target");
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    errno = 0;
    EXPECT_EQ(platform::create_new_file(planted.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(directory.exists("target"));
}

TEST(FileOpen, APathNoLongerNamesTheOpenFileOnceItIsReplacedOrRemoved)
{
    ScratchDirectory directory;
    ASSERT_TRUE(directory.write_file("score.fil", "old"));
    ASSERT_TRUE(directory.write_file("score.new", "new"));
    const std::string path = directory.file_path("score.fil");
    const int fd = platform::open_existing_for_update(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::path_names_open_file(fd, path.c_str()));
    EXPECT_EQ(platform::regular_file_size(fd), 3u);
    ASSERT_EQ(std::rename(directory.file_path("score.new").c_str(), path.c_str()), 0);
    EXPECT_FALSE(platform::path_names_open_file(fd, path.c_str())) << "replaced";
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(platform::path_names_open_file(fd, path.c_str())) << "removed";
    close(fd);
    EXPECT_EQ(platform::open_existing_for_update(path.c_str()), -1) << "nothing to open";
}

TEST(FileOpen, NoDescriptorReachesAProgramTheDoorStarts)
{
    ScratchDirectory directory;
    ASSERT_TRUE(directory.write_file("existing", "x"));
    const std::string existing = directory.file_path("existing");
    const std::string fresh = directory.file_path("fresh");
    const std::function<int()> openers[] = {
        [&] { return platform::open_without_blocking(existing.c_str(), false); },
        [&] { return platform::open_without_blocking(existing.c_str(), true); },
        [&] { return platform::create_new_file(fresh.c_str()); },
        [&] { return platform::open_existing_for_update(existing.c_str()); },
    };
    int opener = 0;
    for (const auto& open_one : openers) {
        SCOPED_TRACE("opener " + std::to_string(++opener));
        const int fd = open_one();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        close(fd);
    }
}

} // namespace
