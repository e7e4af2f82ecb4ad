// The caller's terminal for end-to-end tests: an 80 x 25 ANSI-BBS screen on libvterm that shows
// what the door's CP437 and ANSI output looks like at the far end of the line.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

struct VTerm;

namespace test_support {

inline constexpr int CALLER_ROWS = 25;
inline constexpr int CALLER_COLUMNS = 80;

// The colours of one cell as a PC caller sees them. Foreground and background are ANSI indexes
// 0-7 (black, red, green, yellow, blue, magenta, cyan, white), -1 for the terminal's default;
// bold is kept apart from the index, as a BBS terminal's SGR 1 is "high intensity", not a colour.
// Indexes 8-15 appear only if the bytes used the aixterm bright codes (90-97, 100-107).
struct CellColour {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const CellColour&) const = default;
};

// "bold white on blue, blink" and the like, for failure messages.
std::string describe(const CellColour& colour);
std::ostream& operator<<(std::ostream& stream, const CellColour& colour);

// The colour that an SGR parameter list such as "1;37;44" gives, applied to the default pen,
// so that a test can name a colour by the sequence the door sends for it.
CellColour colour_from_sgr(std::string_view parameters);

// One letter of a colour map and the colour it stands for.
struct ColourKey {
    char letter;
    CellColour colour;
};

// The CP437 character of a code point, if CP437 has one (ASCII and the upper half only).
std::optional<unsigned char> cp437_from_code_point(char32_t code_point);
// The code point that CP437 byte 0x80-0xFF shows.
char32_t code_point_from_cp437(unsigned char byte);

// How many bytes at the end of `bytes` begin a UTF-8 character that is not complete yet.
std::size_t incomplete_utf8_tail(std::string_view bytes);

class CallerTerminal {
public:
    CallerTerminal();
    ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    // Bytes as the door sent them: CP437 text, controls and ANSI sequences, split anywhere.
    void feed(std::string_view bytes);
    // Bytes from a door speaking UTF-8 to a UTF-8 terminal: passed to the emulator as they are,
    // with no CP437 translation and no cursor home added after a clear screen. A character split
    // across two calls is written whole, with the second.
    void feed_utf8(std::string_view bytes);

    // Row 1-25 as 80 displayed characters in UTF-8; an empty cell is a space.
    std::string row_text(int row) const;
    // The 25 rows joined by '\n'.
    std::string screen_text() const;
    // Row 1-25 as 80 CP437 bytes, to compare with CP437 art; a character CP437 lacks is '?'.
    std::string cp437_row(int row) const;
    // The first place (row, column), 1-based, where the UTF-8 text stands within one row.
    std::optional<std::pair<int, int>> find(std::string_view text) const;
    bool contains(std::string_view text) const { return find(text).has_value(); }

    CellColour colour_at(int row, int column) const;
    // The rectangle from (top_row, left_column) to (bottom_row, right_column), inclusive, one
    // letter per cell: the letter of the first key whose colour the cell has, else `unlisted`.
    // Rows are joined by '\n'.
    std::string colour_map(int top_row, int left_column, int bottom_row, int right_column,
        std::initializer_list<ColourKey> legend, char unlisted = '.') const;

    // 1-based row and column. After a character in column 80 the cursor stays there until the
    // next character wraps.
    std::pair<int, int> cursor() const;

    bool bell_rung() const { return bell_count_ > 0; }
    int bell_count() const { return bell_count_; }

    // What the terminal answered since the last call (a cursor position report for ESC[6n, say),
    // for a test that plays the caller's side of such a query.
    std::string take_replies();

private:
    enum class EscapeState { ground, escape, control_sequence };

    void filter_byte(unsigned char byte, std::string& output);
    void complete_control_sequence(std::string& output);
    void write_to_vterm(std::string& output);
    bool valid_position(int row, int column) const;

    static int on_bell(void* user);
    static void on_output(const char* bytes, std::size_t length, void* user);

    struct VTermDeleter {
        void operator()(VTerm* terminal) const;
    };

    std::unique_ptr<VTerm, VTermDeleter> terminal_;
    EscapeState escape_state_ = EscapeState::ground;
    std::string held_sequence_;
    std::string held_utf8_;
    std::optional<std::pair<int, int>> saved_cursor_;
    int bell_count_ = 0;
    std::string replies_;
};

} // namespace test_support
