// What went wrong with a data file, for the sysop: the file's name and the error the system gave.
#pragma once

#include <string>
#include <utility>

namespace platform {

struct FileProblem {
    FileProblem() = default;
    FileProblem(std::string file_named, int error_number, std::string own_words = {})
        : file(std::move(file_named))
        , error(error_number)
        , why(std::move(own_words))
    {
    }

    std::string file;
    int error = 0; // the errno; 0 when nothing went wrong
    // The program's own words in place of the system's, where the file is sound but not what it
    // must be ("holds another tournament than the one the caller joined").
    std::string why;

    bool any() const { return error != 0; }
    // "score.fil: No space left on device"
    std::string text() const;
};

// The problem of the call that has just failed on the file, from errno.
FileProblem problem_with(const std::string& file);

} // namespace platform
