// Intro, outro and the busy message.
#include "core/intro_outro.h"

#include "core/game_config.h"
#include "core/node_lock.h"
#include "core/session_log.h"
#include "door/door_info.h"
#include "door/session_end_paths.h"
#include "door/text_output.h"
#include "door/time_limits.h"
#include "platform/pc_colours.h"

#include <cstdlib>

namespace core {

namespace {
// Draws the opening screen, the closing screen and the notice that the game is busy, each with
// cursor moves, text and a timed wait. The configured names start in column 1 and are pushed right
// by spaces, counted by the two indent functions from the stored length. The intro returns to the
// play session, while the outro and the busy notice log the session's end and leave the process
// with status 0.
void send_spaces(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        door::SEND_CHAR(' ');
}
} // namespace

std::size_t intro_indent(std::size_t stored_length)
{
    // The lengths are unsigned, so a text longer than 81 has to leave here; the subtraction below
    // would wrap round to a huge number of spaces.
    if (stored_length > 81)
        return 0;
    std::size_t room = 81 - stored_length;
    std::size_t indent = room / 2;
    // A stored length of 21 leaves room 60, and its half, 30, is cut to 29; a length of 20 leaves
    // 61 and keeps 30. At length 81 the indent is already 0, and the second test stops it from
    // wrapping.
    if (room % 2 == 0 && indent > 0)
        --indent;
    return indent;
}

std::size_t outro_indent(std::size_t stored_length)
{
    // Length 21 gives 30 here, one more than in the intro.
    return stored_length > 81 ? 0 : (81 - stored_length) / 2;
}

void SHOW_INTRO()
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    door::CLEAR_SCREEN();
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREEN);
    door::MOVE_CURSOR(10, 1);
    send_spaces(intro_indent(game_cfg.bbs_name.size()));
    door::SEND_TEXT(game_cfg.bbs_name.view());
    door::MOVE_CURSOR(14, 33);
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREY);
    door::SEND_TEXT("p r e s e n t s");
    door::MOVE_CURSOR(24, 80);
    door::WAIT_SECONDS(5);
}

void SHOW_OUTRO()
{
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    door::CLEAR_SCREEN();
    door::SET_COLOUR(platform::COLOUR_WHITE);
    door::MOVE_CURSOR(9, 32);
    door::SEND_TEXT("Thanks for playing");
    door::MOVE_CURSOR(11, 1);
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREEN);
    send_spaces(outro_indent(game_cfg.game_title.size()));
    door::SEND_TEXT(game_cfg.game_title.view());
    door::MOVE_CURSOR(13, 40);
    door::SET_COLOUR(platform::COLOUR_WHITE);
    door::SEND_TEXT("on");
    door::MOVE_CURSOR(15, 1);
    door::SET_COLOUR(platform::COLOUR_LIGHT_GREY);
    send_spaces(outro_indent(game_cfg.bbs_name.size()));
    door::SEND_TEXT(game_cfg.bbs_name.view());
    door::MOVE_CURSOR(24, 80);
    door::WAIT_SECONDS(6);
    // The line lost (or the time gone) while the outro was shown: the session ended in the
    // outro, and the run ends as such a session does.
    if (door::door_info.session_ended)
        door::SESSION_END_EXIT();
    // std::exit runs the handler that run_play_session registered, so the lock is let go before
    // that handler starts.
    RELEASE_NODE_LOCK();
    door::CLEAR_SCREEN();
    LOG_SESSION_END(0);
    std::exit(0);
}

void SHOW_BUSY_MESSAGE()
{
    door::CLEAR_SCREEN();
    door::MOVE_CURSOR(12, 14);
    door::SEND_TEXT("This door is currently being played on another node!");
    door::MOVE_CURSOR(13, 14);
    door::SEND_TEXT("              Please try again later!");
    door::MOVE_CURSOR(24, 80);
    door::WAIT_SECONDS(5);
    door::CLEAR_SCREEN();
    // Must be set before LOG_SESSION_END so the flag stands when the end is logged. No lock is
    // released here, because this run did not get it.
    session_log.ended_busy = true;
    LOG_SESSION_END(0);
    std::exit(0);
}

} // namespace core
