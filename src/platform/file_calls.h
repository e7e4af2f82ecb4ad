// The system calls on the data directory's files, each behind the fault point: the platform's
// file code calls these instead of the bare calls, so that a test can fail any one of them.
// Only the platform includes this header.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace platform::file_calls {

int open_file(const char* path, int flags, mode_t mode = 0);
int open_at(int directory_fd, const char* path, int flags, mode_t mode = 0);
ssize_t write_bytes(int fd, const void* bytes, std::size_t count);
ssize_t write_bytes_at(int fd, const void* bytes, std::size_t count, off_t offset);
int sync_file(int fd);
int rename_file(const char* from, const char* to);
int link_at(int from_directory, const char* from, int to_directory, const char* to, int flags);
int unlink_file(const char* path);
int unlink_at(int directory_fd, const char* path, int flags);
int truncate_file(int fd, off_t length);

// All of the bytes at the file position, retrying where a signal cut a write short.
bool write_all_bytes(int fd, const void* bytes, std::size_t count);

} // namespace platform::file_calls
