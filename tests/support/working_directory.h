// Enters a directory for as long as the guard lives: the working directory is the process's
// own, and a test that leaves it behind (an assertion that returns early) would move every later
// test's files.
#pragma once

#include <string>

namespace test_support {

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    // False when the directory could not be entered (the working directory is then unchanged).
    bool entered() const { return entered_; }

private:
    int previous_ = -1; // the directory to return to, held open so that its path does not matter
    bool entered_ = false;
};

} // namespace test_support
