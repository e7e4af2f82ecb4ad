// Reading and writing descriptors: a full non-blocking descriptor takes what it can and never
// blocks, a whole text reaches a slow reader, and positioned reads and writes leave the file
// position where it was.
#include "platform/descriptor_input.h"
#include "platform/descriptor_output.h"

#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Both ends of a pipe, closed at the end of the test.
struct Pipe {
    // The members get their -1 before this body runs, so if pipe2 fails the destructor finds
    // nothing to close.
    Pipe(bool non_blocking) { EXPECT_EQ(pipe2(ends, O_CLOEXEC | (non_blocking ? O_NONBLOCK : 0)), 0); }
    ~Pipe()
    {
        for (int end : ends)
            if (end >= 0)
                close(end);
    }
    // Closing the write end early is how a test gives the reader its end of input. The -1
    // afterwards keeps the destructor from closing the same number twice, by when it could belong
    // to another descriptor.
    void close_writer()
    {
        close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = { -1, -1 };
};

// Stops at the first result that is not positive. On an empty non-blocking pipe that is -1 even
// while the writer is open; on a blocking pipe it would wait until the writer closes.
std::string drain(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (std::ptrdiff_t got; (got = platform::read_some(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

TEST(DescriptorOutput, AFullNonBlockingDescriptorTakesWhatItCanAndNeverBlocks)
{
    Pipe line(true);
    const std::string text(1 << 20, 'a'); // more than any pipe holds
    const std::ptrdiff_t taken = platform::write_available(line.ends[1], text);
    // These two are assertions because the checks below mean something only when the pipe has
    // really been filled: some of the 1048576 bytes went in, and not all of them.
    ASSERT_GT(taken, 0);
    ASSERT_LT(taken, static_cast<std::ptrdiff_t>(text.size()));
    EXPECT_EQ(platform::write_available(line.ends[1], "more"), 0) << "full: nothing taken, no failure";
    EXPECT_FALSE(platform::write_all(line.ends[1], "more")) << "a full descriptor is no success";

    // The count also shows that the two refused writes of "more" left no bytes behind.
    EXPECT_EQ(drain(line.ends[0]).size(), static_cast<std::size_t>(taken)) << "every byte it took, once";
    EXPECT_EQ(platform::write_available(line.ends[1], "more"), 4) << "room again";
}

TEST(DescriptorOutput, AWholeTextReachesASlowReader)
{
    Pipe line(false);
    std::string text;
    // The letters repeat every 26 bytes and the reader takes up to 4096, which is no multiple of
    // 26, so two full buffers swapped would show in the comparison.
    for (int i = 0; i < (1 << 20); ++i)
        text += static_cast<char>('a' + i % 26);
    std::string arrived;
    // The reader has to run before write_all starts: the pipe blocks and cannot hold the whole
    // text, so with nobody reading the write would never return.
    std::thread reader([&] {
        char buffer[4096];
        for (std::ptrdiff_t got; (got = platform::read_some(line.ends[0], buffer, sizeof buffer)) > 0;)
            arrived.append(buffer, static_cast<std::size_t>(got));
    });
    EXPECT_TRUE(platform::write_all(line.ends[1], text));
    // The reader's loop ends only when the write end is closed, so this must come before the join.
    // The join in turn must come before arrived is looked at, since the thread appends to it.
    line.close_writer();
    reader.join();
    EXPECT_TRUE(arrived == text) << arrived.size() << " of " << text.size() << " bytes, or out of order";
}

TEST(DescriptorInput, OneReadSaysWhetherNothingCameOrTheInputEnded)
{
    Pipe line(true);
    char byte = 0;
    // Cleared so that the check below sees the error of this read and not one left by an earlier
    // call.
    errno = 0;
    EXPECT_EQ(platform::read_some(line.ends[0], &byte, 1), -1) << "nothing yet";
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    line.close_writer();
    EXPECT_EQ(platform::read_some(line.ends[0], &byte, 1), 0) << "the end of the input";
}

TEST(DescriptorPositioned, ReadsAndWritesAtAnOffsetLeaveTheFilePositionAlone)
{
    test_support::ScratchDirectory directory;
    ASSERT_TRUE(directory.write_file("record", "abcdefgh"));
    const int fd = open(directory.file_path("record").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Position 2 differs from every offset used below, so a call that moved the position would be
    // caught at the end.
    ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);

    const std::vector<std::uint8_t> record = { 'X', 'Y' };
    // Offset 5 holds f and g, so "abcdefgh" becomes "abcdeXYh". Four bytes from offset 4 are then
    // "eXYh".
    EXPECT_EQ(platform::write_once_at(fd, record, 5), 2);
    char buffer[16] = {};
    EXPECT_EQ(platform::read_at(fd, buffer, 4, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "eXYh");
    // The file has 8 bytes, so only 2 of the 10 asked for lie at or after offset 6.
    EXPECT_EQ(platform::read_at(fd, buffer, 10, 6), 2u) << "short where the file ends";
    EXPECT_EQ(std::string(buffer, 2), "Yh");
    EXPECT_EQ(platform::read_at(fd, buffer, 4, 100), 0u) << "past the end";
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 2) << "the position a reader of the file relies on";
    close(fd);
    EXPECT_EQ(directory.read_file("record"), "abcdeXYh");
}

} // namespace
