// Arbitrary bytes as a pending journal of file changes: the reader must stay inside the bytes,
// and whatever it accepts must name only files of the data directory and write back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/change_journal.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<platform::FileChange> changes;
    std::string label;
    if (!platform::decode_journal(bytes, label, changes))
        return 0;
    for (const platform::FileChange& change : changes) {
        check(!change.file.empty());
        check(change.file.find('/') == std::string::npos);
    }
    check(platform::encode_journal(label, changes) == bytes);
    return 0;
}
