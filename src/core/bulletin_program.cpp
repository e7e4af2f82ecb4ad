// Writing the scores bulletin.
#include "core/bulletin_program.h"

#include "platform/atomic_file.h"
#include "platform/descriptor_output.h"
#include "platform/file_descriptor.h"
#include "tournament/bulletin_content.h"
#include "tournament/bulletin_pages.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace {

// Turns the scores in the data directory into one finished page and delivers it to a file or to
// standard output. The arguments are checked first, then the content is read and the page is built
// whole in memory, so a bad format or unreadable content is refused before a byte is written. Each
// failure ends in the helper here, which prints the reason and gives exit code 1.
int refused(const std::string& reason)
{
    std::fprintf(stderr, "vpoker BULLETIN: %s\n", reason.c_str());
    return 1;
}

} // namespace

int RUN_BULLETIN(const char* format, const char* file)
{
    if (format == nullptr || file == nullptr)
        return refused("usage: vpoker BULLETIN ans|asc|html FILE (FILE - for standard output)");
    const std::optional<tournament::BulletinFormat> chosen = tournament::bulletin_format_named(format);
    if (!chosen)
        return refused(std::string("unknown format ") + format + " (ans, asc or html)");
    std::string problem;
    const std::optional<tournament::BulletinContent> content = tournament::read_bulletin_content(problem);
    if (!content)
        return refused(problem);
    const std::string page = tournament::bulletin_page(*content, *chosen);
    if (std::string_view(file) == "-") {
        // Bytes already sent cannot be taken back, so a failure here can leave part of the page
        // with the reader.
        if (!platform::write_all(platform::STANDARD_OUTPUT, page))
            return refused("standard output took only part of the page");
        return 0;
    }
    const std::vector<std::uint8_t> bytes(page.begin(), page.end());
    if (!platform::replace_file_atomically(file, bytes))
        return refused(std::string("cannot write ") + file + " (the old file, if any, is as it was)");
    return 0;
}

} // namespace core
