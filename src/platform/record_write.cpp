// Whole-record writes and appends that a full disk cannot leave half done.
#include "platform/record_write.h"
#include "platform/process_state.h"

#include "platform/file_calls.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Puts the test fault in front of the real write: with 10 bytes left, a 16-byte request becomes a
// short write of 10, and the next try gets ENOSPC, as on a disk that fills up.
ssize_t positioned_write(int fd, const std::uint8_t* bytes, std::size_t count, off_t offset)
{
    auto& fault = record_write_fault();
    if (fault.bytes_left) {
        if (*fault.bytes_left == 0) {
            errno = ENOSPC;
            return -1;
        }
        if (count > *fault.bytes_left)
            count = *fault.bytes_left;
        ssize_t put = file_calls::write_bytes_at(fd, bytes, count, offset);
        // A failed call returns -1 and must not be charged, or the unsigned allowance would grow.
        if (put > 0)
            *fault.bytes_left -= static_cast<std::size_t>(put);
        return put;
    }
    return file_calls::write_bytes_at(fd, bytes, count, offset);
}

std::optional<off_t> length_of(int fd)
{
    struct stat status { };
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;
    return status.st_size;
}

} // namespace

RecordWriteFault& record_write_fault()
{
    static platform::ProcessState<RecordWriteFault>& state
        = platform::lasting_state<RecordWriteFault>(platform::ResetStage::records);
    return *state;
}

void reset_record_write_fault()
{
    record_write_fault() = RecordWriteFault {};
}

bool write_record_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> record)
{
    // Taken before the first byte goes out, because the write itself may lengthen the file.
    const std::optional<off_t> length_before = length_of(fd);
    if (!length_before)
        return false;
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t put = positioned_write(
            fd, record.data() + done, record.size() - done, static_cast<off_t>(offset + done));
        // A short write goes round again for the rest and EINTR repeats the same bytes; a return
        // of 0 counts as failure, so the loop cannot spin on it.
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (!(put < 0 && errno == EINTR)) {
            // Part of a record would shift every later one: the file goes back to what it was.
            const int error = errno;
            [[maybe_unused]] int cut = file_calls::truncate_file(fd, *length_before);
            // The cut may set errno itself; the caller sees the write's error.
            errno = error;
            return false;
        }
    }
    return true;
}

std::optional<std::uint64_t> end_of_whole_records(int fd, std::size_t record_size)
{
    const std::optional<off_t> length = length_of(fd);
    // A zero size would divide by zero below.
    if (!length || record_size == 0)
        return std::nullopt;
    const auto bytes = static_cast<std::uint64_t>(*length);
    // With 100-byte records, a 250-byte file gives 250 - 50 = 200.
    return bytes - bytes % record_size;
}

bool append_record(int fd, std::span<const std::uint8_t> record)
{
    const std::optional<std::uint64_t> end = end_of_whole_records(fd, record.size());
    // The tail is shorter than one record, so a complete write covers it.
    return end && write_record_at(fd, *end, record);
}

} // namespace platform
