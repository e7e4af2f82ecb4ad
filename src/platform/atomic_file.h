// Whole-file rewrites that a crash or a full disk cannot leave half done: the new contents go
// to a file in the same directory that has no name until it is whole and on the disk
// (O_TMPFILE, then linked), which is then renamed over the old one, and the directory is synced
// so that a power cut cannot bring the old file back.
#pragma once

#include "platform/file_problem.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// True when the file now holds exactly `bytes` and both it and its directory are on the disk;
// on any failure the old file is untouched. Where the file system cannot make a file without a
// name, a named temporary file (the file's name and six letters or digits) takes its place. A
// temporary of that name left by a killed rewrite (or one whose removal failed), and held by no
// live writer, is removed by the next rewrite of the same file or remove_stale_temporaries.
bool replace_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// When a rewrite is on the disk: at once (the file synced before its rename, the directory
// after), or later, when the caller syncs the file and its directory itself (a journal that is
// on the disk already stands for the change until then).
enum class Sync { now, later };
// The same rewrite, saying which file failed and why; no problem when it is done.
FileProblem replace_file(const std::string& path, std::span<const std::uint8_t> bytes, Sync sync);

// A new file that appears whole under its name or not at all, and never over another: written and
// synced with no name (O_TMPFILE), then linked to its name and the directory synced. EEXIST when
// something has the name already; on any failure before the link nothing is there. Where the file
// system cannot make a file without a name, a named temporary is written and linked instead.
FileProblem create_file_durably(const std::string& path, std::span<const std::uint8_t> bytes);

// A temporary of the file's rewrites left by a rewrite that was killed, or whose removal
// failed, and that no live writer holds: removed.
void remove_stale_temporaries(const std::string& path);

// Removes a file, and syncs its directory so that the removal lasts; true when the file is
// gone (or was never there).
bool remove_file_durably(const std::string& path);
FileProblem remove_file_and_sync(const std::string& path, Sync sync = Sync::now);

// Syncs the directory that holds the path, so that a rename, link or removal in it lasts.
FileProblem sync_directory(const std::string& path);

// Syncs a file by its name, so that what was written to it lasts; no problem when it is
// missing (a later change removed it).
FileProblem sync_file_named(const std::string& path);

// The whole file, or nothing when it cannot be opened or read; at most `limit` bytes.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit);

// A data file read whole, telling a missing file from one that is there and cannot be read.
struct FileRead {
    enum class State { missing, read, failed };
    State state = State::missing;
    std::vector<std::uint8_t> bytes; // at most the limit
    FileProblem problem; // when failed
};
FileRead read_data_file(const std::string& path, std::size_t limit);

} // namespace platform
