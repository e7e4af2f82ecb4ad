// The drop-file readers: the BBS's description of the caller and the line.
#pragma once

#include <string>

namespace door {

// 0, or 1 (cannot open), 2 (cannot read, or no caller), 3 (unknown kind), 9 (out of memory).
int READ_DROP_FILE(std::string& path);

} // namespace door
