// The terminal renderer: compares what the terminal shows with the frame it should show and
// writes the cursor moves, colour changes and UTF-8 characters for the cells that differ.
#include "platform/terminal_renderer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/ansi_sequences.h"
#include "platform/cp437.h"
#include "platform/pc_colours.h"

namespace platform {
namespace {

using ansi::CONTROL_SEQUENCE_INTRODUCER;
using ansi::ERASE_DISPLAY;
constexpr char CURSOR_POSITION_FINAL = 'H';
constexpr char CURSOR_FORWARD_FINAL = 'C';
constexpr char SELECT_GRAPHIC_RENDITION_FINAL = 'm';
constexpr std::string_view RESET_ATTRIBUTES_AND_SHOW_CURSOR
    = ansi::joined<ansi::sgr<ansi::RESET>, ansi::SHOW_CURSOR>;

constexpr std::uint8_t FOREGROUND_BITS = 0x0F;
constexpr std::uint8_t BRIGHT_FOREGROUND_BIT = 0x08;
constexpr int BACKGROUND_SHIFT = 4;
constexpr std::uint8_t BACKGROUND_BITS = 0x07;
constexpr std::uint8_t BLINK_BIT = 0x80;
constexpr std::uint8_t FALLBACK_ERASE_ATTRIBUTE = 0x07;

struct Utf8Glyph {
    char bytes[4] {};
    int length = 0;
};

constexpr std::array<Utf8Glyph, 256> make_glyphs()
{
    std::array<Utf8Glyph, 256> glyphs {};
    for (int byte = 0; byte < 256; ++byte) {
        auto& glyph = glyphs[static_cast<std::size_t>(byte)];
        glyph.length = encode_utf8(cp437_display_code_point(static_cast<std::uint8_t>(byte)), glyph.bytes);
    }
    return glyphs;
}

constexpr std::array<Utf8Glyph, 256> GLYPHS = make_glyphs();

const Utf8Glyph& glyph_of(const Cell& cell)
{
    return GLYPHS[cell.character];
}

// Two cells the terminal cannot tell apart: byte 0 and the space both show as a blank.
bool looks_alike(const Cell& left, const Cell& right)
{
    return left.attribute == right.attribute
        && cp437_display_code_point(left.character) == cp437_display_code_point(right.character);
}

bool is_blank(const Cell& cell)
{
    return cp437_display_code_point(cell.character) == U' ';
}

int foreground_parameter(std::uint8_t attribute)
{
    const int colour = attribute & FOREGROUND_BITS;
    const int base = (colour & BRIGHT_FOREGROUND_BIT) != 0 ? 90 : 30;
    return base + PC_ANSI_COLOUR_ORDER[static_cast<std::size_t>(colour & 0x07)];
}

int background_parameter(std::uint8_t attribute)
{
    return 40
        + PC_ANSI_COLOUR_ORDER[static_cast<std::size_t>((attribute >> BACKGROUND_SHIFT) & BACKGROUND_BITS)];
}

bool blinks(std::uint8_t attribute)
{
    return (attribute & BLINK_BIT) != 0;
}

void append_decimal(std::string& text, int value)
{
    char digits[12] {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        text.push_back(digits[--count]);
}

int decimal_length(int value)
{
    int length = 1;
    while (value >= 10) {
        value /= 10;
        ++length;
    }
    return length;
}

void append_parameter(std::string& parameters, int value)
{
    if (!parameters.empty())
        parameters.push_back(';');
    append_decimal(parameters, value);
}

// The SGR parameters that take the terminal from `pen` (unknown when empty) to `attribute`:
// only the parts that change, unless starting over from a reset is shorter.
std::string graphic_rendition_parameters(std::optional<std::uint8_t> pen, std::uint8_t attribute)
{
    std::string from_reset = "0";
    append_parameter(from_reset, foreground_parameter(attribute));
    append_parameter(from_reset, background_parameter(attribute));
    if (blinks(attribute))
        append_parameter(from_reset, 5);
    if (!pen)
        return from_reset;

    std::string changes;
    if ((*pen & FOREGROUND_BITS) != (attribute & FOREGROUND_BITS))
        append_parameter(changes, foreground_parameter(attribute));
    if (background_parameter(*pen) != background_parameter(attribute))
        append_parameter(changes, background_parameter(attribute));
    if (blinks(*pen) != blinks(attribute))
        append_parameter(changes, blinks(attribute) ? 5 : 25);
    return changes.size() < from_reset.size() ? changes : from_reset;
}

// The attribute most blank cells carry, which the erase of a full repaint paints for free.
// Blinking blanks are left out: an erase does not carry blink.
std::uint8_t commonest_blank_attribute(const Frame& frame)
{
    std::array<int, 256> counts {};
    for (const Cell& cell : frame.cells) {
        if (is_blank(cell) && !blinks(cell.attribute))
            ++counts[cell.attribute];
    }
    std::uint8_t commonest = FALLBACK_ERASE_ATTRIBUTE;
    for (int attribute = 0; attribute < 256; ++attribute) {
        if (counts[static_cast<std::size_t>(attribute)] > counts[commonest])
            commonest = static_cast<std::uint8_t>(attribute);
    }
    return commonest;
}

// Builds one update, keeping track of what the terminal's cursor and pen are known to be.
class UpdateWriter {
public:
    UpdateWriter(const Frame& current, int visible_rows, int visible_columns)
        : current_(current)
        , rows_(visible_rows)
        , columns_(visible_columns)
    {
    }

    void assume_cursor_at(int row, int column)
    {
        cursor_known_ = true;
        cursor_row_ = row;
        cursor_column_ = column;
    }

    void erase_display(std::uint8_t attribute)
    {
        set_attribute(attribute);
        output_.append(ERASE_DISPLAY);
    }

    // Sends every cell of the current frame that does not look like the same cell of `shown`.
    void paint_differences(const Frame& shown)
    {
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                const Cell& cell = current_.at(row, column);
                if (looks_alike(cell, shown.at(row, column)))
                    continue;
                move_to(row, column);
                write_cell(cell);
            }
        }
    }

    void move_to(int row, int column)
    {
        if (cursor_known_ && cursor_row_ == row && cursor_column_ == column)
            return;
        if (cursor_known_ && cursor_row_ == row && cursor_column_ < column) {
            move_forward(column);
            return;
        }
        output_.append(CONTROL_SEQUENCE_INTRODUCER);
        // Both numbers default to 1, so "ESC[H", "ESC[5H" and "ESC[;5H" are enough.
        if (row > 0)
            append_decimal(output_, row + 1);
        if (column > 0) {
            output_.push_back(';');
            append_decimal(output_, column + 1);
        }
        output_.push_back(CURSOR_POSITION_FINAL);
        assume_cursor_at(row, column);
    }

    std::string take() { return std::move(output_); }

private:
    // Along the row: over a short gap of unchanged cells in the current colours it is cheaper
    // to send those cells again than to skip them with a cursor-forward.
    void move_forward(int column)
    {
        const int gap = column - cursor_column_;
        const int skip_length = 3 + (gap > 1 ? decimal_length(gap) : 0);
        int resend_length = 0;
        for (int gap_column = cursor_column_; gap_column < column && resend_length < skip_length;
             ++gap_column) {
            const Cell& cell = current_.at(cursor_row_, gap_column);
            if (!pen_ || *pen_ != cell.attribute)
                resend_length = skip_length;
            else
                resend_length += glyph_of(cell).length;
        }
        if (resend_length < skip_length) {
            while (cursor_column_ < column)
                write_cell(current_.at(cursor_row_, cursor_column_));
            return;
        }
        output_.append(CONTROL_SEQUENCE_INTRODUCER);
        if (gap > 1)
            append_decimal(output_, gap);
        output_.push_back(CURSOR_FORWARD_FINAL);
        cursor_column_ = column;
    }

    void write_cell(const Cell& cell)
    {
        set_attribute(cell.attribute);
        const Utf8Glyph& glyph = glyph_of(cell);
        output_.append(glyph.bytes, static_cast<std::size_t>(glyph.length));
        ++cursor_column_;
        // After the last column the cursor waits to wrap; where it then stands differs between
        // terminals, so the next move is an absolute one.
        if (cursor_column_ >= columns_)
            cursor_known_ = false;
    }

    void set_attribute(std::uint8_t attribute)
    {
        if (pen_ && *pen_ == attribute)
            return;
        output_.append(CONTROL_SEQUENCE_INTRODUCER);
        output_.append(graphic_rendition_parameters(pen_, attribute));
        output_.push_back(SELECT_GRAPHIC_RENDITION_FINAL);
        pen_ = attribute;
    }

    const Frame& current_;
    const int rows_;
    const int columns_;
    std::string output_;
    std::optional<std::uint8_t> pen_;
    bool cursor_known_ = false;
    int cursor_row_ = 0;
    int cursor_column_ = 0;
};

int clamp(int value, int lowest, int highest)
{
    return value < lowest ? lowest : value > highest ? highest : value;
}

} // namespace

std::string render_frame_update(
    const Frame* previous, const Frame& current, int visible_rows, int visible_columns)
{
    const int rows = clamp(visible_rows, 1, SCREEN_ROWS);
    const int columns = clamp(visible_columns, 1, SCREEN_COLUMNS);
    UpdateWriter writer(current, rows, columns);
    if (previous != nullptr) {
        writer.assume_cursor_at(
            clamp(previous->cursor_row, 0, rows - 1), clamp(previous->cursor_column, 0, columns - 1));
        writer.paint_differences(*previous);
    } else {
        const std::uint8_t erase_attribute = commonest_blank_attribute(current);
        writer.erase_display(erase_attribute);
        Frame erased;
        erased.cells.fill(Cell { ' ', erase_attribute });
        writer.paint_differences(erased);
    }
    writer.move_to(clamp(current.cursor_row, 0, rows - 1), clamp(current.cursor_column, 0, columns - 1));
    return writer.take();
}

std::string render_reset()
{
    return std::string(RESET_ATTRIBUTES_AND_SHOW_CURSOR);
}

} // namespace platform
