// Plain console output.
#include "core/plain_console.h"

#include "platform/descriptor_output.h"
#include "platform/file_descriptor.h"

namespace core {

void PLAIN_CONSOLE_WRITE(std::string_view text)
{
    platform::write_all(platform::STANDARD_OUTPUT, text);
}

void PLAIN_CONSOLE_CLEAR()
{
    PLAIN_CONSOLE_WRITE("\x1b[2J\x1b[H");
}

} // namespace core
