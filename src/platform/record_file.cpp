// Record files on a descriptor: positioned reads, and the whole-record writes of record_write.
#include "platform/record_file.h"

#include "platform/descriptor_input.h"
#include "platform/file_calls.h"
#include "platform/file_open.h"
#include "platform/record_write.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A file that is written is never reached through a symbolic link: one planted at the name in
// the data directory would aim the write at a file elsewhere.
int open_flags(RecordFile::Access access)
{
    switch (access) {
    case RecordFile::Access::read:
        return O_RDONLY;
    case RecordFile::Access::update:
        return O_RDWR | O_NOFOLLOW;
    case RecordFile::Access::append:
        // No O_APPEND: the record goes to the end of the last whole record, which a partial
        // tail left by a full disk lies beyond.
        return O_WRONLY | O_CREAT | O_NOFOLLOW;
    case RecordFile::Access::truncate:
        return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    }
    return O_RDONLY;
}

} // namespace

RecordFile::RecordFile(const char* file, Access access)
{
    fd_ = file_calls::open_file(file, open_flags(access) | O_CLOEXEC | O_NOCTTY, 0644);
    writable_ = access != Access::read;
}

RecordFile::~RecordFile()
{
    close();
}

std::size_t RecordFile::count(std::size_t record_size) const
{
    return regular_file_size(fd_) / record_size;
}

bool RecordFile::read(std::size_t index, std::span<std::uint8_t> record) const
{
    if (fd_ < 0)
        return false;
    // Short when the file ends, or a read fails, before the record is whole.
    return read_at(fd_, record.data(), record.size(), index * record.size()) == record.size();
}

bool RecordFile::write(std::size_t index, std::span<const std::uint8_t> record) const
{
    if (fd_ < 0)
        return false;
    return write_record_at(fd_, index * record.size(), record);
}

bool RecordFile::append(std::span<const std::uint8_t> record) const
{
    return fd_ >= 0 && append_record(fd_, record);
}

bool RecordFile::close()
{
    if (fd_ < 0)
        return false;
    // What was written reaches the disk before the caller counts it as done.
    bool ok = !writable_ || file_calls::sync_file(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
}

} // namespace platform
