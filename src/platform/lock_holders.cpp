// The kernel's lock table read within bounds, and lock files replaced by rename.
#include "platform/lock_holders.h"

#include "platform/file_calls.h"
#include "platform/file_lock.h"
#include "platform/file_open.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Far more than any machine's table of locks; what lies beyond is not read.
constexpr std::size_t LOCK_TABLE_LIMIT = 4 << 20;
// A longer line is refused whole by parse_lock_table_line before it is split into fields.
constexpr std::size_t LOCK_LINE_LIMIT = 256;

// Takes the next field off the front of `rest`, skipping a run of spaces: " 1: POSIX" gives "1:"
// and leaves " POSIX". At the end of the line it gives an empty field, so callers may go on asking
// without a test.
std::string_view next_field(std::string_view& rest)
{
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const std::size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

template<typename Number> bool whole_number(std::string_view text, Number& value, int base = 10)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that is no digit, so "12x" is refused only because
    // `end` must reach the end of the text.
    return error == std::errc() && end == text.data() + text.size();
}

std::string read_lock_table()
{
    std::string table;
    const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return table;
    char buffer[8192];
    // The limit is tested before each read, so the table may pass it by less than one buffer.
    while (table.size() < LOCK_TABLE_LIMIT) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        table.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return table;
}

// The effective user of a live process: the owner of its /proc entry.
std::optional<unsigned long> process_user(long pid)
{
    struct stat status { };
    const std::string path = "/proc/" + std::to_string(pid);
    // The entry is gone once the process has ended; the caller then takes the user as unknown.
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<unsigned long>(status.st_uid);
}

std::string user_name(unsigned long uid)
{
    const passwd* entry = getpwuid(static_cast<uid_t>(uid));
    // Copied at once, as getpwuid may reuse its storage on the next call. A user without an entry
    // is shown by number.
    return entry != nullptr && entry->pw_name != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

} // namespace

// "1: POSIX ADVISORY WRITE 1234 08:01:5678 0 EOF" gives process 1234, device 8:1 and inode 5678;
// the byte range is not looked at.
std::optional<LockTableEntry> parse_lock_table_line(std::string_view line)
{
    if (line.size() > LOCK_LINE_LIMIT)
        return std::nullopt;
    std::string_view rest = line;
    const std::string_view number = next_field(rest);
    if (number.size() < 2 || number.back() != ':')
        return std::nullopt;
    const std::string_view kind = next_field(rest);
    // A process still waiting for a lock has "->" in this place, so its line is refused and it
    // does not count as a holder.
    if (kind != "POSIX" && kind != "FLOCK" && kind != "OFDLCK" && kind != "LEASE" && kind != "DELEG")
        return std::nullopt;
    next_field(rest); // ADVISORY or MANDATORY
    next_field(rest); // READ or WRITE
    LockTableEntry entry;
    if (!whole_number(next_field(rest), entry.pid))
        return std::nullopt;
    const std::string_view file = next_field(rest);
    const std::size_t first = file.find(':');
    const std::size_t second = first == std::string_view::npos ? first : file.find(':', first + 1);
    // The device numbers are hexadecimal and the inode decimal: "fd:00:12" is device 253:0, inode
    // 12.
    if (second == std::string_view::npos || !whole_number(file.substr(0, first), entry.device_major, 16)
        || !whole_number(file.substr(first + 1, second - first - 1), entry.device_minor, 16)
        || !whole_number(file.substr(second + 1), entry.inode))
        return std::nullopt;
    return entry;
}

// Names a holder only when every table entry found for the file belongs to another user; one entry
// of this user, or one whose user cannot be told, makes the answer empty.
std::optional<ForeignLockHolder> lock_held_only_by_other_users(int fd)
{
    struct stat file { };
    if (fstat(fd, &file) != 0)
        return std::nullopt;
    // The common case asks nothing of the kernel's whole table: sessions of the door waiting
    // for one another, where the one holder the file's own lock query names is of this user.
    if (const long holder = record_lock_range_holder(fd, 0, 0); holder > 0) {
        // A foreign holder here settles nothing yet, since others may hold the file too: the table
        // decides.
        const std::optional<unsigned long> uid = process_user(holder);
        if (!uid || *uid == static_cast<unsigned long>(geteuid()))
            return std::nullopt;
    }
    const std::string table = read_lock_table();
    std::optional<ForeignLockHolder> first;
    std::string_view rest = table;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::optional<LockTableEntry> entry = parse_lock_table_line(line);
        // Inode numbers repeat across file systems, so the device must match as well.
        if (!entry || entry->inode != static_cast<unsigned long long>(file.st_ino)
            || entry->device_major != major(file.st_dev) || entry->device_minor != minor(file.st_dev))
            continue;
        // A lock of no process (an open file description's lock) cannot be told whose it is.
        if (entry->pid <= 0)
            return std::nullopt;
        const std::optional<unsigned long> uid = process_user(entry->pid);
        if (!uid || *uid == static_cast<unsigned long>(geteuid()))
            return std::nullopt;
        // The first holder is kept for the report, but the loop goes on, as a later entry can
        // still empty the answer.
        if (!first)
            first = ForeignLockHolder { entry->pid, *uid, user_name(*uid) };
    }
    return first;
}

// The new file is made under a private name and renamed over `path`, so the name is never missing
// in between. Descriptors opened earlier still refer to the old file and its locks; `path` must be
// opened again to reach the new one.
bool replace_lock_file(const char* path)
{
    const std::string private_name = std::string(path) + "." + std::to_string(getpid()) + ".new";
    int fd = create_new_lock_file(private_name.c_str());
    // A file left under this name, which holds the process number, is removed and the creation
    // tried once more.
    if (fd < 0 && errno == EEXIST) {
        file_calls::unlink_file(private_name.c_str());
        fd = create_new_lock_file(private_name.c_str());
    }
    if (fd < 0)
        return false;
    close(fd);
    if (file_calls::rename_file(private_name.c_str(), path) == 0)
        return true;
    file_calls::unlink_file(private_name.c_str());
    return false;
}

// Only builds the text: it holds true once replace_lock_file has succeeded.
std::string replaced_lock_text(const ForeignLockHolder& holder)
{
    return "held by process " + std::to_string(holder.pid) + " of user " + holder.user
        + ": replaced with a file of the door's user alone";
}

} // namespace platform
