// Writing one record of a file of fixed-size records so that a full disk cannot leave part of it:
// a write that does not go through whole cuts the file back to the length it had, and an append
// starts at the end of the last whole record, whatever partial record an older failure left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// The whole record at the byte offset (positioned, so repeating it writes the same bytes). On a
// failure the file is cut back to its length before the write; false then.
bool write_record_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> record);

// Where the next record of this size goes: the end of the file's last whole record.
std::optional<std::uint64_t> end_of_whole_records(int fd, std::size_t record_size);

// The record after the last whole record: write_record_at there, and a partial tail it does not
// cover is cut off.
bool append_record(int fd, std::span<const std::uint8_t> record);

// For tests: a full disk in front of the record writes. While `bytes_left` is set, writes take at
// most that many bytes in all and then fail with ENOSPC.
struct RecordWriteFault {
    std::optional<std::size_t> bytes_left;
};
RecordWriteFault& record_write_fault();
void reset_record_write_fault();

} // namespace platform
