// A file of fixed-size records, held open while a step reads or writes it: counted, read and
// rewritten record by record, appended after its last whole record, and flushed to the disk
// when it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class RecordFile {
public:
    enum class Access {
        read, // an existing file, read only
        update, // an existing file, read and written in place
        append, // created when missing; records go after the last whole record
        truncate, // created when missing, emptied when present
    };

    RecordFile(const char* file, Access access);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Whole records in the file now; 0 when it is not open or not a regular file.
    std::size_t count(std::size_t record_size) const;
    // True when the whole record at the index was read.
    bool read(std::size_t index, std::span<std::uint8_t> record) const;
    // One positioned write of the whole record; a write that fails part way leaves the file
    // as long as it was.
    bool write(std::size_t index, std::span<const std::uint8_t> record) const;
    // Writes the record after the file's last whole record (a partial record left at the end
    // is written over); a write that fails part way cuts the file back to its old length.
    bool append(std::span<const std::uint8_t> record) const;
    // Flushes what was written to the disk and closes the file; true when both succeeded.
    bool close();

private:
    int fd_ = -1;
    bool writable_ = false;
};

} // namespace platform
