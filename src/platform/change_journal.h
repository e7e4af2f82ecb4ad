// Changes to several files that must all happen or none: they are written first into one
// journal file, committed by its rename, then made one by one, and the journal removed. Every
// change is stated so that making it again gives the same bytes, so a run killed part way is
// finished by whoever next finds the journal, and nothing is done twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FileChange {
    enum class Kind : std::uint8_t {
        replace = 1, // the whole file becomes `bytes` (an atomic rewrite)
        remove = 2, // the file goes
        put_record = 3, // `bytes` written at `offset`, the file created when missing; with
                        // `ends_file` the file is cut after them (an append to a file of records)
    };
    Kind kind = Kind::replace;
    std::string file; // a name in the working directory, without a directory part
    std::uint64_t offset = 0;
    bool ends_file = false;
    std::vector<std::uint8_t> bytes;
};

class ChangeSet {
public:
    void replace(std::string file, std::vector<std::uint8_t> bytes);
    void remove(std::string file);
    void put_record(std::string file, std::uint64_t offset, std::vector<std::uint8_t> bytes, bool ends_file);
    const std::vector<FileChange>& changes() const { return changes_; }
    bool empty() const { return changes_.empty(); }

private:
    std::vector<FileChange> changes_;
};

// Commits the changes under the journal's name, makes them and removes the journal. False when
// the journal could not be committed (nothing was changed) or a change could not be made (it
// is skipped, as a failed write always was, and the others are made all the same).
bool commit_changes(const std::string& journal, const ChangeSet& changes);

// Makes the changes of a journal left by a run that was stopped, and removes it. True when a
// journal was there and its changes are made. A journal that is not one this program wrote
// (the program only ever commits whole ones) is removed with none of its changes made: false.
bool finish_pending_changes(const std::string& journal);

// The journal's bytes and their reading, exposed for tests.
std::vector<std::uint8_t> encode_changes(const std::vector<FileChange>& changes);
bool decode_changes(const std::vector<std::uint8_t>& bytes, std::vector<FileChange>& changes);

} // namespace platform
