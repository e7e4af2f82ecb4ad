// The local console's ANSI driver. The grammar lives in one table of byte ranges per state;
// feed() looks the byte up and runs the action the table names.
#include "drivers/ansi_interpreter.h"

#include "platform/control_characters.h"
#include "platform/pc_colours.h"

#include <string_view>

#include <algorithm>

namespace drivers {

namespace {

using platform::BEL;
using platform::BS;
using platform::CR;
using platform::ESC;
using platform::LF;

using State = AnsiInterpreter::State;

enum class Action : std::uint8_t {
    Ignore,
    Print, // in any state but ground this also abandons the sequence under way
    BeginSequence,
    Digit,
    Separator,
    PrivateMarker,
    Dispatch,
};

struct Transition {
    Action action = Action::Print;
    State next = State::Ground;
};

struct ByteRange {
    std::uint8_t first;
    std::uint8_t last;
    Action action;
    State next;
};

using TransitionRow = std::array<Transition, 256>;

// Later ranges override earlier ones, so each state starts from a catch-all row.
template<std::size_t Count> constexpr TransitionRow build_row(const ByteRange (&ranges)[Count])
{
    TransitionRow row {};
    for (const ByteRange& range : ranges) {
        for (int byte = range.first; byte <= range.last; ++byte)
            row[static_cast<std::size_t>(byte)] = { range.action, range.next };
    }
    return row;
}

// clang-format off
constexpr ByteRange GROUND_RANGES[] = {
    {0x00, 0xFF, Action::Print,         State::Ground},
    {ESC,  ESC,  Action::Ignore,        State::Escape},
};

constexpr ByteRange ESCAPE_RANGES[] = {
    // A control or a high byte after ESC is no sequence: it is shown as usual.
    {0x00, 0xFF, Action::Print,         State::Ground},
    // A two-byte sequence this console does not know.
    {0x20, 0x7E, Action::Ignore,        State::Ground},
    {ESC,  ESC,  Action::Ignore,        State::Escape},
    {'[',  '[',  Action::BeginSequence, State::CsiParameter},
};

constexpr ByteRange CSI_PARAMETER_RANGES[] = {
    {0x00, 0xFF, Action::Print,         State::Ground},
    {ESC,  ESC,  Action::Ignore,        State::Escape},
    // Intermediate bytes and sub-parameters belong to sequences this console does not know.
    {0x20, 0x2F, Action::Ignore,        State::CsiIgnore},
    {'0',  '9',  Action::Digit,         State::CsiParameter},
    {':',  ':',  Action::Ignore,        State::CsiIgnore},
    {';',  ';',  Action::Separator,     State::CsiParameter},
    {'<',  '?',  Action::PrivateMarker, State::CsiParameter},
    {0x40, 0x7E, Action::Dispatch,      State::Ground},
};

constexpr ByteRange CSI_IGNORE_RANGES[] = {
    {0x00, 0xFF, Action::Print,         State::Ground},
    {ESC,  ESC,  Action::Ignore,        State::Escape},
    {0x20, 0x3F, Action::Ignore,        State::CsiIgnore},
    {0x40, 0x7E, Action::Ignore,        State::Ground},
};
// clang-format on

// Indexed by State.
constexpr std::array<TransitionRow, 4> TRANSITIONS = {
    build_row(GROUND_RANGES),
    build_row(ESCAPE_RANGES),
    build_row(CSI_PARAMETER_RANGES),
    build_row(CSI_IGNORE_RANGES),
};

constexpr std::uint8_t DEFAULT_FOREGROUND = 7;
constexpr std::uint8_t DEFAULT_BACKGROUND = 0;

} // namespace

void AnsiInterpreter::feed(std::uint8_t byte, VideoServices& video)
{
    const Transition transition = TRANSITIONS[static_cast<std::size_t>(state_)][byte];
    state_ = transition.next;
    switch (transition.action) {
    case Action::Ignore:
        break;
    case Action::Print:
        print(byte, video);
        break;
    case Action::BeginSequence:
        begin_sequence();
        break;
    case Action::Digit:
        add_digit(static_cast<std::uint8_t>(byte - '0'));
        break;
    case Action::Separator:
        next_parameter();
        break;
    case Action::PrivateMarker:
        private_marker_ = true;
        break;
    case Action::Dispatch:
        dispatch(byte, video);
        break;
    }
}

std::uint8_t AnsiInterpreter::attribute() const
{
    const std::uint8_t shown_foreground = reverse_ ? background_ : foreground_;
    const std::uint8_t shown_background = reverse_ ? foreground_ : background_;
    return static_cast<std::uint8_t>(
        shown_foreground | (bold_ ? 0x08 : 0x00) | (shown_background << 4) | (blink_ ? 0x80 : 0x00));
}

void AnsiInterpreter::begin_sequence()
{
    parameters_.fill(0);
    parameter_index_ = 0;
    private_marker_ = false;
}

void AnsiInterpreter::add_digit(std::uint8_t digit)
{
    if (parameter_index_ >= MAX_PARAMETERS)
        return;
    std::uint16_t& value = parameters_[parameter_index_];
    value = static_cast<std::uint16_t>(std::min<int>(value * 10 + digit, MAX_PARAMETER_VALUE));
}

void AnsiInterpreter::next_parameter()
{
    if (parameter_index_ < MAX_PARAMETERS)
        ++parameter_index_;
}

std::size_t AnsiInterpreter::parameter_count() const
{
    return std::min(parameter_index_ + 1, MAX_PARAMETERS);
}

int AnsiInterpreter::parameter_or_one(std::size_t index) const
{
    if (index >= parameter_count() || parameters_[index] == 0)
        return 1;
    return parameters_[index];
}

// The controls act through the teletype, whose line feed the video hook keeps inside the text
// window; everything else is written in the current colours, and the line wraps the same way.
void AnsiInterpreter::print(std::uint8_t byte, VideoServices& video)
{
    if (byte == CR || byte == LF || byte == BS || byte == BEL) {
        if (byte != BEL)
            wrap_pending_ = false;
        video.teletype(byte);
        return;
    }
    if (wrap_pending_) {
        wrap_pending_ = false;
        video.teletype(CR);
        video.teletype(LF);
    }
    video.write_character(byte, attribute());
    const CursorPosition cursor = video.read_cursor();
    if (cursor.column < LAST_COLUMN)
        video.set_cursor(cursor.row, cursor.column + 1);
    else
        wrap_pending_ = true;
}

void AnsiInterpreter::dispatch(std::uint8_t final_byte, VideoServices& video)
{
    // A cursor move ends a pending wrap; colours and erasing leave it, as on the caller's side.
    if (std::string_view("HfABCDJu").find(static_cast<char>(final_byte)) != std::string_view::npos)
        wrap_pending_ = false;
    // Private modes (ESC[?7h and the like) change nothing this console models.
    if (private_marker_)
        return;
    switch (final_byte) {
    case 'H':
    case 'f':
        set_cursor_position(video);
        break;
    case 'A':
        move_cursor_by(-parameter_or_one(0), 0, video);
        break;
    case 'B':
        move_cursor_by(parameter_or_one(0), 0, video);
        break;
    case 'C':
        move_cursor_by(0, parameter_or_one(0), video);
        break;
    case 'D':
        move_cursor_by(0, -parameter_or_one(0), video);
        break;
    case 'J':
        erase_in_display(video);
        break;
    case 'K':
        erase_in_line(video);
        break;
    case 's':
        saved_cursor_ = video.read_cursor();
        break;
    case 'u':
        video.set_cursor(saved_cursor_.row, saved_cursor_.column);
        break;
    case 'm':
        select_graphic_rendition();
        break;
    default:
        break; // a sequence this console does not know is dropped
    }
}

void AnsiInterpreter::set_cursor_position(VideoServices& video)
{
    const int line = std::min(parameter_or_one(0), platform::SCREEN_ROWS);
    const int column = std::min(parameter_or_one(1), platform::SCREEN_COLUMNS);
    video.set_cursor(line - 1, column - 1);
}

void AnsiInterpreter::move_cursor_by(int row_step, int column_step, VideoServices& video)
{
    const CursorPosition cursor = video.read_cursor();
    video.set_cursor(std::clamp(cursor.row + row_step, 0, LAST_ROW),
        std::clamp(cursor.column + column_step, 0, LAST_COLUMN));
}

// Erasing is a scroll with a line count of 0, so that the video hook holds a clear of the
// whole screen to the text window.
void AnsiInterpreter::erase_in_display(VideoServices& video)
{
    const CursorPosition cursor = video.read_cursor();
    const std::uint8_t blank = attribute();
    switch (parameters_[0]) {
    case 0: // from the cursor to the end of the screen
        video.scroll_up(0, blank, { cursor.row, cursor.column, cursor.row, LAST_COLUMN });
        if (cursor.row < LAST_ROW)
            video.scroll_up(0, blank, { cursor.row + 1, 0, LAST_ROW, LAST_COLUMN });
        break;
    case 1: // from the start of the screen to the cursor
        if (cursor.row > 0)
            video.scroll_up(0, blank, { 0, 0, cursor.row - 1, LAST_COLUMN });
        video.scroll_up(0, blank, { cursor.row, 0, cursor.row, cursor.column });
        break;
    case 2: // the whole screen, and the cursor goes home
        video.scroll_up(0, blank, {});
        video.set_cursor(0, 0);
        break;
    default:
        break;
    }
}

void AnsiInterpreter::erase_in_line(VideoServices& video)
{
    const CursorPosition cursor = video.read_cursor();
    const std::uint8_t blank = attribute();
    switch (parameters_[0]) {
    case 0:
        video.scroll_up(0, blank, { cursor.row, cursor.column, cursor.row, LAST_COLUMN });
        break;
    case 1:
        video.scroll_up(0, blank, { cursor.row, 0, cursor.row, cursor.column });
        break;
    case 2:
        video.scroll_up(0, blank, { cursor.row, 0, cursor.row, LAST_COLUMN });
        break;
    default:
        break;
    }
}

void AnsiInterpreter::select_graphic_rendition()
{
    for (std::size_t index = 0; index < parameter_count(); ++index) {
        const std::uint16_t code = parameters_[index];
        if (code >= 30 && code <= 37) {
            foreground_ = platform::PC_ANSI_COLOUR_ORDER[code - 30];
        } else if (code >= 40 && code <= 47) {
            background_ = platform::PC_ANSI_COLOUR_ORDER[code - 40];
        } else {
            switch (code) {
            case 0:
                foreground_ = DEFAULT_FOREGROUND;
                background_ = DEFAULT_BACKGROUND;
                bold_ = blink_ = reverse_ = false;
                break;
            case 1:
                bold_ = true;
                break;
            case 5:
                blink_ = true;
                break;
            case 7:
                reverse_ = true;
                break;
            case 22:
                bold_ = false;
                break;
            case 25:
                blink_ = false;
                break;
            case 27:
                reverse_ = false;
                break;
            case 39:
                foreground_ = DEFAULT_FOREGROUND;
                break;
            case 49:
                background_ = DEFAULT_BACKGROUND;
                break;
            default:
                break; // underline, concealed and the rest have no PC attribute here
            }
        }
    }
}

} // namespace drivers
