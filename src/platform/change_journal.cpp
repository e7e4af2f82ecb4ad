// The journal of changes that go together: its layout, its commit and its replay.
#include "platform/change_journal.h"

#include "platform/atomic_file.h"
#include "platform/durable_steps.h"
#include "platform/record_write.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace platform {

namespace {

// "VPJ1", a change count, then each change: kind, name length, name, offset (8 bytes),
// ends-file flag, byte count (4 bytes), bytes; all little-endian.
constexpr std::array<std::uint8_t, 4> MAGIC = { 'V', 'P', 'J', '1' };
constexpr std::size_t MAXIMUM_JOURNAL_BYTES = 1 << 20;
constexpr std::size_t MAXIMUM_NAME = 64;

void put_number(std::vector<std::uint8_t>& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes)
        : bytes_(bytes)
    {
    }
    bool number(std::uint64_t& value, int width)
    {
        if (bytes_.size() - at_ < static_cast<std::size_t>(width))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
        return true;
    }
    bool take(std::size_t count, std::vector<std::uint8_t>& out)
    {
        if (bytes_.size() - at_ < count)
            return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return true;
    }
    bool at_end() const { return at_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

bool acceptable_name(const std::string& name)
{
    if (name.empty() || name.size() > MAXIMUM_NAME || name == "." || name == "..")
        return false;
    for (char character : name) {
        if (character == '/' || character == '\0')
            return false;
    }
    return true;
}

bool put_record(const FileChange& change)
{
    int fd;
    do {
        fd = open(change.file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    bool ok = write_record_at(fd, change.offset, change.bytes);
    if (ok && change.ends_file)
        ok = ftruncate(fd, static_cast<off_t>(change.offset + change.bytes.size())) == 0;
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // A file the put created must stay created.
    ok = ok && sync_directory_of(change.file);
    if (ok)
        reached_durable_step("record written");
    return ok;
}

bool make(const FileChange& change)
{
    switch (change.kind) {
    case FileChange::Kind::replace:
        return replace_file_atomically(change.file, change.bytes);
    case FileChange::Kind::remove:
        return remove_file_durably(change.file);
    case FileChange::Kind::put_record:
        return put_record(change);
    }
    return false;
}

// Makes every change in order, then removes the journal. A change that fails (a full disk, a
// directory where a file should be) is skipped as any failed write is, and the others are made.
bool make_all(const std::string& journal, const std::vector<FileChange>& changes)
{
    bool all_made = true;
    for (const FileChange& change : changes)
        all_made = make(change) && all_made;
    return remove_file_durably(journal) && all_made;
}

} // namespace

void ChangeSet::replace(std::string file, std::vector<std::uint8_t> bytes)
{
    changes_.push_back({ FileChange::Kind::replace, std::move(file), 0, false, std::move(bytes) });
}

void ChangeSet::remove(std::string file)
{
    changes_.push_back({ FileChange::Kind::remove, std::move(file), 0, false, {} });
}

void ChangeSet::put_record(
    std::string file, std::uint64_t offset, std::vector<std::uint8_t> bytes, bool ends_file)
{
    changes_.push_back(
        { FileChange::Kind::put_record, std::move(file), offset, ends_file, std::move(bytes) });
}

std::vector<std::uint8_t> encode_changes(const std::vector<FileChange>& changes)
{
    std::vector<std::uint8_t> out(MAGIC.begin(), MAGIC.end());
    put_number(out, changes.size(), 2);
    for (const FileChange& change : changes) {
        out.push_back(static_cast<std::uint8_t>(change.kind));
        out.push_back(static_cast<std::uint8_t>(change.file.size()));
        out.insert(out.end(), change.file.begin(), change.file.end());
        put_number(out, change.offset, 8);
        out.push_back(change.ends_file ? 1 : 0);
        put_number(out, change.bytes.size(), 4);
        out.insert(out.end(), change.bytes.begin(), change.bytes.end());
    }
    return out;
}

bool decode_changes(const std::vector<std::uint8_t>& bytes, std::vector<FileChange>& changes)
{
    changes.clear();
    Reader reader(bytes);
    std::vector<std::uint8_t> magic;
    std::uint64_t count = 0;
    if (!reader.take(MAGIC.size(), magic) || !std::equal(magic.begin(), magic.end(), MAGIC.begin())
        || !reader.number(count, 2))
        return false;
    for (std::uint64_t index = 0; index < count; ++index) {
        FileChange change;
        std::uint64_t kind = 0, name_length = 0, ends_file = 0, length = 0;
        std::vector<std::uint8_t> name;
        if (!reader.number(kind, 1) || kind < 1 || kind > 3 || !reader.number(name_length, 1)
            || !reader.take(name_length, name) || !reader.number(change.offset, 8)
            || !reader.number(ends_file, 1) || ends_file > 1 || !reader.number(length, 4)
            || !reader.take(length, change.bytes))
            return false;
        change.kind = static_cast<FileChange::Kind>(kind);
        change.file.assign(name.begin(), name.end());
        change.ends_file = ends_file == 1;
        if (!acceptable_name(change.file) || change.offset > (std::uint64_t { 1 } << 40))
            return false;
        changes.push_back(std::move(change));
    }
    return reader.at_end();
}

bool commit_changes(const std::string& journal, const ChangeSet& changes)
{
    if (changes.empty())
        return true;
    if (!replace_file_atomically(journal, encode_changes(changes.changes())))
        return false;
    return make_all(journal, changes.changes());
}

bool finish_pending_changes(const std::string& journal)
{
    std::optional<std::vector<std::uint8_t>> bytes = read_whole_file(journal, MAXIMUM_JOURNAL_BYTES + 1);
    if (!bytes)
        return false;
    std::vector<FileChange> changes;
    if (bytes->size() > MAXIMUM_JOURNAL_BYTES || !decode_changes(*bytes, changes)) {
        remove_file_durably(journal);
        return false;
    }
    make_all(journal, changes);
    return true;
}

} // namespace platform
