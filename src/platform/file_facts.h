// What a path or a descriptor is, asked without changing anything, and the system's own words
// for why a file cannot be read or a directory not written: the facts the sysop's check prints
// and the reasons the session log gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class PathKind { absent, regular_file, directory, socket, other };

struct PathFacts {
    PathKind kind = PathKind::absent;
    std::uint64_t size = 0;
    // Why the path cannot be opened for reading (or examined at all); empty when it can.
    std::string unreadable_reason;
    // What a link at the path names (its kind is then other); empty for anything else.
    std::string link_target;
};

// The path as it stands: not followed past a planted link for its kind, opened for reading
// only to learn whether it can be, and closed at once.
PathFacts look_at_path(const char* path);

// Why the readers of door.cfg and the drop file, which follow a link as the BBS means them to,
// find no readable file at the path: the system's words ("No such file or directory"), or what
// stands there instead ("a link to nodes/1/DOOR.SYS, which does not exist", "a directory, not
// a regular file"); empty when a regular file there can be read.
std::string unreadable_file_reason(const char* path);

// Whether the working directory has been removed since the process entered it: nothing can
// be made in it, whatever its permissions say.
bool working_directory_removed();

// The system's text for an error number ("Permission denied").
std::string error_text(int error_number);

// Why this process's user cannot create a file in the directory; empty when it can.
std::string directory_unwritable_reason(const char* directory);

// Why this process's user cannot append to the file (or, when it is absent, create it in its
// directory); empty when it can.
std::string file_unwritable_reason(const char* path);

// Who may open a lock file, as its owner and mode say (the path itself, never a link's target).
struct LockFileFacts {
    bool present = false;
    bool owned_by_this_user = false;
    std::string owner; // the owner's user name, or its number when it has none
    unsigned mode = 0; // the permission bits
    bool others_can_open = false; // the group or other users may read or write it
};
LockFileFacts look_at_lock_file(const char* path);

// This process's user's name, or its number when it has none.
std::string this_user_name();

// The working directory's path, or "." when the system cannot give it.
std::string current_directory();

// What an inherited descriptor is: "a pty", "a terminal", "a socket", "a pipe", "a file",
// "a device" or "not open".
std::string_view descriptor_kind(int fd);

} // namespace platform
