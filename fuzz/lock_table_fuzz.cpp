// Arbitrary bytes as lines of the kernel's lock table: each line either gives a holder and a file
// or nothing, never reads past the line, and a line read once reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/lock_holders.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(data, data + size);
    std::string_view rest = input;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const auto entry = platform::parse_lock_table_line(line);
        const auto again = platform::parse_lock_table_line(std::string(line));
        check(entry.has_value() == again.has_value());
        if (entry)
            check(entry->pid == again->pid && entry->inode == again->inode
                && entry->device_major == again->device_major && entry->device_minor == again->device_minor);
    }
    return 0;
}
