// A directory's names through opendir and readdir.
#include "platform/directory_names.h"

#include <dirent.h>
#include <string_view>

namespace platform {

std::vector<std::string> names_in_directory(const std::string& path)
{
    std::vector<std::string> names;
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr)
        return names;
    while (dirent* entry = readdir(listing)) {
        std::string_view name(entry->d_name);
        // The comparison is with the whole name, so other names that begin with a dot are kept.
        // emplace_back copies the name, as a later readdir may overwrite the entry.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(listing);
    return names;
}

} // namespace platform
