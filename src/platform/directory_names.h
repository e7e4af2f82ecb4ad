// The names a directory holds, for the few places that look for a device by its name.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Every name in the directory but "." and "..", in the order the directory gives them; empty
// when the directory cannot be read.
std::vector<std::string> names_in_directory(const std::string& path);

} // namespace platform
