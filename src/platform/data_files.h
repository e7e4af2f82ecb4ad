// The plain questions and changes the door makes of the files in its data directory: whether a
// file is there, removing one, and giving one a second name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when the path names a file that can be examined.
bool file_exists(const char* path);
// True when the path names a regular file (not a directory, a pipe or a device).
bool regular_file_exists(const char* path);
// True unless the path names nothing at all: a file that cannot be examined still counts.
bool anything_at(const char* path);
// Removes the file; false when it was not removed (it may not have been there).
bool remove_file(const char* path);
// Gives the file a second name; false with errno (EEXIST: something has that name) when not.
bool link_file(const char* existing, const char* new_name);
// The names in the working directory that start and end as given.
std::vector<std::string> names_in_working_directory(std::string_view start, std::string_view end);

} // namespace platform
