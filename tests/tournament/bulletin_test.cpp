// The scores bulletin from the data files of a door directory: each page compared whole (the
// ANSI one as the caller's terminal shows it), hostile names in the files, files that are
// missing or damaged, and the refusals that leave an old bulletin as it was.
#include "core/bulletin_program.h"
#include "platform/cp437.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/stopped_time.h"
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

const std::string RULE(79, '=');
const std::string MADE = "Made March 7, 1994 at 12:00";

// The door's clock stopped at noon on March 7, 1994, for the moment each page says it was made.
class StoppedAtNoon {
public:
    StoppedAtNoon() { EXPECT_EQ(platform::clock().configure("1", "1994-03-07T12:00:00"), ""); }
    ~StoppedAtNoon() { platform::clock().configure(nullptr, nullptr); }

private:
    StoppedTime time_;
};

// The fixture's page, line by line as UTF-8: control bytes of the names shown as '?', the
// standing highest first (of equal bankrolls the later player first), every player, the newest
// winners in the lines left and how many more there are.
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
    "  6. Frank                                      $100",
    "  7. Eve                                       $-200",
    "",
    "LAST WINNERS",
    "  Ended February 28, 1994   Winner Six                                $1000",
    "  Ended February 28, 1994   Winner Five                               $2750",
    "  Ended January 31, 1994    Winner äour                                $900",
    "  and 3 earlier winners",
    "",
    MADE,
};

// The same scores on the ANSI page: the machine's cabinet, rows 1 to 23, with room for every
// winner of the fixture.
const std::vector<std::string> FIXTURE_CABINET = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                   V O R L A N E   P O K E R   S C O R E S                    ║",
    "║ LAST ROYAL FLUSH    <script>alert(1)</script> on March 7, 1994               ║",
    "║ LAST STRAIGHT FLUSH ?[2J?[1;31mEvil? on April 1, 1994                        ║",
    "║ LAST FOUR-OF-A-KIND NONE                                                     ║",
    "║ HIGHEST BANKROLL    Renée & \"Co\" <b> ($12500)                                ║",
    "║ TOURNAMENT  Started March 1, 1994, 30 day(s), 24 day(s) left                 ║",
    "║   1. Carol                                     $2500                         ║",
    "║   2. Dave                                      $1500                         ║",
    "║   3. Alice                                     $1500                         ║",
    "║   4. Bob??Injected                              $900                         ║",
    "║   5. Grace                                      $700                         ║",
    "║   6. Frank                                      $100                         ║",
    "║   7. Eve                                       $-200                         ║",
    "║ LAST WINNERS                                                                 ║",
    "║   Ended February 28, 1994   Winner Six                                $1000  ║",
    "║   Ended February 28, 1994   Winner Five                               $2750  ║",
    "║   Ended January 31, 1994    Winner äour                                $900  ║",
    "║   Ended December 31, 1993   Winner Three                               $-50  ║",
    "║   Ended November 30, 1993   </td><td>x                                $4200  ║",
    "║   Ended October 31, 1993    Winner One                                $3100  ║",
    "║                                                                              ║",
    "╚══ Made March 7, 1994 at 12:00 ═══════════════════════════════════════════════╝",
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
    "",
    MADE,
};

// Runs the bulletin in the directory; the page, or nothing when no file was written.
struct BulletinRun {
    int exit_code = -1;
    std::optional<std::string> page;
};

BulletinRun run_bulletin(const ScratchDirectory& directory, const char* format, const char* file = "page")
{
    StoppedAtNoon clock;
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
    std::vector<std::string> expected = FIXTURE_CABINET;
    expected.resize(CALLER_ROWS, std::string(80, ' '));
    EXPECT_EQ(rows, expected) << "within 23 rows, nothing a name holds taken as a sequence";
    EXPECT_EQ(terminal.cursor(), (std::pair { 24, 1 })) << "the 24th row is the BBS's";
    // The rows run to the margin with no line end between them: no blank row may come between
    // them on a terminal that moves down as soon as the 80th column is written either.
    EXPECT_EQ(run.page->find("\r"), std::string::npos);
    EXPECT_EQ(run.page->find("\n"), std::string::npos);

    EXPECT_EQ(terminal.colour_at(1, 1), colour_from_sgr("1;32;42")) << "the cabinet's frame";
    EXPECT_EQ(terminal.colour_at(2, 21), colour_from_sgr("1;37;42")) << "the title, as the machine's sign";
    EXPECT_EQ(terminal.colour_at(3, 3), colour_from_sgr("1;37;40")) << "a label";
    EXPECT_EQ(terminal.colour_at(4, 23), colour_from_sgr("1;36;40")) << "the hostile name, not red";
    EXPECT_EQ(terminal.colour_at(7, 3), colour_from_sgr("0;30;42")) << "a label bar, as the machine's panels";
    EXPECT_EQ(terminal.colour_at(8, 5), colour_from_sgr("0;36;40")) << "a place, in the card tray's cyan";
    EXPECT_EQ(terminal.colour_at(8, 52), colour_from_sgr("1;33;40")) << "a bankroll";
    EXPECT_EQ(terminal.colour_at(23, 10), colour_from_sgr("1;37;42")) << "when the page was made";
}

// A name may hold a BBS's display codes: the BBS that shows the page must show them as text.
// Pipe codes get the CP437 vertical line in place of the '|', an @-code a middle dot after its
// '@'; the web page, which no BBS reads for codes, shows them as they are. A tournament with
// more players than the rows hold ends its list with the count of the rest.
TEST(Bulletin, DisplayCodesInNamesAreTextAndAListThatDoesNotFitSaysWhatIsLeftOut)
{
    ScratchDirectory directory;
    directory.write_file("tournmnt.fil", tournament_test::info_bytes("March 1, 1994", 30, 0, 6));
    std::string players = tournament_test::player_bytes("|12Red|CLer", 5000)
        + tournament_test::player_bytes("@CLS@Joe @X1F mail@home", 4000);
    for (int i = 1; i <= 18; ++i)
        players += tournament_test::player_bytes(("Player " + std::to_string(i)).c_str(), 100 - i);
    directory.write_file("tournmnt.ply", players);
    directory.write_file("tournmnt.hst", tournament_test::history_bytes(10));

    const BulletinRun text = run_bulletin(directory, "asc");
    ASSERT_TRUE(text.page.has_value());
    const std::vector<std::string> lines = text_lines(*text.page);
    ASSERT_EQ(lines.size(), 23U) << "the 24th line is the BBS's";
    EXPECT_EQ(lines[8], "  1. │12Red│CLer                               $5000");
    EXPECT_EQ(lines[9], "  2. @·CLS@·Joe @·X1F mail@·home               $4000");
    // Eleven lines for both lists: the newest three winners stay in view.
    EXPECT_EQ(lines[14], "  7. Player 5                                    $95");
    EXPECT_EQ(lines[15], "     and 13 more players");
    EXPECT_EQ(lines[18], "  Ended January 9, 1994     Winner 10                                 $1000");
    EXPECT_EQ(lines[19], "  Ended January 9, 1994     Winner 9                                   $900");
    EXPECT_EQ(lines[20], "  and 8 earlier winners");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('|'), std::string::npos) << line;
        EXPECT_EQ(line.find("@C"), std::string::npos) << line;
        EXPECT_EQ(line.find("@X"), std::string::npos) << line;
    }

    const BulletinRun ansi = run_bulletin(directory, "ans");
    ASSERT_TRUE(ansi.page.has_value());
    CallerTerminal terminal;
    terminal.feed(*ansi.page);
    EXPECT_EQ(terminal.row_text(8),
        "║   1. │12Red│CLer                               $5000                         ║");
    EXPECT_EQ(terminal.row_text(18),
        "║      and 10 more players                                                     ║");
    EXPECT_EQ(terminal.row_text(22),
        "║   and 8 earlier winners                                                      ║");
    EXPECT_EQ(terminal.row_text(23).substr(0, 9), "╚══");

    const BulletinRun web = run_bulletin(directory, "html");
    ASSERT_TRUE(web.page.has_value());
    EXPECT_NE(web.page->find("<td>|12Red|CLer</td>"), std::string::npos);
    EXPECT_NE(web.page->find("<td>@CLS@Joe @X1F mail@home</td>"), std::string::npos);
    EXPECT_NE(web.page->find("<td>Player 18</td>"), std::string::npos) << "the web page lists every player";
}

TEST(Bulletin, MissingOrDamagedFilesReadAsTheDoorReadsThem)
{
    std::vector<std::string> damaged_tournament = FIXTURE_PAGE;
    damaged_tournament.erase(damaged_tournament.begin() + 8, damaged_tournament.begin() + 15);
    damaged_tournament[7] = "TOURNAMENT           None running";
    // With no standing the winners have the lines: all six of them.
    damaged_tournament.erase(damaged_tournament.begin() + 13);
    damaged_tournament.insert(damaged_tournament.begin() + 13,
        { "  Ended December 31, 1993   Winner Three                               $-50",
            "  Ended November 30, 1993   </td><td>x                                $4200",
            "  Ended October 31, 1993    Winner One                                $3100" });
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
    run.environment = { { "VPOKER_CLOCK_START", "1994-03-07T12:00:00" } };
    run.working_directory = directory.path();
    run.line = LineKind::no_line;
    run.error_output = ErrorOutput::separate;
    DoorProcess door(run);
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(door.received(), *to_file.page) << "the same page, made at the same moment";
    EXPECT_EQ(door.error_text(), "");
    EXPECT_FALSE(directory.exists("doorbusy.fil"));
    EXPECT_FALSE(directory.exists("error.fil"));
}

} // namespace
