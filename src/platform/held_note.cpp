// Note files held by the process that waits for them.
#include "platform/held_note.h"

#include "platform/data_files.h"
#include "platform/file_calls.h"
#include "platform/file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {
// A tidying that holds the file for the moment of its removal can meet a new holder once or
// twice; the new holder then makes the file again.
constexpr int HOLD_ATTEMPTS = 3;
constexpr std::size_t MOST_NOTE_BYTES = 4096;
} // namespace

HeldNote::HeldNote(std::string path)
    : path_(std::move(path))
{
    for (int attempt = 0; attempt < HOLD_ATTEMPTS; ++attempt) {
        const int fd = file_calls::open_file(
            path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            problem_ = problem_with(path_);
            return;
        }
        // Locked, emptied of an old note, and still under its name (a tidying may have removed
        // it between the open and the lock, when nobody held it).
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && file_calls::truncate_file(fd, 0) == 0
            && path_names_open_file(fd, path_.c_str())) {
            fd_ = fd;
            return;
        }
        problem_ = problem_with(path_);
        close(fd);
    }
}

HeldNote::~HeldNote()
{
    if (fd_ < 0)
        return;
    if (path_names_open_file(fd_, path_.c_str()))
        file_calls::unlink_file(path_.c_str());
    close(fd_);
}

FileRead HeldNote::read() const
{
    FileRead result;
    if (fd_ < 0) {
        result.state = FileRead::State::failed;
        result.problem = problem_.any() ? problem_ : FileProblem { path_, EBADF };
        return result;
    }
    std::uint8_t bytes[MOST_NOTE_BYTES];
    ssize_t got;
    do
        got = pread(fd_, bytes, sizeof bytes, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        result.state = FileRead::State::failed;
        result.problem = problem_with(path_);
        return result;
    }
    result.state = FileRead::State::read;
    result.bytes.assign(bytes, bytes + got);
    return result;
}

void remove_unheld_notes(std::string_view start, std::string_view end)
{
    for (const std::string& name : names_in_working_directory(start, end)) {
        const int fd
            = file_calls::open_file(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && path_names_open_file(fd, name.c_str()))
            file_calls::unlink_file(name.c_str());
        close(fd);
    }
}

} // namespace platform
