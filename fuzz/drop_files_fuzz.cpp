// Arbitrary bytes as every kind of drop file: the same input is written under each kind's
// name and read as the door reads it at open. Whatever the bytes, the reader must return one
// of its codes, keep the record's texts within their fields and read nothing past the data;
// a PCBOARD.SYS is held open exactly when it was read, with its whole image kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "door/door_info.h"
#include "door/drop_files.h"
#include "fuzz_check.h"

using fuzz::check;

namespace {

// One name per kind, and one that names no kind.
constexpr const char* FILE_NAMES[] = {
    "PCBOARD.SYS",
    "DOOR.SYS",
    "CALLINFO.BBS",
    "DORINFO1.DEF",
    "GENERIC.SYS",
    "CHAIN.TXT",
};

// Files in memory where the system offers it: every run rewrites six files, and a disk's
// file system would make that the slowest part by far.
std::string temporary_root()
{
    struct stat status { };
    if (stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* root = std::getenv("TMPDIR");
    return root != nullptr && root[0] != '\0' ? root : "/tmp";
}

// A directory of its own for one input's files, removed with them when the input is done:
// libFuzzer may end the process without running static destructors.
class ScratchDirectory {
public:
    ScratchDirectory()
        : path_(temporary_root() + "/vpoker-fuzz-XXXXXX")
    {
        check(mkdtemp(path_.data()) != nullptr);
    }
    ~ScratchDirectory()
    {
        for (const char* name : FILE_NAMES)
            unlink(file_path(name).c_str());
        rmdir(path_.c_str());
    }
    std::string file_path(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(descriptor >= 0);
    std::size_t done = 0;
    while (done < size) {
        ssize_t count = write(descriptor, data + done, size - done);
        check(count > 0);
        done += static_cast<std::size_t>(count);
    }
    close(descriptor);
}

void check_record(const door::DOOR_INFO& info, int result, std::size_t size)
{
    check(result == 0 || result == 1 || result == 2 || result == 3 || result == 9);
    check(info.caller_name.size() <= 25 && info.caller_first_name.size() <= 15 && info.node_text.size() <= 3);
    check(info.connect_speed.size() <= 5 && info.dte_rate.size() <= 5 && info.logon_time.size() <= 5);
    check(info.colour <= 1);
    if (info.drop_kind == door::DK_PCBOARD_SYS) {
        check(info.drop_image.size() == size && info.drop_image_length == size);
        check((info.drop_file >= 0) == (result == 0));
    } else {
        check(info.drop_file < 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const ScratchDirectory directory;
    for (const char* name : FILE_NAMES) {
        const std::string path = directory.file_path(name);
        write_file(path, data, size);
        door::door_info = door::DOOR_INFO {};
        const int result = door::READ_DROP_FILE(path);
        check_record(door::door_info, result, size);
        if (door::door_info.drop_file >= 0)
            close(door::door_info.drop_file);
        door::door_info.drop_file = -1;
    }
    return 0;
}
