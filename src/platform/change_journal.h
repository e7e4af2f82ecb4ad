// Changes to several files that must all happen or none: they are written first into one
// journal file, committed when the journal and its name are on the disk, then made one by one;
// the journal is removed only once every change is made and on the disk. Every change is stated
// so that making it again gives the same bytes, so a run stopped part way (killed, or failed by
// a full or failing disk) is finished by whoever next finds the journal, and nothing is done
// twice. Journals are committed, made and finished under the data files' lock.
#pragma once

#include "platform/file_problem.h"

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
        note = 4, // `bytes` written over the file when it is there (never created), never
                  // synced: a word for a live process that holds the file (platform/held_note.h),
                  // which a power cut takes with that process; no file, no process to tell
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
    void note(std::string file, std::vector<std::uint8_t> bytes);
    // A short text kept with the journal for whoever finishes it (the daily run keeps its day).
    void set_label(std::string label) { label_ = std::move(label); }
    const std::string& label() const { return label_; }
    const std::vector<FileChange>& changes() const { return changes_; }
    bool empty() const { return changes_.empty(); }

private:
    std::vector<FileChange> changes_;
    std::string label_;
};

enum class CommitOutcome : std::uint8_t {
    made, // every change made and on the disk, and the journal gone
    pending, // the journal is on the disk but not every change is made (or it is not removed):
             // the next run that takes the lock makes them
    not_committed, // the journal could not be written: nothing was changed
};

struct CommitResult {
    CommitOutcome outcome = CommitOutcome::made;
    FileProblem problem; // the file and the error that stopped it, unless made
    bool made() const { return outcome == CommitOutcome::made; }
};

// The journal written and made durable, its changes not made yet: pending when it is on the
// disk (from here on the changes happen, made by this run or the next), not_committed when not.
// Nothing to commit is made at once.
CommitResult commit_journal(const std::string& journal, const ChangeSet& changes);

// Makes the changes of a journal this run committed, and removes it. A journal that is no longer
// there (or now holds other changes) was finished by another run: made.
CommitResult make_committed_changes(const std::string& journal, const ChangeSet& changes);

// Both steps at once.
CommitResult commit_changes(const std::string& journal, const ChangeSet& changes);

struct PendingChanges {
    bool found = false; // a journal was there
    std::string label; // the label it was committed with
    CommitResult result; // made when it is finished and gone (or was never there)
    // Nothing pending is left: the files may be read and changed.
    bool cleared() const { return result.made(); }
};

// Makes the changes of a journal left by a run that was stopped, and removes it. A journal that
// is not one this program wrote (the program only ever commits whole ones) is removed with none
// of its changes made.
PendingChanges finish_pending_changes(const std::string& journal);

// The journal's bytes and their reading, exposed for tests. Journals committed without a label
// keep the layout of earlier versions, which stay readable.
std::vector<std::uint8_t> encode_journal(const std::string& label, const std::vector<FileChange>& changes);
bool decode_journal(
    const std::vector<std::uint8_t>& bytes, std::string& label, std::vector<FileChange>& changes);
std::vector<std::uint8_t> encode_changes(const std::vector<FileChange>& changes);
bool decode_changes(const std::vector<std::uint8_t>& bytes, std::vector<FileChange>& changes);

} // namespace platform
