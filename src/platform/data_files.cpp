// Looking for and removing the data directory's files.
#include "platform/data_files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    return unlink(path) == 0;
}

bool link_file(const char* existing, const char* new_name)
{
    return link(existing, new_name) == 0;
}

} // namespace platform
