// Plain console output.
#include "core/plain_console.h"

#include "platform/ansi_sequences.h"
#include "platform/descriptor_output.h"
#include "platform/file_descriptor.h"

namespace core {

void PLAIN_CONSOLE_WRITE(std::string_view text)
{
    platform::write_all(platform::STANDARD_OUTPUT, text);
}

void PLAIN_CONSOLE_CLEAR()
{
    // Clearing is just text: an ANSI erase-and-home sequence through the same write, so redirected
    // output receives its bytes too.
    PLAIN_CONSOLE_WRITE(platform::ansi::ERASE_DISPLAY_AND_HOME);
}

} // namespace core
