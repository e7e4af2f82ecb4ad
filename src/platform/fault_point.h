// The one place where the platform's file calls can be made to fail, as a full or failing disk
// fails them: the test setting VPOKER_FAIL_CALL=KIND:N:ERROR (for example write:3:ENOSPC)
// fails the N-th call of that kind in the run with that error, and only that one. Tests in the
// same process set the same state directly, and may also be told of every call once it is made
// (a test's model of what a power cut would leave follows the syncs that way). The kinds are the
// calls that change the data directory's files or open them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileCall : std::size_t { write, pwrite, open, fsync, rename, link, unlink, ftruncate };
inline constexpr std::size_t FILE_CALL_KINDS = 8;
inline constexpr std::array<std::string_view, FILE_CALL_KINDS> FILE_CALL_NAMES
    = { "write", "pwrite", "open", "fsync", "rename", "link", "unlink", "ftruncate" };

struct FaultPoint {
    std::optional<FileCall> fail_kind; // none: every call goes through
    int fail_call = 0; // the call of that kind that fails, counted from 1
    int error = 0; // the errno it fails with
    std::array<int, FILE_CALL_KINDS> calls_made {}; // per kind, counted whether or not one fails
    bool fired = false; // the chosen call has failed
    // Told of every call that went through, once it is made: the descriptor it was made on, or
    // the one an open gave (-1 for the calls that name files and for a failed open).
    std::function<void(FileCall kind, int fd)> on_call;
};

FaultPoint& fault_point();
void reset_fault_point();

// Reads VPOKER_FAIL_CALL; a value that is not KIND:N:ERROR (a kind above, a positive whole
// number, and ENOSPC, EIO, EDQUOT, EROFS or a number) is refused with a message naming it
// (empty when all is well).
std::string configure_fault_point_from_environment();

// Counts a call of the kind and says whether it is the one to fail; errno is then set.
bool call_fails(FileCall kind);

// A call that went through is made: whoever watches the calls is told, errno kept as it was.
void call_made(FileCall kind, int fd);

} // namespace platform
