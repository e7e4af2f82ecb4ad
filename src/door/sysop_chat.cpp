// The sysop's chat with the caller: each side's keys on both screens until the sysop's ESC.
#include "door/door_info.h"
#include "door/key_input.h"
#include "door/sysop_console.h"
#include "door/sysop_console_parts.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "platform/control_characters.h"

#include <string_view>

namespace door {

namespace {

constexpr std::string_view CHAT_START_TEXT = "Press (ESC) to end chat mode. Sysop chat active. ";
constexpr std::string_view CHAT_END_TEXT = "\r\nSysop chat ended. ";

using platform::CR;
using platform::ESC;
using platform::LF;

void echo_to_both_sides(std::uint8_t character)
{
    SEND_CHAR(character);
    if (character == CR)
        SEND_CHAR(LF);
}

} // namespace

// Each side's keys go to both screens through SEND_CHAR. The time-left check and the status
// refresh stay out of it (only the two raw readers are used), but a sysop key still acts,
// F10 included, which nests a second chat. A sysop who is no longer there to press ESC ends
// it as ESC would: the last monitor of a session without a local terminal has left, and every
// key the caller types would otherwise be chat text for no one.
void sysop_chat()
{
    CLEAR_SCREEN();
    SEND_TEXT(CHAT_START_TEXT);
    SEND_NEWLINE();
    while (!door_info.session_ended) {
        const std::uint16_t remote = READ_REMOTE_KEY();
        if (remote != 0)
            echo_to_both_sides(static_cast<std::uint8_t>(remote));
        if (door_info.sysop_side_gone)
            break;
        const std::uint16_t local = READ_LOCAL_KEY();
        if (local == ESC)
            break;
        if ((local & 0xFF) != 0)
            echo_to_both_sides(static_cast<std::uint8_t>(local));
        if (remote == 0 && local == 0)
            AWAIT_INPUT();
    }
    CLEAR_SCREEN();
    SEND_TEXT(CHAT_END_TEXT);
    WAIT_SECONDS(END_TEXT_READING_SECONDS);
    caller_screen_lost = true;
}

} // namespace door
