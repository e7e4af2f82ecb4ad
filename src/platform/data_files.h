// The plain questions and changes the door makes of the files in its data directory: whether a
// file is there, and removing one.
#pragma once

namespace platform {

// True when the path names a file that can be examined.
bool file_exists(const char* path);
// True unless the path names nothing at all: a file that cannot be examined still counts.
bool anything_at(const char* path);
// Removes the file; false when it was not removed (it may not have been there).
bool remove_file(const char* path);

} // namespace platform
