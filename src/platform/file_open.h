// Opening the door's data and drop files the ways its readers and writers need, and the
// questions they ask of an open file: its size, and whether a path still names it. Every
// descriptor opened here stays out of programs the door starts (the sysop's shell).
#pragma once

#include <cstddef>

namespace platform {

// Opens without blocking, so that a path naming a pipe cannot hang the door; read only, or
// read and write for a file that is written back in place. -1 on failure, with errno.
int open_without_blocking(const char* path, bool for_update);

// Opens a file to read or to ask about, never through a symbolic link at the path (ELOOP) and
// never blocking on a pipe.
int open_for_reading_without_following(const char* path);

// Creates the file or cuts an existing one to nothing, to be written whole; never through a
// symbolic link at the path, which someone else may have planted to aim the write elsewhere.
int create_or_truncate_without_following(const char* path);

// Creates the file (mode 0644 less the umask), read and write, only when nothing is at the
// path; -1 with errno EEXIST when something is.
int create_new_file(const char* path);

// Opens an existing file for reading and writing, not through a symbolic link; -1 on failure,
// with errno.
int open_existing_for_update(const char* path);

// Lock files are the door's user's alone: a user who may open one may also hold a lock on it
// (a read-only opener can take a shared record lock), and so stall every node.
//
// Opens a lock file for reading and writing, creating it empty and owner-only (mode 0600,
// whatever the umask) when it is missing, and tightening an existing one as below; a link at
// the path is not followed. -1 on failure, with errno.
int open_lock_file(const char* path);
// Creates a lock file, owner-only whatever the umask, only when nothing is at the path; -1 with
// errno EEXIST when something is.
int create_new_lock_file(const char* path);
// A lock file of this process's user whose mode is not exactly 0600 (others may open it, or a
// umask left its owner short) is made 0600 through the open descriptor (never by path, which
// could lead through a link). One of another user is left as it is (the door works on; the
// sysop's check names it).
void keep_lock_file_private(int fd);

// The size of a regular file; 0 for anything else (a pipe, a device) and on failure.
std::size_t regular_file_size(int fd);

// True when the path names the very file the descriptor has open (the same device and inode).
bool path_names_open_file(int fd, const char* path);

} // namespace platform
