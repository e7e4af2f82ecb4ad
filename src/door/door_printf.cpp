// DOOR_PRINTF.
#include "door/door_printf.h"

#include "door/text_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace door {

namespace {
// One byte holds the closing zero, so at most 83 characters are sent.
constexpr std::size_t BUFFER_SIZE = 84;
}

void DOOR_PRINTF(const char* format, ...)
{
    char buffer[BUFFER_SIZE];
    va_list values;
    va_start(values, format);
    std::vsnprintf(buffer, sizeof buffer, format, values);
    va_end(values);
    // The result of vsnprintf would count the uncut text, say 100, where strlen gives the 83 that
    // fit.
    door::SEND_ANSI_TEXT(std::string_view(buffer, std::strlen(buffer)));
}

} // namespace door
