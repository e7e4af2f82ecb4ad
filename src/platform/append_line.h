// One line added to the end of a text file that several processes share: opened for
// appending, written with a single write() so that lines of different processes never
// interleave, closed again. A failure is only reported, never waited on.
#pragma once

#include "platform/file_problem.h"

#include <string>
#include <string_view>

namespace platform {

// No problem when the whole line is in the file. The file is created (mode 0644 less the umask)
// when missing; a symbolic link at the path is refused, not followed (neither its target is
// written nor a missing one created), and a path that names a FIFO without a reader fails at
// once instead of blocking.
FileProblem append_line(const std::string& path, std::string_view line);

} // namespace platform
