// Atomic whole-file rewrites.
#include "platform/atomic_file.h"

#include "platform/durable_steps.h"
#include "platform/file_calls.h"
#include "platform/process_state.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t TEMPORARY_SUFFIX_LENGTH = 6;
constexpr std::string_view SUFFIX_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int NAME_ATTEMPTS = 100;

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_directory(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's name, a dot and six letters or digits with at least one digit or capital: how this
// rewrite names its temporaries (and how earlier versions of the door named them). A sysop's
// own "score.fil.backup" is all small letters, and is never taken for one.
bool is_temporary_of(std::string_view entry, std::string_view file)
{
    if (entry.size() != file.size() + 1 + TEMPORARY_SUFFIX_LENGTH || entry.substr(0, file.size()) != file
        || entry[file.size()] != '.')
        return false;
    bool digit_or_capital = false;
    for (char character : entry.substr(file.size() + 1)) {
        if (SUFFIX_LETTERS.find(character) == std::string_view::npos)
            return false;
        if ((character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z'))
            digit_or_capital = true;
    }
    return digit_or_capital;
}

} // namespace

// A live rewrite holds an exclusive lock on its temporary from creation to rename, so a
// temporary that can be locked is one whose writer was killed (or could not remove it).
void remove_stale_temporaries(const std::string& path)
{
    const std::string directory = directory_of(path);
    const std::string file = name_in_directory(path);
    DIR* entries = opendir(directory.c_str());
    if (entries == nullptr)
        return;
    const int directory_fd = dirfd(entries);
    while (const dirent* entry = readdir(entries)) {
        if (!is_temporary_of(entry->d_name, file))
            continue;
        int fd = file_calls::open_at(
            directory_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat status { };
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            file_calls::unlink_at(directory_fd, entry->d_name, 0);
        close(fd);
    }
    closedir(entries);
}

namespace {

std::string temporary_name(const std::string& path)
{
    // Never reset: a name made by an earlier case may still be on the disk.
    static NeverReset<std::atomic<unsigned long>> counter { 0UL };
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec)
        ^ (static_cast<unsigned long long>(getpid()) << 20) ^ (counter->fetch_add(1) * 2654435761ULL);
    // The first character a digit, so that is_temporary_of always knows the name again.
    std::string name = path + '.' + static_cast<char>('0' + seed % 10);
    seed /= 10;
    for (std::size_t i = 1; i < TEMPORARY_SUFFIX_LENGTH; ++i) {
        name += SUFFIX_LETTERS[seed % SUFFIX_LETTERS.size()];
        seed /= SUFFIX_LETTERS.size();
        seed ^= static_cast<unsigned long long>(now.tv_sec) * (i + 1);
    }
    return name;
}

// The new contents in a file of the directory with no name yet; -1 where the file system does
// not offer that.
int open_unnamed(const std::string& path, mode_t mode)
{
    return file_calls::open_file(directory_of(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Gives the unnamed file a temporary name beside the file, ready for the rename.
bool link_unnamed(int fd, const std::string& path, std::string& temporary)
{
    const std::string own_path = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        temporary = temporary_name(path);
        if (file_calls::link_at(AT_FDCWD, own_path.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW)
            == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A named temporary, created exclusively.
int open_named(const std::string& path, mode_t mode, std::string& temporary)
{
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        temporary = temporary_name(path);
        int fd = file_calls::open_file(
            temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

FileProblem sync_directory(const std::string& path)
{
    const std::string directory = directory_of(path);
    // The sysop is told which file's directory, not a bare "." for the data directory.
    const std::string named = "the directory of " + path;
    int fd = file_calls::open_file(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return problem_with(named);
    FileProblem problem;
    if (file_calls::sync_file(fd) != 0)
        problem = problem_with(named);
    close(fd);
    return problem;
}

FileProblem sync_file_named(const std::string& path)
{
    int fd = file_calls::open_file(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? FileProblem {} : problem_with(path);
    FileProblem problem;
    if (file_calls::sync_file(fd) != 0)
        problem = problem_with(path);
    close(fd);
    return problem;
}

FileProblem remove_file_and_sync(const std::string& path, Sync sync)
{
    if (file_calls::unlink_file(path.c_str()) != 0 && errno != ENOENT)
        return problem_with(path);
    if (sync == Sync::later)
        return {};
    if (FileProblem problem = sync_directory(path); problem.any())
        return problem;
    reached_durable_step("file removed");
    return {};
}

bool remove_file_durably(const std::string& path)
{
    return !remove_file_and_sync(path).any();
}

FileProblem replace_file(const std::string& path, std::span<const std::uint8_t> bytes, Sync sync)
{
    remove_stale_temporaries(path);
    // The replacement keeps the old file's permissions, or gets the usual ones for a new file.
    struct stat old { };
    mode_t mode = 0644;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;

    std::string temporary;
    int fd = open_unnamed(path, mode);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = open_named(path, mode, temporary);
    if (fd < 0)
        return problem_with(path);
    // Held until the rename: the mark of a live writer for remove_stale_temporaries. Never
    // waited for: only a stranger could hold a lock on a file made this instant, and the rewrite
    // goes on without the mark rather than wait on it.
    flock(fd, LOCK_EX | LOCK_NB);
    fchmod(fd, mode);
    FileProblem problem;
    if (!file_calls::write_all_bytes(fd, bytes.data(), bytes.size())
        || (sync == Sync::now && file_calls::sync_file(fd) != 0))
        problem = problem_with(path);
    if (!problem.any() && sync == Sync::now)
        reached_durable_step("temporary file written");
    if (!problem.any() && unnamed && !link_unnamed(fd, path, temporary))
        problem = problem_with(path);
    if (!problem.any() && file_calls::rename_file(temporary.c_str(), path.c_str()) != 0)
        problem = problem_with(path);
    if (problem.any()) {
        // A temporary that cannot be removed now is removed by the next rewrite of the file, or
        // by the next run's tidying of the data directory.
        if (!temporary.empty())
            file_calls::unlink_file(temporary.c_str());
        close(fd);
        return problem;
    }
    close(fd);
    reached_durable_step("file renamed into place");
    if (sync == Sync::later)
        return {};
    if (problem = sync_directory(path); problem.any())
        return problem;
    reached_durable_step("directory synced");
    return {};
}

FileProblem create_file_durably(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::string temporary;
    int fd = open_unnamed(path, 0644);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        remove_stale_temporaries(path);
        fd = open_named(path, 0644, temporary);
    }
    if (fd < 0)
        return problem_with(path);
    // Held until the link: the mark of a live writer for remove_stale_temporaries.
    flock(fd, LOCK_EX);
    FileProblem problem;
    if (!file_calls::write_all_bytes(fd, bytes.data(), bytes.size()) || file_calls::sync_file(fd) != 0)
        problem = problem_with(path);
    if (!problem.any())
        reached_durable_step("temporary file written");
    const std::string own_path = "/proc/self/fd/" + std::to_string(fd);
    if (!problem.any()
        && (unnamed ? file_calls::link_at(
                AT_FDCWD, own_path.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW)
                    : file_calls::link_at(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), 0))
            != 0)
        problem = problem_with(path);
    if (!temporary.empty())
        file_calls::unlink_file(temporary.c_str());
    close(fd);
    if (problem.any())
        return problem;
    reached_durable_step("file linked into place");
    if (problem = sync_directory(path); problem.any())
        return problem;
    reached_durable_step("directory synced");
    return {};
}

bool replace_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    return !replace_file(path, bytes, Sync::now).any();
}

FileRead read_data_file(const std::string& path, std::size_t limit)
{
    FileRead result;
    int fd = file_calls::open_file(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) {
            result.state = FileRead::State::failed;
            result.problem = problem_with(path);
        }
        return result;
    }
    std::uint8_t chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            result.bytes.insert(result.bytes.end(), chunk, chunk + got);
            if (result.bytes.size() >= limit) {
                result.bytes.resize(limit);
                break;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0) {
            result.state = FileRead::State::failed;
            result.problem = problem_with(path);
            close(fd);
            return result;
        } else {
            break;
        }
    }
    close(fd);
    result.state = FileRead::State::read;
    return result;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit)
{
    FileRead read = read_data_file(path, limit);
    if (read.state != FileRead::State::read)
        return std::nullopt;
    return std::move(read.bytes);
}

} // namespace platform
