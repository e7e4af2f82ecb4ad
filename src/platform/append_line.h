// One line added to the end of a text file that several processes share: opened for
// appending, written with a single write() so that lines of different processes never
// interleave, closed again. A failure is only reported, never waited on.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the whole line is in the file. The file is created (mode 0644 less the umask)
// when missing; a path that names a FIFO without a reader fails at once instead of blocking.
bool append_line(const std::string& path, std::string_view line);

} // namespace platform
