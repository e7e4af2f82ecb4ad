// What went wrong with a data file, for the sysop: the file's name and the error the system gave.
#pragma once

#include <string>
#include <utility>

namespace platform {

struct FileProblem {
    FileProblem() = default;
    FileProblem(std::string file_name, int error_number, std::string detail_text = {})
        : file(std::move(file_name))
        , error(error_number)
        , detail(std::move(detail_text))
    {
    }

    std::string file;
    int error = 0; // the errno; 0 when nothing went wrong
    // Said in place of the system's text for the error when set ("held by process 1234 for more
    // than 5 s" for a lock that stayed held).
    std::string detail;

    bool any() const { return error != 0; }
    // "score.fil: No space left on device", "vpoker.lck: held by process 1234 for more than 5 s"
    std::string text() const;
};

// The problem of the call that has just failed on the file, from errno.
FileProblem problem_with(const std::string& file);

} // namespace platform
