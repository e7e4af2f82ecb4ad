// The plain questions and changes the door makes of the files in its data directory: whether a
// file is there, who owns it, removing one, and giving one a second name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// True when the path names a file that can be examined.
bool file_exists(const char* path);
// True when the path names a regular file (not a directory, a pipe or a device).
bool regular_file_exists(const char* path);
// True unless the path names nothing at all: a file that cannot be examined still counts.
bool anything_at(const char* path);
// The user that owns what the path names (a directory, as any file); null with errno when it
// cannot be examined (ENOENT: nothing is there).
std::optional<uid_t> owner_of(const char* path);
// True when the path names a directory; errno tells why not otherwise (ENOTDIR when it names
// something else).
bool directory_exists(const char* path);
// The user this process acts as.
uid_t effective_user_id();
// Removes the file (a symbolic link itself, never what it points at); false when it was not removed (it may
// not have been there).
bool remove_file(const char* path);
// Gives the file a second name; false with errno (EEXIST: something has that name) when not.
bool link_file(const char* existing, const char* new_name);
// The names in the working directory that start and end as given.
std::vector<std::string> names_in_working_directory(std::string_view start, std::string_view end);

} // namespace platform
