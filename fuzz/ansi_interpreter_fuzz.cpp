// Arbitrary bytes through the local console's ANSI driver and the direct writer. The cursor
// must stay on the screen, the window must stay one of its two sizes, and while the status
// line holds rows 23 and 24 nothing written may touch them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drivers/local_screen.h"
#include "fuzz_check.h"

using fuzz::check;

namespace {

constexpr int STATUS_TOP_ROW = 23;

void draw_status_line(drivers::LocalScreen& screen)
{
    screen.status_line_busy = true;
    screen.FULL_SCREEN_WINDOW();
    screen.SET_LOCAL_CURSOR(24, 1);
    screen.SET_LOCAL_ATTRIBUTE(0x70);
    for (int line = 0; line < 2; ++line) {
        for (int column = 0; column < platform::SCREEN_COLUMNS; ++column)
            screen.SCREEN_PUT_CHAR(static_cast<std::uint8_t>('0' + column % 10));
    }
    screen.RESTORE_TEXT_WINDOW();
    screen.status_line_busy = false;
    screen.SET_LOCAL_ATTRIBUTE(0x07);
}

bool status_rows_equal(const platform::Frame& left, const platform::Frame& right)
{
    for (int row = STATUS_TOP_ROW; row < platform::SCREEN_ROWS; ++row) {
        for (int column = 0; column < platform::SCREEN_COLUMNS; ++column) {
            if (!(left.at(row, column) == right.at(row, column)))
                return false;
        }
    }
    return true;
}

void check_invariants(const drivers::LocalScreen& screen, bool whole_screen, const platform::Frame& before)
{
    const drivers::CursorPosition cursor = screen.read_cursor();
    check(cursor.row >= 0 && cursor.row < platform::SCREEN_ROWS);
    check(cursor.column >= 0 && cursor.column < platform::SCREEN_COLUMNS);
    check(screen.cursor_line() == cursor.row + 1 && screen.cursor_column() == cursor.column + 1);
    check(screen.text_window_bottom() == (whole_screen ? 24 : 22));
    if (!whole_screen) {
        check(cursor.row <= 22);
        check(status_rows_equal(screen.frame(), before));
    }
}

} // namespace

// The first byte chooses the window and the status-line flag; the rest is text, and each NUL
// in it hands the following text to the other writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    drivers::LocalScreen screen;
    int bells = 0;
    screen.on_bell = [&bells] { ++bells; };
    draw_status_line(screen);
    const platform::Frame with_status_line = screen.frame();

    const std::uint8_t mode = data[0];
    const bool whole_screen = (mode & 0x01) != 0;
    if (whole_screen)
        screen.FULL_SCREEN_WINDOW();
    screen.status_line_busy = (mode & 0x02) != 0;
    bool through_console = (mode & 0x04) != 0;

    const std::string bytes(data + 1, data + size);
    const std::string_view text(bytes);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (through_console)
            screen.CONSOLE_WRITE_TEXT(piece);
        else
            screen.SCREEN_PUT_TEXT(piece);
        check_invariants(screen, whole_screen, with_status_line);
        through_console = !through_console;
        start = end + 1;
    }
    return 0;
}
