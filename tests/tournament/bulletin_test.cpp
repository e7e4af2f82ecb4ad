// The scores bulletin from the data files of a door directory: each page compared whole (the
// ANSI one as the caller's terminal shows it), hostile names in the files, files that are
// missing or damaged, and the refusals that leave an old bulletin as it was.
#include "core/bulletin_program.h"
#include "platform/cp437.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/wait_limit.h"
#include "support/working_directory.h"
#include "tournament_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace test_support;

// The fixture's files hold, besides ordinary callers, names with markup, quotes and
// ampersands, with ESC and BEL, with a CR LF, and with CP437 letters (é, ä).
std::string fixture_path(std::string_view name)
{
    return std::string(VPOKER_SOURCE_DIR "/tests/tournament/fixtures/bulletin/") + std::string(name);
}

void copy_fixture(const ScratchDirectory& directory)
{
    for (const char* name : { "score.fil", "tournmnt.fil", "tournmnt.ply", "tournmnt.hst" })
        ASSERT_TRUE(copy_into(directory, fixture_path(name), name)) << name;
}

const std::string RULE = [] {
    std::string rule;
    for (int i = 0; i < 79; ++i)
        rule += "═";
    return rule;
}();

// The fixture's page, line by line as UTF-8: control bytes of the names shown as '?', the
// standing highest first (of equal bankrolls the later player first), the newest five winners.
const std::vector<std::string> FIXTURE_PAGE = {
    "                    V O R L A N E   P O K E R   S C O R E S",
    RULE,
    "LAST ROYAL FLUSH     <script>alert(1)</script> on March 7, 1994",
    "LAST STRAIGHT FLUSH  ?[2J?[1;31mEvil? on April 1, 1994",
    "LAST FOUR-OF-A-KIND  NONE",
    "HIGHEST BANKROLL     Renée & \"Co\" <b> ($12500)",
    "",
    "TOURNAMENT           Started March 1, 1994, 30 day(s), 24 day(s) left",
    "  1. Carol                                     $2500",
    "  2. Dave                                      $1500",
    "  3. Alice                                     $1500",
    "  4. Bob??Injected                              $900",
    "  5. Grace                                      $700",
    "",
    "LAST WINNERS",
    "  Ended February 28, 1994   Winner Six                                $1000",
    "  Ended February 28, 1994   Winner Five                               $2750",
    "  Ended January 31, 1994    Winner äour                                $900",
    "  Ended December 31, 1993   Winner Three                               $-50",
    "  Ended November 30, 1993   </td><td>x                                $4200",
};

const std::vector<std::string> EMPTY_DIRECTORY_PAGE = {
    "                    V O R L A N E   P O K E R   S C O R E S",
    RULE,
    "LAST ROYAL FLUSH     NONE",
    "LAST STRAIGHT FLUSH  NONE",
    "LAST FOUR-OF-A-KIND  NONE",
    "HIGHEST BANKROLL     NONE",
    "",
    "TOURNAMENT           None running",
    "",
    "LAST WINNERS",
    "  None yet",
};

// Runs the bulletin in the directory; the page, or nothing when no file was written.
struct BulletinRun {
    int exit_code = -1;
    std::optional<std::string> page;
};

BulletinRun run_bulletin(const ScratchDirectory& directory, const char* format, const char* file = "page")
{
    WorkingDirectory inside(directory.path());
    EXPECT_TRUE(inside.entered());
    BulletinRun run;
    run.exit_code = core::RUN_BULLETIN(format, file);
    run.page = directory.read_file(file == nullptr ? "page" : file);
    return run;
}

// A text page's lines, CP437 turned into UTF-8; every line must end with CR LF and hold no
// other control byte.
std::vector<std::string> text_lines(const std::string& page)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < page.size()) {
        const std::size_t end = page.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "the last line ends with CR LF";
        const std::string line = page.substr(start, end - start);
        for (unsigned char byte : line)
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte) << " in: " << line;
        EXPECT_LE(line.size(), 79u) << line;
        lines.push_back(platform::cp437_to_utf8(line));
        start = end == std::string::npos ? page.size() : end + 2;
    }
    return lines;
}

std::string padded(std::string_view utf8_line)
{
    std::size_t characters = 0;
    for (unsigned char byte : utf8_line)
        characters += (byte & 0xC0) != 0x80;
    return std::string(utf8_line) + std::string(80 - characters, ' ');
}

TEST(Bulletin, TheTextPageIsTheScoresInPlainCp437)
{
    ScratchDirectory directory;
    copy_fixture(directory);
    const BulletinRun run = run_bulletin(directory, "asc");
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_TRUE(run.page.has_value());
    EXPECT_EQ(text_lines(*run.page), FIXTURE_PAGE);
}

TEST(Bulletin, TheAnsiPageShowsTheSameScoresInTheDoorsColoursOnOneScreen)
{
    ScratchDirectory directory;
    copy_fixture(directory);
    const BulletinRun run = run_bulletin(directory, "ANS");
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_TRUE(run.page.has_value());

    CallerTerminal terminal;
    terminal.feed("\x1b[2J"); // a screen the BBS left behind must go
    terminal.feed("left over from the BBS");
    terminal.feed(*run.page);
    std::vector<std::string> rows;
    for (int row = 1; row <= CALLER_ROWS; ++row)
        rows.push_back(terminal.row_text(row));
    std::vector<std::string> expected;
    for (const std::string& line : FIXTURE_PAGE)
        expected.push_back(padded(line));
    expected.resize(CALLER_ROWS, std::string(80, ' '));
    EXPECT_EQ(rows, expected) << "within 24 rows, nothing a name holds taken as a sequence";

    EXPECT_EQ(terminal.colour_at(1, 21), colour_from_sgr("1;32;40")) << "the title";
    EXPECT_EQ(terminal.colour_at(3, 1), colour_from_sgr("1;37;40")) << "a label";
    EXPECT_EQ(terminal.colour_at(4, 22), colour_from_sgr("1;36;40")) << "the hostile name, not red";
    EXPECT_EQ(terminal.colour_at(9, 50), colour_from_sgr("1;33;40")) << "a bankroll";
    EXPECT_EQ(run.page->substr(run.page->size() - 4), "\x1b[0m") << "the colours are put back";
}

TEST(Bulletin, MissingOrDamagedFilesReadAsTheDoorReadsThem)
{
    std::vector<std::string> damaged_tournament = FIXTURE_PAGE;
    damaged_tournament.erase(damaged_tournament.begin() + 8, damaged_tournament.begin() + 13);
    damaged_tournament[7] = "TOURNAMENT           None running";
    std::vector<std::string> cut_scores = EMPTY_DIRECTORY_PAGE;
    cut_scores[2] = "LAST ROYAL FLUSH     <script>alert(1)</script> on NONE";
    std::vector<std::string> no_players = EMPTY_DIRECTORY_PAGE;
    no_players[7] = "TOURNAMENT           Started March 7, 1994, 5 day(s), 0 day(s) left";
    no_players.insert(no_players.begin() + 8, "  No players yet");
    std::vector<std::string> garbage_history = EMPTY_DIRECTORY_PAGE;
    // Every text cut to its field, every ESC a '?', the bankroll the four bytes 1B 1B 1B 1B.
    garbage_history[10] = "  Ended " + std::string(19, '?') + " " + std::string(34, '?') + "   $454761243";

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name and bytes, over the fixture's
        bool with_fixture;
        std::vector<std::string> page;
    };
    const Case cases[] = {
        { "no data files at all", {}, false, EMPTY_DIRECTORY_PAGE },
        { "a tournmnt.fil shorter than its record", { { "tournmnt.fil", std::string(10, 'x') } }, true,
            damaged_tournament },
        { "a score.fil cut inside the first date",
            { { "score.fil", "<script>alert(1)</script>" + std::string(15, '\0') } }, false, cut_scores },
        { "a tournament with a days elapsed past its length and no players",
            { { "tournmnt.fil", tournament_test::info_bytes("March 7, 1994", 5, 0, 9) } }, false,
            no_players },
        { "a history of control bytes and a partial record",
            { { "tournmnt.hst", std::string(79, '\x1b') + "abc" } }, false, garbage_history },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory directory;
        if (c.with_fixture)
            copy_fixture(directory);
        for (const auto& [name, bytes] : c.files)
            directory.write_file(name, bytes);
        const BulletinRun run = run_bulletin(directory, "asc");
        ASSERT_EQ(run.exit_code, 0);
        ASSERT_TRUE(run.page.has_value());
        EXPECT_EQ(text_lines(*run.page), c.page);
    }
}

TEST(Bulletin, ARefusedRunLeavesTheOldBulletinAsItWas)
{
    struct Case {
        const char* what;
        const char* format;
        const char* file;
        bool score_file_unreadable;
    };
    const Case cases[] = {
        { "score.fil there but not readable", "html", "page", true },
        { "an unknown format", "txt", "page", false },
        { "no file named", "asc", nullptr, false },
        { "a file in a folder that is not there", "asc", "missing/page", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory directory;
        copy_fixture(directory);
        directory.write_file("page", "yesterday's bulletin");
        if (c.score_file_unreadable) {
            // A folder in its place: it opens, but no read of it succeeds, even for root.
            directory.remove("score.fil");
            ASSERT_EQ(mkdir(directory.file_path("score.fil").c_str(), 0755), 0);
        }
        const BulletinRun run = run_bulletin(directory, c.format, c.file);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(directory.read_file("page").value_or("(gone)"), "yesterday's bulletin");
    }
}

TEST(Bulletin, TheBuiltDoorWritesThePageToStandardOutputForAnyCaseOfItsKeyword)
{
    ScratchDirectory directory;
    copy_fixture(directory);
    const BulletinRun to_file = run_bulletin(directory, "asc");
    ASSERT_TRUE(to_file.page.has_value());

    DoorRun run;
    run.arguments = { "Bulletin", "asc", "-" };
    run.working_directory = directory.path();
    run.line = LineKind::no_line;
    run.error_output = ErrorOutput::separate;
    DoorProcess door(run);
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(door.received(), *to_file.page);
    EXPECT_EQ(door.error_text(), "");
    EXPECT_FALSE(directory.exists("doorbusy.fil"));
    EXPECT_FALSE(directory.exists("error.fil"));
}

} // namespace
