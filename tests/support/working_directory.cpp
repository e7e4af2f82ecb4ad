// The working-directory guard: the directory left is held open and returned to with fchdir.
#include "support/working_directory.h"

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

WorkingDirectory::WorkingDirectory(const std::string& path)
    : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    entered_ = previous_ >= 0 && chdir(path.c_str()) == 0;
}

WorkingDirectory::~WorkingDirectory()
{
    if (previous_ < 0)
        return;
    if (entered_) [[maybe_unused]]
        int ignored = fchdir(previous_);
    close(previous_);
}

} // namespace test_support
