// Looking at paths and descriptors.
#include "platform/file_facts.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Asks the system about paths and descriptors and turns the answers into small structs or short
// texts. The functions that give a reason return an empty string when nothing stands in the way,
// and otherwise mostly the system's words through error_text. look_at_path and look_at_lock_file
// describe a link itself, while unreadable_file_reason goes on to judge what the link leads to.
// Files are opened here only to learn whether they can be, and are closed at once.
std::string link_target(const char* path)
{
    char target[4096];
    // readlink adds no terminator, so the string is built from the returned length; a target
    // beyond 4095 bytes is cut.
    const ssize_t length = readlink(path, target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

} // namespace

PathFacts look_at_path(const char* path)
{
    PathFacts facts;
    struct stat status { };
    if (lstat(path, &status) != 0) {
        // Only ENOENT counts as absent. A path that cannot be examined, for example behind a
        // directory without search permission, is other, with the reason kept.
        facts.kind = errno == ENOENT ? PathKind::absent : PathKind::other;
        facts.unreadable_reason = error_text(errno);
        return facts;
    }
    if (S_ISREG(status.st_mode))
        facts.kind = PathKind::regular_file;
    else if (S_ISDIR(status.st_mode))
        facts.kind = PathKind::directory;
    else if (S_ISSOCK(status.st_mode))
        facts.kind = PathKind::socket;
    else
        facts.kind = PathKind::other;
    // A link has already fallen through to other above, so the opening below never follows it.
    if (S_ISLNK(status.st_mode))
        facts.link_target = link_target(path);
    facts.size = static_cast<std::uint64_t>(status.st_size);
    if (facts.kind == PathKind::regular_file) {
        // Non-blocking, so that a FIFO swapped in meanwhile cannot hold the look up.
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            facts.unreadable_reason = error_text(errno);
        else
            close(fd);
    }
    return facts;
}

std::string unreadable_file_reason(const char* path)
{
    struct stat status { };
    if (lstat(path, &status) != 0)
        return error_text(errno);
    // For a link, stat overwrites status with the target's facts, so the checks below judge the
    // target. A link whose target can be examined simply carries on.
    if (S_ISLNK(status.st_mode) && stat(path, &status) != 0) {
        // Saved first because the readlink in link_target may change errno.
        const int error_number = errno;
        const std::string target = link_target(path);
        if (error_number == ENOENT)
            return "a link to " + target + ", which does not exist";
        return "a link to " + target + ": " + error_text(error_number);
    }
    if (S_ISDIR(status.st_mode))
        return "a directory, not a regular file";
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return error_text(errno);
    close(fd);
    return {};
}

bool working_directory_removed()
{
    struct stat status { };
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr && errno == ENOENT)
        return true;
    // A removed directory that getcwd did not report still shows here by having no links left.
    return stat(".", &status) == 0 && status.st_nlink == 0;
}

std::string error_text(int error_number)
{
    return std::strerror(error_number);
}

std::string directory_unwritable_reason(const char* directory)
{
    // Creating a file takes both write and search permission on the directory. AT_EACCESS asks for
    // the effective user, the one that opening a file goes by, not the real one.
    if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    return error_text(errno);
}

std::string file_unwritable_reason(const char* path)
{
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0)
        return {};
    // Only a missing file leads on to its directory; any other error is already the answer.
    if (errno != ENOENT)
        return error_text(errno);
    const std::string text(path);
    const std::size_t slash = text.rfind('/');
    // "score.fil" gives ".", "/score.fil" gives "/", and "nodes/1/score.fil" gives "nodes/1".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    return directory_unwritable_reason(directory.c_str());
}

namespace {

std::string user_name(uid_t user)
{
    if (const passwd* entry = getpwuid(user); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return std::to_string(user);
}

} // namespace

LockFileFacts look_at_lock_file(const char* path)
{
    LockFileFacts facts;
    struct stat status { };
    // Any failure to examine the path, not just a missing file, leaves present false and the other
    // facts at their defaults.
    if (lstat(path, &status) != 0)
        return facts;
    facts.present = true;
    facts.owned_by_this_user = status.st_uid == geteuid();
    facts.owner = user_name(status.st_uid);
    facts.mode = status.st_mode & 07777;
    // Read and write bits of group and others: 0640 & 066 is 040, so true; 0611 & 066 is 0, so
    // false.
    facts.others_can_open = (status.st_mode & 066) != 0;
    return facts;
}

std::string this_user_name()
{
    return user_name(geteuid());
}

std::string current_directory()
{
    char path[4096];
    return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

std::string_view descriptor_kind(int fd)
{
    struct stat status { };
    if (fd < 0 || fstat(fd, &status) != 0)
        return "not open";
    // Must come before isatty, which is true of a pty as well and would call it a terminal.
    if (is_pseudo_terminal(fd))
        return "a pty";
    if (isatty(fd))
        return "a terminal";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    if (S_ISFIFO(status.st_mode))
        return "a pipe";
    if (S_ISREG(status.st_mode))
        return "a file";
    return "a device";
}

} // namespace platform
