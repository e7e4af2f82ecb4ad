// The name of the host this process runs on, which keeps apart the files of processes on
// several hosts sharing one directory.
#pragma once

#include <cstddef>

namespace platform {

// The host's name, cut to fit the buffer and always terminated; the buffer is left as it was
// when the name cannot be had.
void copy_host_name(char* buffer, std::size_t size);

} // namespace platform
