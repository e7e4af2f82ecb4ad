// The caller's terminal for end-to-end tests. libvterm is an xterm-style emulator; the few
// places where a BBS caller's ANSI terminal behaves otherwise are handled in front of it, in
// the byte filter of feed().
#include "support/caller_terminal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include <gtest/gtest.h>
#include <vterm.h>

namespace test_support {

namespace {

constexpr unsigned char ESCAPE = 0x1B;
constexpr unsigned char FORM_FEED = 0x0C;
constexpr unsigned char CANCEL = 0x18;
constexpr unsigned char SUBSTITUTE = 0x1A;
constexpr unsigned char DELETE = 0x7F;
// A control sequence longer than this is no sequence a door sends; it is passed on as it is.
constexpr std::size_t LONGEST_HELD_SEQUENCE = 64;

// What CP437 bytes 0x80-0xFF show, in byte order.
// clang-format off
constexpr std::array<char32_t, 128> CP437_UPPER_HALF = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

constexpr std::array<std::string_view, 8> COLOUR_NAMES = {
    "black",
    "red",
    "green",
    "yellow",
    "blue",
    "magenta",
    "cyan",
    "white",
};

// The cell continuing a double-width character; CP437 has none, but an odd byte stream might.
constexpr std::uint32_t WIDE_CONTINUATION = 0xFFFFFFFF;

// Encodes by range into one to four bytes: the lead byte carries the top bits and each following
// byte six more under the mark 0x80. The full block 0x2588 takes the three-byte branch: 0xE0|2,
// 0x80|0x16, 0x80|0x08 give E2 96 88. WIDE_CONTINUATION is no character and would come out as
// garbage from the last branch, so readers of cells must skip it first.
void append_utf8(std::string& text, char32_t code_point)
{
    if (code_point < 0x80) {
        text += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        text += static_cast<char>(0xC0 | (code_point >> 6));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        text += static_cast<char>(0xE0 | (code_point >> 12));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code_point >> 18));
        text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Each cell of row `row` (0-based) that the caller sees as a character, left to right: a blank
// cell as a space, the cell continuing a wide character not at all.
template<typename OnCell> void for_each_shown_cell(const VTermScreen* screen, int row, OnCell&& on_cell)
{
    for (int column = 0; column < CALLER_COLUMNS; ++column) {
        VTermScreenCell cell {};
        vterm_screen_get_cell(screen, VTermPos { row, column }, &cell);
        if (cell.chars[0] == WIDE_CONTINUATION) {
            continue;
        }
        if (cell.chars[0] == 0) {
            cell.chars[0] = U' ';
            cell.chars[1] = 0;
        }
        on_cell(cell);
    }
}

// Default is asked first and passed in by the caller, because libvterm tests it with separate
// macros for foreground and background. The result is the palette index, -1 for default or -2 for
// a 24-bit colour, so neither special value can collide with a real index.
int colour_index(const VTermColor& colour, bool is_default)
{
    if (is_default) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        return colour.indexed.idx;
    }
    // A 24-bit colour: nothing a PC door sends.
    return -2;
}

} // namespace

// Returns how many bytes at the end to hold back, 0 to 3. For a tail of E2 96 the loop passes over
// 96, finds E2 at back = 2 with length 3, and returns 2; once 88 has followed, E2 stands at back =
// 3, the length no longer exceeds it, and the result is 0.
std::size_t incomplete_utf8_tail(std::string_view bytes)
{
    // A lead byte within the last three bytes whose sequence runs past the end; anything else
    // (complete, or not UTF-8 at all) is the emulator's to read as it stands.
    const std::size_t searched = std::min<std::size_t>(bytes.size(), 3);
    for (std::size_t back = 1; back <= searched; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        // ASCII and bytes that cannot lead a sequence keep length 1, which never exceeds back, so
        // nothing is held for them.
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
        }
        return length > back ? back : 0;
    }
    // Reached for empty input, or when the bytes searched are all continuation bytes. A lead byte
    // further back than three has its full four bytes at most, so there is nothing to wait for.
    return 0;
}

// Inverse of code_point_from_cp437(). Below 0x80 the two sets are taken as equal, control
// characters included; above that the table is searched, and a character it lacks gives nullopt,
// leaving the substitute to the caller.
std::optional<unsigned char> cp437_from_code_point(char32_t code_point)
{
    if (code_point < 0x80) {
        return static_cast<unsigned char>(code_point);
    }
    for (std::size_t index = 0; index < CP437_UPPER_HALF.size(); ++index) {
        if (CP437_UPPER_HALF[index] == code_point) {
            return static_cast<unsigned char>(0x80 + index);
        }
    }
    return std::nullopt;
}

char32_t code_point_from_cp437(unsigned char byte)
{
    if (byte < 0x80) {
        return byte;
    }
    return CP437_UPPER_HALF[byte - 0x80];
}

std::string describe(const CellColour& colour)
{
    // Indices 8 to 15 reuse the eight names with "bright", so 12 reads "bright blue". Anything
    // else is printed as a number, including colour_index()'s -2, which shows as "colour -2".
    auto name = [](int index) -> std::string {
        if (index == -1) {
            return "default";
        }
        if (index >= 0 && index < 8) {
            return std::string(COLOUR_NAMES[static_cast<std::size_t>(index)]);
        }
        if (index >= 8 && index < 16) {
            return "bright " + std::string(COLOUR_NAMES[static_cast<std::size_t>(index - 8)]);
        }
        return "colour " + std::to_string(index);
    };
    std::string text = colour.bold ? "bold " : "";
    text += name(colour.foreground) + " on " + name(colour.background);
    if (colour.blink) {
        text += ", blink";
    }
    if (colour.reverse) {
        text += ", reverse";
    }
    return text;
}

std::ostream& operator<<(std::ostream& stream, const CellColour& colour)
{
    return stream << describe(colour);
}

// Takes the bare parameters, without the ESC [ before them or the m after them, and applies them
// left to right on a fresh colour. "1;37;44" gives bold, foreground 7, background 4; "1;0;31"
// loses the bold at the 0. Values with no branch below are ignored.
CellColour colour_from_sgr(std::string_view parameters)
{
    CellColour colour;
    while (true) {
        const std::size_t separator = parameters.find(';');
        const std::string_view parameter = parameters.substr(0, separator);
        int value = 0;
        // from_chars leaves value untouched when it finds no number, so an empty parameter stays 0
        // and acts as a reset. That is also how an empty string is handled: the loop runs once and
        // yields the default colour.
        std::from_chars(parameter.data(), parameter.data() + parameter.size(), value);
        if (value == 0) {
            colour = CellColour {};
        } else if (value == 1) {
            colour.bold = true;
        } else if (value == 5) {
            colour.blink = true;
        } else if (value == 7) {
            colour.reverse = true;
        } else if (value == 22) {
            colour.bold = false;
        } else if (value == 25) {
            colour.blink = false;
        } else if (value == 27) {
            colour.reverse = false;
        } else if (value >= 30 && value <= 37) {
            colour.foreground = value - 30;
        } else if (value == 39) {
            colour.foreground = -1;
        } else if (value >= 40 && value <= 47) {
            colour.background = value - 40;
        } else if (value == 49) {
            colour.background = -1;
        }
        if (separator == std::string_view::npos) {
            break;
        }
        // A trailing separator leaves an empty parameter for one more round, so "31;" ends in a
        // reset.
        parameters.remove_prefix(separator + 1);
    }
    return colour;
}

void CallerTerminal::VTermDeleter::operator()(VTerm* terminal) const
{
    // vterm_free also releases the screen and state obtained from the terminal, so those pointers
    // are never freed separately.
    vterm_free(terminal);
}

CallerTerminal::CallerTerminal()
    : terminal_(vterm_new(CALLER_ROWS, CALLER_COLUMNS))
{
    // libvterm keeps the pointer to this table instead of copying it, so it must outlive the
    // constructor; hence static. Callbacks left null are skipped.
    static constexpr VTermScreenCallbacks screen_callbacks = [] {
        VTermScreenCallbacks callbacks {};
        callbacks.bell = &CallerTerminal::on_bell;
        return callbacks;
    }();
    VTerm* terminal = terminal_.get();
    vterm_set_utf8(terminal, 1);
    // The address of this object is handed to libvterm here and again for the screen callbacks, so
    // the object must stay where it is for as long as the terminal lives.
    vterm_output_set_callback(terminal, &CallerTerminal::on_output, this);
    VTermScreen* screen = vterm_obtain_screen(terminal);
    vterm_screen_set_callbacks(screen, &screen_callbacks, this);
    vterm_screen_reset(screen, 1);
    // SGR 1 must stay "bold" beside colour 7, not turn the colour into 15.
    vterm_state_set_bold_highbright(vterm_obtain_state(terminal), 0);
}

CallerTerminal::~CallerTerminal() = default;

int CallerTerminal::on_bell(void* user)
{
    ++static_cast<CallerTerminal*>(user)->bell_count_;
    return 1;
}

// Called by libvterm with what a terminal sends back, such as the answer to a cursor position
// query. Replies pile up in order until take_replies() collects them.
void CallerTerminal::on_output(const char* bytes, std::size_t length, void* user)
{
    static_cast<CallerTerminal*>(user)->replies_.append(bytes, length);
}

std::string CallerTerminal::take_replies()
{
    std::string replies;
    // The swap empties the member, so each reply is handed out once.
    replies.swap(replies_);
    return replies;
}

// Takes the door's raw CP437 bytes. The filter's state lives in members, so a control sequence may
// be split between calls; its unfinished part is not shown to libvterm until a later call settles
// it.
void CallerTerminal::feed(std::string_view bytes)
{
    std::string output;
    // Every character in the CP437 table lies below 0x10000 and so needs at most three UTF-8
    // bytes. This is a size hint only: a form feed grows to seven bytes.
    output.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        filter_byte(static_cast<unsigned char>(byte), output);
    }
    write_to_vterm(output);
}

// libvterm reads each write on its own: a character cut between two writes would show as two
// replacement characters, so an incomplete sequence at the end waits for the rest.
void CallerTerminal::feed_utf8(std::string_view bytes)
{
    // Text here is already UTF-8 and goes past filter_byte(), so form feeds and cursor save or
    // restore get none of the BBS handling. The tail held from the last call is put in front of
    // the new bytes.
    std::string output = std::move(held_utf8_);
    held_utf8_.clear();
    output += bytes;
    const std::size_t incomplete = incomplete_utf8_tail(output);
    // The tail must be copied out before the resize below cuts it off.
    held_utf8_.assign(output, output.size() - incomplete, incomplete);
    output.resize(output.size() - incomplete);
    write_to_vterm(output);
}

void CallerTerminal::write_to_vterm(std::string& output)
{
    // The buffer is emptied once written, so a caller can write halfway through its input and go
    // on appending without sending anything twice. The flush below runs even with nothing to
    // write.
    if (!output.empty()) {
        vterm_input_write(terminal_.get(), output.data(), output.size());
        output.clear();
    }
    vterm_screen_flush_damage(vterm_obtain_screen(terminal_.get()));
}

// Control sequences are held until their final byte, so that the ones a BBS terminal reads
// differently (clear screen, save and restore cursor) are recognised however the bytes were
// split; everything else reaches libvterm unchanged, text transcoded from CP437 to UTF-8.
void CallerTerminal::filter_byte(unsigned char byte, std::string& output)
{
    switch (escape_state_) {
    case EscapeState::ground:
        if (byte == ESCAPE) {
            // The ESC is kept from the start so that a sequence needing no special treatment can
            // be passed on byte for byte.
            held_sequence_.assign(1, static_cast<char>(byte));
            escape_state_ = EscapeState::escape;
        } else if (byte == FORM_FEED) {
            // A BBS terminal clears the screen on a form feed, as the door's plain mode expects.
            output += "\x1b[2J\x1b[H";
        } else if (byte >= 0x80) {
            append_utf8(output, code_point_from_cp437(byte));
        } else {
            output += static_cast<char>(byte);
        }
        return;
    case EscapeState::escape:
        if (byte == '[') {
            held_sequence_ += static_cast<char>(byte);
            escape_state_ = EscapeState::control_sequence;
        } else if (byte == ESCAPE) {
            // A second ESC starts the sequence afresh.
        } else if (byte < 0x20 && byte != CANCEL && byte != SUBSTITUTE) {
            // A control acts at once and leaves the escape pending, as libvterm reads it.
            output += static_cast<char>(byte);
        } else if (byte >= 0x80) {
            output += held_sequence_;
            held_sequence_.clear();
            escape_state_ = EscapeState::ground;
            append_utf8(output, code_point_from_cp437(byte));
        } else {
            // Two-byte escapes such as ESC 7 go through as they came. CAN and SUB also land here,
            // and libvterm drops the pending escape itself.
            output += held_sequence_;
            output += static_cast<char>(byte);
            held_sequence_.clear();
            escape_state_ = EscapeState::ground;
        }
        return;
    // Bytes 0x20 to 0x3F are parameters and intermediates, 0x40 to 0x7E end the sequence, and the
    // rest either break it off or act within it. DEL is dropped without ending the sequence.
    case EscapeState::control_sequence:
        if (byte >= 0x20 && byte <= 0x3F) {
            held_sequence_ += static_cast<char>(byte);
            // The count includes ESC and [, so the 65th byte releases the whole sequence. What
            // follows is then passed as ground text, and libvterm, still inside the sequence,
            // reads it to its end.
            if (held_sequence_.size() > LONGEST_HELD_SEQUENCE) {
                output += held_sequence_;
                held_sequence_.clear();
                escape_state_ = EscapeState::ground;
            }
        } else if (byte >= 0x40 && byte <= 0x7E) {
            held_sequence_ += static_cast<char>(byte);
            complete_control_sequence(output);
            held_sequence_.clear();
            escape_state_ = EscapeState::ground;
        } else if (byte == ESCAPE) {
            // The unfinished sequence is passed on first; libvterm abandons it when the new ESC
            // reaches it.
            output += held_sequence_;
            held_sequence_.assign(1, static_cast<char>(byte));
            escape_state_ = EscapeState::escape;
        } else if (byte == CANCEL || byte == SUBSTITUTE || byte >= 0x80) {
            // The sequence is abandoned; the byte itself still counts.
            output += held_sequence_;
            held_sequence_.clear();
            escape_state_ = EscapeState::ground;
            if (byte >= 0x80) {
                append_utf8(output, code_point_from_cp437(byte));
            } else {
                output += static_cast<char>(byte);
            }
        } else if (byte != DELETE) {
            // Other controls act in the middle of a sequence, as on any terminal.
            output += static_cast<char>(byte);
        }
        return;
    }
}

// Expects held_sequence_ to be whole: ESC, [, optional parameters, final byte, hence at least
// three bytes. For ESC [ 2 J the substr below takes one byte from offset 2, "2"; for ESC [ s it
// takes none.
void CallerTerminal::complete_control_sequence(std::string& output)
{
    const std::string_view sequence = held_sequence_;
    const char final_byte = sequence.back();
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    // Also true for no parameters at all, which is why the J branch asks for a non-empty string
    // too. Private forms such as ?2 are not numeric and pass through unchanged.
    const bool numeric = parameters.find_first_not_of("0123456789") == std::string_view::npos;
    int value = 0;
    std::from_chars(parameters.data(), parameters.data() + parameters.size(), value);

    if (final_byte == 'J' && numeric && !parameters.empty() && value == 2) {
        // ANSI.SYS and the BBS terminals after it home the cursor on a full clear.
        output += sequence;
        output += "\x1b[H";
    } else if (final_byte == 's' && parameters.empty()) {
        // Save cursor, which libvterm would read as "set left and right margins".
        write_to_vterm(output);
        // cursor() knows only what libvterm has been given, so the pending output had to be
        // written first. With "abc" and a save in one feed() from the top left corner, column 4 is
        // saved; without that write it would be column 1.
        saved_cursor_ = cursor();
    } else if (final_byte == 'u' && parameters.empty()) {
        // A restore with no earlier save sends nothing and leaves the cursor alone. The saved
        // position is kept afterwards, so it can be restored repeatedly.
        if (saved_cursor_) {
            output += "\x1b[" + std::to_string(saved_cursor_->first) + ";"
                + std::to_string(saved_cursor_->second) + "H";
        }
    } else {
        output += sequence;
    }
}

// Rows and columns are counted from 1 here and in the public readers, while libvterm counts from
// 0. A bad position marks the running test as failed without stopping it, so callers must still
// return some empty value.
bool CallerTerminal::valid_position(int row, int column) const
{
    if (row < 1 || row > CALLER_ROWS || column < 1 || column > CALLER_COLUMNS) {
        ADD_FAILURE() << "no cell at row " << row << ", column " << column << " on an " << CALLER_COLUMNS
                      << " x " << CALLER_ROWS << " terminal";
        return false;
    }
    return true;
}

std::string CallerTerminal::row_text(int row) const
{
    if (!valid_position(row, 1)) {
        return {};
    }
    std::string text;
    for_each_shown_cell(vterm_obtain_screen(terminal_.get()), row - 1, [&](const VTermScreenCell& cell) {
        for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index) {
            append_utf8(text, cell.chars[index]);
        }
    });
    return text;
}

std::string CallerTerminal::screen_text() const
{
    std::string text;
    for (int row = 1; row <= CALLER_ROWS; ++row) {
        if (row > 1) {
            text += '\n';
        }
        text += row_text(row);
    }
    return text;
}

std::string CallerTerminal::cp437_row(int row) const
{
    if (!valid_position(row, 1)) {
        return {};
    }
    std::string bytes;
    for_each_shown_cell(vterm_obtain_screen(terminal_.get()), row - 1, [&](const VTermScreenCell& cell) {
        bytes += static_cast<char>(cp437_from_code_point(cell.chars[0]).value_or('?'));
    });
    return bytes;
}

// Searches UTF-8 text row by row from the top and returns the first match as row and column. Text
// that wraps onto the next row is not found.
std::optional<std::pair<int, int>> CallerTerminal::find(std::string_view text) const
{
    if (text.empty()) {
        return std::nullopt;
    }
    for (int row = 1; row <= CALLER_ROWS; ++row) {
        const std::string line = row_text(row);
        const std::size_t offset = line.find(text);
        if (offset == std::string::npos) {
            continue;
        }
        // Columns count characters, not UTF-8 bytes.
        int column = 1;
        // Counts the bytes before the match that start a character. If a row begins with a full
        // block and then "a", the match for "a" is at byte offset 3, but only E2 counts, so the
        // column is 2.
        for (std::size_t index = 0; index < offset; ++index) {
            if ((static_cast<unsigned char>(line[index]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        return std::pair { row, column };
    }
    return std::nullopt;
}

CellColour CallerTerminal::colour_at(int row, int column) const
{
    if (!valid_position(row, column)) {
        return {};
    }
    VTermScreenCell cell {};
    vterm_screen_get_cell(vterm_obtain_screen(terminal_.get()), VTermPos { row - 1, column - 1 }, &cell);
    CellColour colour;
    colour.foreground = colour_index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    colour.background = colour_index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    colour.bold = cell.attrs.bold != 0;
    colour.blink = cell.attrs.blink != 0;
    // Reverse is reported as a flag; foreground and background stay as they were set, not swapped.
    colour.reverse = cell.attrs.reverse != 0;
    return colour;
}

// Draws the rectangle, both corners included, as one letter per cell with a newline between rows,
// so 2 rows by 3 columns give 7 characters. Checking the two corners is enough, since every cell
// between them is then on the screen. Corners given in the wrong order of rows give an empty map.
std::string CallerTerminal::colour_map(int top_row, int left_column, int bottom_row, int right_column,
    std::initializer_list<ColourKey> legend, char unlisted) const
{
    if (!valid_position(top_row, left_column) || !valid_position(bottom_row, right_column)) {
        return {};
    }
    std::string map;
    for (int row = top_row; row <= bottom_row; ++row) {
        if (row > top_row) {
            map += '\n';
        }
        for (int column = left_column; column <= right_column; ++column) {
            const CellColour colour = colour_at(row, column);
            char letter = unlisted;
            // The first key that matches wins, so a colour listed twice takes the earlier letter.
            for (const ColourKey& key : legend) {
                if (key.colour == colour) {
                    letter = key.letter;
                    break;
                }
            }
            map += letter;
        }
    }
    return map;
}

std::pair<int, int> CallerTerminal::cursor() const
{
    VTermPos position {};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
    return { position.row + 1, position.col + 1 };
}

} // namespace test_support
