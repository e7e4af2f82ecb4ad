// Looking for and removing the data directory's files.
#include "platform/data_files.h"

#include "platform/file_calls.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// stat follows symbolic links, so a link whose target is gone counts as no file.
bool file_exists(const char* path)
{
    struct stat status { };
    return stat(path, &status) == 0;
}

bool regular_file_exists(const char* path)
{
    struct stat status { };
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool anything_at(const char* path)
{
    struct stat status { };
    // Only ENOENT means nothing is there. Any other failure, such as EACCES on a parent directory,
    // returns true, so a caller does not take an unreadable path for a free one.
    return stat(path, &status) == 0 || errno != ENOENT;
}

std::optional<uid_t> owner_of(const char* path)
{
    struct stat status { };
    if (stat(path, &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

bool directory_exists(const char* path)
{
    struct stat status { };
    if (stat(path, &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        // stat succeeded here and set no error, so errno is filled in by hand for the caller to
        // read.
        errno = ENOTDIR;
        return false;
    }
    return true;
}

uid_t effective_user_id()
{
    return geteuid();
}

bool remove_file(const char* path)
{
    return file_calls::unlink_file(path) == 0;
}

bool link_file(const char* existing, const char* new_name)
{
    return file_calls::link_at(AT_FDCWD, existing, AT_FDCWD, new_name, 0) == 0;
}

std::vector<std::string> names_in_working_directory(std::string_view start, std::string_view end)
{
    std::vector<std::string> names;
    DIR* entries = opendir(".");
    // A directory that cannot be opened gives the same empty list as one without a match.
    if (entries == nullptr)
        return names;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name(entry->d_name);
        // The length test comes first because it keeps name.size() - end.size() from wrapping
        // below zero, and stops the two parts sharing characters: "abc" does not match start "ab"
        // with end "bc", as 3 < 4.
        if (name.size() >= start.size() + end.size() && name.substr(0, start.size()) == start
            && name.substr(name.size() - end.size()) == end)
            names.emplace_back(name);
    }
    closedir(entries);
    return names;
}

} // namespace platform
