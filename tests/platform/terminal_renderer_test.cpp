// The terminal renderer, checked against a real terminal emulator: whatever the renderer
// sends to a terminal showing one frame must leave it showing the next, cell for cell and
// colour for colour, and it must not send more than the change needs.
#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace {

using platform::Cell;
using platform::Frame;
using platform::render_frame_update;
using platform::SCREEN_COLUMNS;
using platform::SCREEN_ROWS;

// Where each PC colour sits in an xterm palette: the PC has blue and red the other way round,
// and the bright eight follow the dark eight.
constexpr int XTERM_PALETTE_INDEX_OF_PC_COLOUR[16] = { 0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15 };

// The common form in which the wanted and the shown cell are compared. The defaulted comparison
// takes in all the fields, so a difference in any of them fails a test.
struct ShownCell {
    char32_t character = 0;
    int width = 1;
    int foreground = -1; // palette index; -1 for the terminal's default or a direct colour
    int background = -1;
    bool blink = false;
    // Stays false in what expected_look returns, so bright colours have to come from palette
    // entries 8 to 15 and not from bold.
    bool bold = false;
    bool operator==(const ShownCell&) const = default;
};

// Used by the failure messages. The stream is set back to decimal after the code point, or the
// numbers that follow would print in hex.
std::ostream& operator<<(std::ostream& out, const ShownCell& cell)
{
    return out << "U+" << std::hex << static_cast<unsigned>(cell.character) << std::dec << " width "
               << cell.width << " fg " << cell.foreground << " bg " << cell.background
               << (cell.blink ? " blink" : "") << (cell.bold ? " bold" : "");
}

// Takes the attribute byte apart: the low four bits are the foreground, the next three the
// background and the top bit blink. 0x9F is foreground 15, which is palette entry 15, on
// background 1, which is palette entry 4, and blinking.
ShownCell expected_look(const Cell& cell)
{
    ShownCell look;
    look.character = platform::cp437_display_code_point(cell.character);
    look.foreground = XTERM_PALETTE_INDEX_OF_PC_COLOUR[cell.attribute & 0x0F];
    look.background = XTERM_PALETTE_INDEX_OF_PC_COLOUR[(cell.attribute >> 4) & 0x07];
    look.blink = (cell.attribute & 0x80) != 0;
    return look;
}

// An 80 x 25 UTF-8 terminal.
class TerminalModel {
public:
    // UTF-8 has to be switched on before any bytes are fed, or a box character would be taken as
    // several single-byte ones. The reset brings the screen into a defined state before its first
    // use.
    TerminalModel()
        : terminal_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS))
    {
        vterm_set_utf8(terminal_, 1);
        // The screen belongs to the terminal and goes with it, so the destructor frees only the
        // terminal.
        screen_ = vterm_obtain_screen(terminal_);
        vterm_screen_reset(screen_, 1);
    }
    ~TerminalModel() { vterm_free(terminal_); }
    // A copy would hold the same pointer and free it a second time.
    TerminalModel(const TerminalModel&) = delete;
    TerminalModel& operator=(const TerminalModel&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(terminal_, bytes.data(), bytes.size()); }

    ShownCell cell(int row, int column) const
    {
        VTermScreenCell cell {};
        vterm_screen_get_cell(screen_, VTermPos { row, column }, &cell);
        ShownCell shown;
        // The emulator reports 0 for a cell that was erased and not written since. It looks the
        // same as a space, so both are taken as one and the renderer is free to erase or to write
        // spaces.
        shown.character = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        shown.width = cell.width;
        // A cell left in the terminal's default colours gives -1, which never matches a PC colour.
        // The renderer must therefore name its colours even for grey on black.
        shown.foreground = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
        shown.background = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
        shown.blink = cell.attrs.blink != 0;
        shown.bold = cell.attrs.bold != 0;
        return shown;
    }

    VTermPos cursor() const
    {
        // Counted from 0 like the cursor in a frame, while the escape sequences count from 1.
        VTermPos position {};
        vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
        return position;
    }

    ::testing::AssertionResult shows(const Frame& frame) const
    {
        std::ostringstream differences;
        int count = 0;
        for (int row = 0; row < SCREEN_ROWS; ++row) {
            for (int column = 0; column < SCREEN_COLUMNS; ++column) {
                const ShownCell want = expected_look(frame.at(row, column));
                const ShownCell got = cell(row, column);
                // The count goes up for each cell that differs, but only the first five are
                // described, which keeps the message readable when a whole screen is wrong.
                if (got != want && ++count <= 5)
                    differences << "\n  row " << row << " column " << column << ": shows " << got << ", want "
                                << want;
            }
        }
        const VTermPos position = cursor();
        if (position.row != frame.cursor_row || position.col != frame.cursor_column) {
            // A misplaced cursor fails the comparison even if all the cells are right.
            ++count;
            differences << "\n  cursor at " << position.row << "," << position.col << ", want "
                        << frame.cursor_row << "," << frame.cursor_column;
        }
        if (count == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " differences:" << differences.str();
    }

private:
    VTerm* terminal_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// Frames that look like door screens: a blank background, then boxes, text runs and odd cells.
class FrameMaker {
public:
    // With a fixed seed the same frames come again on each run with the same library, so a failure
    // can be repeated from the seed and step in its message.
    explicit FrameMaker(unsigned seed)
        : random_(seed)
    {
    }

    // Gives 0 to limit - 1. The limit must be at least 1, because the distribution needs its lower
    // bound not to exceed its upper one.
    int below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }
    std::uint8_t any_byte() { return static_cast<std::uint8_t>(below(256)); }

    Frame screen_like()
    {
        Frame frame;
        // Below 128 the blink bit is clear, so the background itself does not blink; the spans
        // painted over it may.
        const std::uint8_t background = static_cast<std::uint8_t>(below(128));
        frame.cells.fill(Cell { ' ', background });
        for (int span = below(40); span > 0; --span)
            paint_span(frame);
        place_cursor(frame);
        return frame;
    }

    Frame noise()
    {
        Frame frame;
        // Neighbouring cells seldom share an attribute here, so the renderer has to change colours
        // almost all the time. The braces fix the order of the two random calls, which keeps the
        // result tied to the seed.
        for (Cell& cell : frame.cells)
            cell = Cell { any_byte(), any_byte() };
        place_cursor(frame);
        return frame;
    }

    void paint_span(Frame& frame)
    {
        const int row = below(SCREEN_ROWS);
        const int column = below(SCREEN_COLUMNS);
        // The length is at least 1 and ends at the right edge at the latest: from column 79 it can
        // only be 1. A span never runs on into the next row.
        const int length = 1 + below(SCREEN_COLUMNS - column);
        const std::uint8_t attribute = any_byte();
        for (int offset = 0; offset < length; ++offset)
            frame.at(row, column + offset) = Cell { any_byte(), attribute };
    }

    void place_cursor(Frame& frame)
    {
        frame.cursor_row = below(SCREEN_ROWS);
        frame.cursor_column = below(SCREEN_COLUMNS);
    }

    // The next frame: one of the kinds of change a door makes between two passes of its loop.
    Frame next(const Frame& previous)
    {
        // Starts from what is shown, so most of the changes below leave many cells alone and the
        // renderer has to skip them correctly.
        Frame frame = previous;
        switch (below(7)) {
        case 0: // a few scattered cells
            for (int count = 1 + below(6); count > 0; --count)
                frame.cells[static_cast<std::size_t>(below(SCREEN_ROWS * SCREEN_COLUMNS))]
                    = Cell { any_byte(), any_byte() };
            break;
        case 1: // text written in runs
            for (int count = 1 + below(4); count > 0; --count)
                paint_span(frame);
            break;
        case 2: // colours change, characters stay
            // The same cell can be drawn twice, so the number is an upper limit on the cells that
            // change.
            for (int count = 1 + below(200); count > 0; --count)
                frame.cells[static_cast<std::size_t>(below(SCREEN_ROWS * SCREEN_COLUMNS))].attribute
                    = any_byte();
            break;
        case 3: // a lit button starts or stops blinking
            // Flips the blink bit and nothing else, for at most 12 cells, and stops at the right
            // edge.
            for (int row = below(SCREEN_ROWS), column = below(SCREEN_COLUMNS), length = 1 + below(12);
                 length > 0 && column < SCREEN_COLUMNS; --length, ++column)
                frame.at(row, column).attribute ^= 0x80;
            break;
        case 4: // only the cursor moves
            place_cursor(frame);
            // Returns at once so that no cell differs from the previous frame.
            return frame;
        case 5: // a cleared screen
            return screen_like();
        default: // anything at all
            return noise();
        }
        // Half of the time the cursor stays where it was, so the renderer also has to bring it
        // back after writing elsewhere.
        if (below(2) == 0)
            place_cursor(frame);
        return frame;
    }

private:
    std::mt19937 random_;
};

// A null previous frame asks for a full repaint. Otherwise the terminal must be showing exactly
// that frame, since the update holds only the differences from it.
void apply(TerminalModel& terminal, const Frame* previous, const Frame& current)
{
    terminal.feed(render_frame_update(previous, current));
}

Frame blank_frame()
{
    return Frame {};
}

// ---- full repaints ----

TEST(TerminalRendererRepaint, PaintsEveryKindOfFrameOverWhateverWasThere)
{
    FrameMaker maker(437);
    Frame every_byte; // all 256 characters, each row in other colours, no blank cell at all
    // The attribute moves on every seven cells and gets past 255 before the last cell, so all 256
    // attributes occur and many colour changes fall inside a row.
    for (int index = 0; index < SCREEN_ROWS * SCREEN_COLUMNS; ++index)
        every_byte.cells[static_cast<std::size_t>(index)]
            = Cell { static_cast<std::uint8_t>(index % 255 + 1), static_cast<std::uint8_t>(index / 7 % 256) };
    Frame blinking_blanks = blank_frame();
    // There is no glyph to see, but the blue background and the blink still count in the
    // comparison and have to be sent.
    blinking_blanks.cells.fill(Cell { 0, 0x9F });
    // Writing the bottom right cell is the case where a terminal could scroll; if it did, the
    // whole screen would be one row off.
    blinking_blanks.at(24, 79) = Cell { 0xDB, 0x0C };
    blinking_blanks.cursor_row = 24;
    blinking_blanks.cursor_column = 79;

    const Frame frames[] = { blank_frame(), every_byte, blinking_blanks, maker.screen_like(),
        maker.screen_like(), maker.noise() };
    for (const Frame& frame : frames) {
        TerminalModel terminal;
        // Leftovers of some other program: colours, blink, bold, text everywhere.
        for (int line = 0; line < 30; ++line)
            terminal.feed("\x1b[1;5;31;46mleft over from before \x1b[7mreversed\r\n");
        // The thirty lines have scrolled the screen and left bold, blink and reverse switched on,
        // so the repaint has to set its own state and cannot build on what it finds.
        apply(terminal, nullptr, frame);
        EXPECT_TRUE(terminal.shows(frame));
    }
}

TEST(TerminalRendererRepaint, ABlankScreenIsOneEraseAndACursorMove)
{
    Frame frame = blank_frame();
    frame.cursor_row = 23;
    frame.cursor_column = 79;
    // The colours come before the erase because the erase fills the screen with the current
    // background. Row 23 and column 79 become 24 and 80, as the terminal counts from 1.
    EXPECT_EQ(render_frame_update(nullptr, frame), "\x1b[0;37;40m\x1b[2J\x1b[24;80H");
}

// ---- updates ----

TEST(TerminalRendererUpdate, RoundTripsThroughChainsOfFrames)
{
    // Each update is applied to the terminal the previous updates left, as the event loop does.
    for (unsigned seed : { 1u, 2u, 3u, 4u }) {
        FrameMaker maker(seed);
        TerminalModel terminal;
        Frame shown = maker.screen_like();
        apply(terminal, nullptr, shown);
        // An assertion, since all later steps build on this screen and would only repeat the same
        // failure.
        ASSERT_TRUE(terminal.shows(shown));
        for (int step = 0; step < 150; ++step) {
            const Frame next = maker.next(shown);
            apply(terminal, &shown, next);
            ASSERT_TRUE(terminal.shows(next)) << "seed " << seed << " step " << step;
            // The next update is computed from this frame, so it must match what the terminal now
            // holds.
            shown = next;
        }
    }
}

TEST(TerminalRendererUpdate, RoundTripsBetweenUnrelatedFrames)
{
    FrameMaker maker(80 * 25);
    for (int pair = 0; pair < 20; ++pair) {
        // The two remainders give all four pairings of noise and door-like screens, for example
        // noise to noise for pair 0 and screen to noise for pair 3.
        const Frame from = pair % 2 == 0 ? maker.noise() : maker.screen_like();
        const Frame to = pair % 3 == 0 ? maker.noise() : maker.screen_like();
        TerminalModel terminal;
        apply(terminal, nullptr, from);
        apply(terminal, &from, to);
        EXPECT_TRUE(terminal.shows(to)) << "pair " << pair;
    }
}

TEST(TerminalRendererUpdate, SameFramesSendNothingAndAMovedCursorOnlyAMove)
{
    FrameMaker maker(7);
    const Frame frame = maker.screen_like();
    EXPECT_EQ(render_frame_update(&frame, frame), "");

    Frame moved = frame;
    moved.cursor_row = 4;
    moved.cursor_column = 9;
    // The random cursor may already be at row 4, column 9. Then nothing would have moved and the
    // expected update would be empty, so another column is taken.
    if (frame.cursor_row == 4 && frame.cursor_column == 9)
        moved.cursor_column = 10;
    const std::string update = render_frame_update(&frame, moved);
    EXPECT_EQ(update, moved.cursor_column == 9 ? "\x1b[5;10H" : "\x1b[5;11H");

    Frame blank_for_zero = frame; // byte 0 and the space look the same: nothing to send
    for (Cell& cell : blank_for_zero.cells) {
        // The background of the frame is made of spaces, so a renderer that compared bytes and not
        // looks would send a great deal here.
        if (cell.character == ' ')
            cell.character = 0;
    }
    EXPECT_EQ(render_frame_update(&frame, blank_for_zero), "");
}

// The exact bytes of small changes on a blank grey-on-black screen with the cursor at home.
struct SmallChange {
    const char* name;
    void (*change)(Frame&);
    std::string_view bytes;
};

// As the cursor starts at home and mostly has to end there, most entries close with the move home.
// The first colour of an update is written in full after a reset, and later ones give only what
// differs.
const SmallChange SMALL_CHANGES[] = {
    { "one cell in bright yellow on blue",
        [](Frame& frame) {
            // Row 10, column 20 is sent as 11;21. Attribute 0x1E is PC colour 14 on 1, which are
            // palette entries 11 and 4, and so codes 93 and 44.
            frame.at(10, 20) = Cell { 'X', 0x1E };
        },
        "\x1b[11;21H\x1b[0;93;44mX\x1b[H" },
    { "a run shares one position and one colour",
        [](Frame& frame) {
            for (int column = 5; column < 10; ++column)
                frame.at(3, column) = Cell { static_cast<std::uint8_t>("HELLO"[column - 5]), 0x07 };
        },
        "\x1b[4;6H\x1b[0;37;40mHELLO\x1b[H" },
    { "box drawing goes out as UTF-8",
        [](Frame& frame) {
            // The cursor is already in the first cell, so no move comes before the text.
            frame.at(0, 0) = Cell { 0xC9, 0x0F };
            frame.at(0, 1) = Cell { 0xCD, 0x0F };
        },
        "\x1b[0;97;40m╔═\x1b[H" },
    { "only the colour parts that change are sent",
        [](Frame& frame) {
            // From 0x04 to 0x0C only the foreground changes, which is 91. 0x8C adds blink, which
            // is 5. 0x4C changes the background to red and ends the blink, which is 41 and 25.
            frame.at(0, 0) = Cell { 'a', 0x04 };
            frame.at(0, 1) = Cell { 'b', 0x0C };
            frame.at(0, 2) = Cell { 'c', 0x8C };
            frame.at(0, 3) = Cell { 'd', 0x4C };
        },
        "\x1b[0;31;40ma\x1b[91mb\x1b[5mc\x1b[41;25md\x1b[H" },
    { "a short unchanged gap in the same colour is sent again",
        [](Frame& frame) {
            // Sending the blank between the two again costs one byte, while a move over it would
            // cost three.
            frame.at(2, 0) = Cell { 'A', 0x07 };
            frame.at(2, 2) = Cell { 'B', 0x07 };
        },
        "\x1b[3H\x1b[0;37;40mA B\x1b[H" },
    { "a longer gap is skipped",
        [](Frame& frame) {
            // Eleven blanks lie between the two letters, and the move over them takes five bytes.
            frame.at(2, 0) = Cell { 'A', 0x07 };
            frame.at(2, 12) = Cell { 'B', 0x07 };
        },
        "\x1b[3H\x1b[0;37;40mA\x1b[11CB\x1b[H" },
    { "a gap in another colour is skipped",
        [](Frame& frame) {
            // The blank between is grey and the letters are green, so sending it again would need
            // a colour change there and another one back. The three-byte move is shorter.
            frame.at(2, 0) = Cell { 'A', 0x02 };
            frame.at(2, 2) = Cell { 'B', 0x02 };
        },
        "\x1b[3H\x1b[0;32;40mA\x1b[CB\x1b[H" },
    { "a character typed at the cursor needs no move",
        [](Frame& frame) {
            // Writing the character already leaves the cursor at column 1, where the frame wants
            // it.
            frame.at(0, 0) = Cell { 'k', 0x07 };
            frame.cursor_column = 1;
        },
        "\x1b[0;37;40mk" },
    { "the last column is followed by an absolute move",
        [](Frame& frame) {
            // After a character in the last column a terminal holds the cursor at the edge until
            // the next one wraps, so its place is not taken for granted and is set again although
            // the frame wants it there.
            frame.at(5, 79) = Cell { '*', 0x07 };
            frame.cursor_row = 5;
            frame.cursor_column = 79;
        },
        "\x1b[6;80H\x1b[0;37;40m*\x1b[6;80H" },
};

TEST(TerminalRendererUpdate, SmallChangesCostOnlyWhatTheyNeed)
{
    for (const SmallChange& small_change : SMALL_CHANGES) {
        const Frame before = blank_frame();
        Frame after = before;
        small_change.change(after);
        const std::string update = render_frame_update(&before, after);
        EXPECT_EQ(update, small_change.bytes) << small_change.name;

        // The exact bytes are also played to the emulator, which shows that the strings in the
        // table are not only what the renderer sends but also what the change needs.
        TerminalModel terminal;
        apply(terminal, nullptr, before);
        terminal.feed(update);
        EXPECT_TRUE(terminal.shows(after)) << small_change.name;
    }
}

TEST(TerminalRendererUpdate, ColourChangesAloneAreShown)
{
    // Every attribute on one cell in turn, and back: colours only, characters untouched.
    Frame shown = blank_frame();
    shown.at(12, 40).character = 0xDB;
    TerminalModel terminal;
    apply(terminal, nullptr, shown);
    for (int attribute = 0; attribute < 256; ++attribute) {
        Frame next = shown;
        next.at(12, 40).attribute = static_cast<std::uint8_t>(attribute);
        // The neighbour gets the complement, so the two cells never have the same attribute and
        // both go through all 256, one upwards and one downwards.
        next.at(12, 41).attribute = static_cast<std::uint8_t>(255 - attribute);
        apply(terminal, &shown, next);
        ASSERT_TRUE(terminal.shows(next)) << "attribute " << attribute;
        shown = next;
    }
}

// ---- leaving ----

TEST(TerminalRendererReset, LeavesTheTerminalsOwnColours)
{
    Frame frame = blank_frame();
    // Foreground, background and blink all differ from the terminal's defaults, so a reset that
    // forgot one of them would show.
    frame.cells.fill(Cell { 'x', 0xCE });
    TerminalModel terminal;
    apply(terminal, nullptr, frame);
    terminal.feed(platform::render_reset());
    // Writes a character without naming a colour, so it takes on whatever state the reset has
    // left. Both colours must come back as -1, the terminal's own.
    terminal.feed("\x1b[Hz");
    const ShownCell written = terminal.cell(0, 0);
    EXPECT_EQ(written, (ShownCell { U'z', 1, -1, -1, false, false }));
}

} // namespace
