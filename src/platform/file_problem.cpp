// The text of a data file's problem.
#include "platform/file_problem.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string FileProblem::text() const
{
    if (!any())
        return {};
    return file + ": " + (detail.empty() ? std::string(std::strerror(error)) : detail);
}

FileProblem problem_with(const std::string& file)
{
    // A call that failed without saying why still failed.
    return { file, errno != 0 ? errno : EIO };
}

} // namespace platform
