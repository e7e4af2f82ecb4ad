// The tournament setup tool.
#include "tournament/setup_tool.h"

#include "tournament/pending_runs.h"

#include <cstdlib>
#include <string>

#include "platform/change_journal.h"
#include "platform/data_files.h"
#include "platform/data_lock.h"
#include "platform/pc_keys.h"
#include "records/date_text.h"
#include "records/update_score_file.h"
#include "tournament/tournament_files.h"

namespace tournament {

namespace {

using platform::KEY_BACKSPACE;
using platform::KEY_ENTER;
using platform::KEY_ESCAPE;
using platform::KEY_TAB;
// The raw console gives a key without a character as NUL and then its scan code.
constexpr std::uint8_t KEY_EXTENDED = 0;

constexpr std::size_t NUMBER_BUFFER_SIZE = 10;
constexpr int DURATION_MINIMUM_DAYS = 1;
constexpr int DURATION_MAXIMUM_DAYS = 31;

struct ScreenText {
    int column;
    int row;
    const char* text;
};

constexpr ScreenText TITLE { 11, 3, "VORLANE POKER Tournament Configuration Program (Version 1.0)" };
constexpr ScreenText RUNNING_WARNING { 21, 12, "A TOURNAMENT IS CURRENTLY IN PROGRESS!" };
constexpr ScreenText ERASE_QUESTION { 24, 13, "DO YOU WISH TO ERASE IT? <Y/n> " };
constexpr ScreenText DATA_HINT { 23, 23, "ENTER REQUESTED DATA or ESC TO QUIT" };
constexpr ScreenText DURATION_PROMPT { 20, 9, "ENTER NEW TOURNAMENT DURATION (1-31 days): " };
constexpr ScreenText RESTART_QUESTION { 16, 13, "DO YOU WANT A NEW TOURNAMENT TO BEGIN AUTOMATICALLY" };
constexpr ScreenText RESTART_QUESTION_END { 20, 14, "AFTER THE PREVIOUS ONE IS COMPLETED? <Y/n> " };
constexpr int DURATION_FIELD_COLUMN = 63;
constexpr int DURATION_FIELD_WIDTH = 2;

constexpr const char* COMPLETE_MESSAGE = "Vorlane Poker Tournament Configuration is now complete!";
constexpr const char* REMINDER_MESSAGE
    = "Remember to activate the daily event program according to the documentation!";

void show(platform::RawConsole& console, const ScreenText& text)
{
    console.place_cursor(text.column, text.row);
    console.write_text(text.text);
}

void clear_row(platform::RawConsole& console, int row)
{
    console.place_cursor(1, row);
    console.clear_to_end_of_line();
}

// Ends the program with nothing written: the screen is left clear and the terminal as it was.
[[noreturn]] void quit(platform::RawConsole& console)
{
    console.reset_window();
    console.set_background_colour(platform::COLOUR_BLACK);
    console.clear();
    console.restore_terminal();
    std::exit(0);
}

// A key, or the end of the program when the terminal has gone away: without a sysop there is
// nobody to answer, so nothing more is written.
std::uint8_t next_key(platform::RawConsole& console)
{
    std::optional<std::uint8_t> key = console.read_key_byte();
    if (!key)
        quit(console);
    return *key;
}

using platform::file_exists;

// The label of the setup tool's journal: never a day, so a daily run that finishes it goes on to
// count its own day.
constexpr const char* SETUP_LABEL = "setup";

// A change of the setup tool, under the data files' lock and after every pending journal: a
// journal that cannot be finished keeps the files as they are, and so does a failed change.
// A lock that another process held past its wait is named, for the sysop.
template<typename Change> platform::FileProblem change_files(Change&& change)
{
    platform::DataFilesLock lock(records::DATA_LOCK_FILE);
    if (lock.held() && finish_pending_runs().cleared())
        change();
    return lock.waited_out() ? lock.problem() : platform::FileProblem {};
}

// Step 2: a running tournament is erased only when the sysop agrees; otherwise the program
// ends and every file stays as it was.
void offer_to_erase(platform::RawConsole& console)
{
    console.set_text_colour(platform::COLOUR_LIGHT_RED);
    show(console, RUNNING_WARNING);
    show(console, ERASE_QUESTION);
    if (ASK_YES_NO_LOCAL(console) == 0) {
        console.clear();
        console.restore_terminal();
        std::exit(0);
    }
    // Both go, or (on a failing disk) the journal makes the rest of the erase at the next run.
    change_files([] {
        platform::ChangeSet erase;
        erase.set_label(SETUP_LABEL);
        erase.remove(TOURNAMENT_INFO_FILE);
        erase.remove(PLAYERS_FILE);
        platform::commit_changes(DAILY_RUN_JOURNAL, erase);
    });
    clear_row(console, RUNNING_WARNING.row);
    clear_row(console, ERASE_QUESTION.row);
}

// Steps 1 to 6: the screen, the erase question and the duration, until a duration of 1 to 31
// days is entered.
int ask_duration(platform::RawConsole& console, TOURNAMENT_INFO& info)
{
    for (;;) {
        console.clear();
        console.set_text_colour(platform::COLOUR_YELLOW);
        show(console, TITLE);
        if (file_exists(TOURNAMENT_INFO_FILE))
            offer_to_erase(console);
        info.start_date = records::DATE_TEXT();
        console.set_text_colour(platform::COLOUR_WHITE);
        show(console, DATA_HINT);
        console.set_text_colour(platform::COLOUR_LIGHT_GREY);
        show(console, DURATION_PROMPT);
        int days
            = READ_NUMBER_FIELD(console, DURATION_PROMPT.row, DURATION_FIELD_COLUMN, DURATION_FIELD_WIDTH);
        if (days >= DURATION_MINIMUM_DAYS && days <= DURATION_MAXIMUM_DAYS)
            return days;
    }
}

} // namespace

void RUN_TOURNAMENT_SETUP()
{
    // So that an old run's changes can never land on a tournament set up after it.
    change_files([] {});
    platform::RawConsole console;
    TOURNAMENT_INFO info;
    info.duration_days = static_cast<std::int16_t>(ask_duration(console, info));

    clear_row(console, DATA_HINT.row);
    console.set_text_colour(platform::COLOUR_LIGHT_GREY);
    show(console, RESTART_QUESTION);
    show(console, RESTART_QUESTION_END);
    info.auto_restart = static_cast<std::int16_t>(ASK_YES_NO_LOCAL(console));
    info.days_elapsed = 0;

    // A file that cannot be written is not reported: the closing messages come all the same. A
    // lock that another process held throughout is, since the sysop can end that process.
    const platform::FileProblem locked_out = change_files([&info] { write_tournament_info(info); });

    console.clear();
    console.write_text(COMPLETE_MESSAGE);
    console.write_text("\n\r");
    console.write_text(REMINDER_MESSAGE);
    if (locked_out.any())
        console.write_text("\r\nvpoker: tournmnt.fil was not written: " + locked_out.text() + "\r\n");
    // The sysop's shell prompt comes next: it starts on a line of its own.
    console.write_text("\r\n");
}

int READ_NUMBER_FIELD(platform::RawConsole& console, int row, int column, int width)
{
    // The buffer keeps a terminating zero after the widest field.
    if (width > static_cast<int>(NUMBER_BUFFER_SIZE) - 1)
        width = static_cast<int>(NUMBER_BUFFER_SIZE) - 1;
    char buffer[NUMBER_BUFFER_SIZE] = {};
    int counter = 0;
    int cursor_column = column;
    bool ignore_next_key = false;

    console.set_text_colour(platform::COLOUR_YELLOW);
    console.place_cursor(column, row);
    for (std::uint8_t key = next_key(console); key != KEY_ENTER; key = next_key(console)) {
        if (ignore_next_key) {
            ignore_next_key = false;
        } else if (key >= '0' && key <= '9') {
            if (counter == 0) {
                console.place_cursor(column, row);
                console.write_text(std::string(static_cast<std::size_t>(width), ' '));
                console.place_cursor(column, row);
            }
            buffer[counter] = static_cast<char>(key);
            int digit_column = cursor_column;
            // The last cell takes every further digit in place of the one it holds.
            if (counter < width - 1) {
                ++counter;
                ++cursor_column;
            }
            console.place_cursor(digit_column, row);
            console.write_text(std::string(1, static_cast<char>(key)));
            console.place_cursor(cursor_column, row);
        } else if (key == KEY_BACKSPACE) {
            if (counter == 0) {
                console.place_cursor(column, row);
                continue;
            }
            if (counter == width - 1) {
                console.write_text(" ");
                buffer[counter] = 0;
            }
            --counter;
            buffer[counter] = 0;
            --cursor_column;
            console.place_cursor(cursor_column, row);
            console.write_text(" ");
            console.place_cursor(cursor_column, row);
        } else if (key == KEY_ESCAPE) {
            quit(console);
        } else if (key == KEY_TAB) {
            // ignored
        } else if (key < ' ') {
            // The NUL of an extended key: its scan code, which follows, is not typed text.
            ignore_next_key = true;
        }
    }
    int value = 0;
    for (int i = 0; buffer[i] != 0; ++i)
        value = value * 10 + (buffer[i] - '0');
    return value;
}

int ASK_YES_NO_LOCAL(platform::RawConsole& console)
{
    for (;;) {
        std::uint8_t key = next_key(console);
        if (key == KEY_EXTENDED) {
            // An extended key's scan code could read as a letter (Shift-F6 is 'Y'): it is
            // skipped with its NUL.
            next_key(console);
            continue;
        }
        if (key >= 'a' && key <= 'z')
            key = static_cast<std::uint8_t>(key - 'a' + 'A');
        if (key == 'Y' || key == KEY_ENTER)
            return 1;
        if (key == 'N')
            return 0;
    }
}

} // namespace tournament
