// A file that a live process holds open and locked while it waits for another process to write
// it a note (what a session's save came to, written by whichever process made it): created
// empty, whole-file locked (flock) for as long as the object lives and removed when it goes. A
// note file that nobody holds belongs to a process that is gone, and is removed by the next
// tidying; a note for such a process is never written, as its file is not there to take it.
#pragma once

#include "platform/atomic_file.h"

#include <string>
#include <string_view>

namespace platform {

class HeldNote {
public:
    explicit HeldNote(std::string path);
    ~HeldNote();
    HeldNote(const HeldNote&) = delete;
    HeldNote& operator=(const HeldNote&) = delete;

    // The file is there and held: a note written to it will be read here.
    bool held() const { return fd_ >= 0; }
    // What was written into it so far (nothing is a read of no bytes); failed when not held.
    FileRead read() const;

private:
    std::string path_;
    int fd_ = -1;
    FileProblem problem_;
};

// Removes every note file of the working directory whose name starts and ends as given and that
// no live process holds.
void remove_unheld_notes(std::string_view start, std::string_view end);

} // namespace platform
