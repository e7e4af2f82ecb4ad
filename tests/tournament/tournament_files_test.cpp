// The tournament files: the three record layouts byte for byte, the readers over damaged files,
// the leader and player lookups, and the writers that change single records.
#include "tournament/tournament_files.h"

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/record_write.h"
#include "tournament/tournament_fixture.h"

namespace {

using namespace tournament;
using namespace tournament_test;

// Padding has to be built by count, because a string made from a plain literal would stop at its
// first zero byte.
std::string zeros(std::size_t count)
{
    return std::string(count, '\0');
}

// ---- Record layouts ----

TEST(TournamentRecords, InfoHasItsGoldenBytes)
{
    // The date takes 13 characters, so 7 zeros fill its 20-byte field. The numbers follow as
    // 16-bit values, low byte first. The length 6 is passed because the literal holds zero bytes
    // that would otherwise end it after "\x05".
    std::string expected = "March 7, 1994" + zeros(7) + std::string("\x05\x00\x01\x00\x02\x00", 6);
    EXPECT_EQ(info_bytes("March 7, 1994", 5, 1, 2), expected);

    tournament::TOURNAMENT_INFO info;
    // An 18-character date leaves 2 zeros of padding. The values are picked to show sign and byte
    // order: -2 must become FE FF, and 0x1234 must become 34 12.
    info.start_date = "September 30, 1994";
    info.duration_days = -2;
    info.auto_restart = 0;
    info.days_elapsed = 0x1234;
    std::string negative = "September 30, 1994" + zeros(2) + std::string("\xFE\xFF\x00\x00\x34\x12", 6);
    EXPECT_EQ(as_text(info.encode()), negative);
    TOURNAMENT_INFO decoded = TOURNAMENT_INFO::decode(info.encode());
    EXPECT_EQ(decoded.start_date, "September 30, 1994");
    EXPECT_EQ(decoded.duration_days, -2);
    EXPECT_EQ(decoded.days_elapsed, 0x1234);
}

TEST(TournamentRecords, PlayerHasItsGoldenBytes)
{
    // The 7-character name and 28 zeros make up the 35-byte name field. The bankroll 1250 is
    // 0x04E2, so its four bytes are E2 04 00 00, and the 16-bit mark ends the 41-byte record.
    std::string expected = "Ann Lee" + zeros(28) + std::string("\xE2\x04\x00\x00\x01\x00", 6);
    EXPECT_EQ(player_bytes("Ann Lee", 1250, 1), expected);
    EXPECT_EQ(player_bytes("X", -1, 0).substr(35), std::string("\xFF\xFF\xFF\xFF\x00\x00", 6));
    // 99000000 is 0x05E69EC0, which needs all four bytes, so a bankroll cut to 16 bits would fail
    // here.
    EXPECT_EQ(player_bytes("X", 99000000, 0).substr(35, 4), std::string("\xC0\x9E\xE6\x05", 4));
}

TEST(TournamentRecords, WinnerHasItsGoldenBytes)
{
    // The fields are 20, 20, 35 and 4 bytes wide, 79 in all. The bankroll 10000 is 0x2710, stored
    // as 10 27 00 00.
    std::string expected = "January 2, 1994" + zeros(5) + "March 7, 1994" + zeros(7) + "Ann Lee" + zeros(28)
        + std::string("\x10\x27\x00\x00", 4);
    EXPECT_EQ(winner_bytes("January 2, 1994", "March 7, 1994", "Ann Lee", 10000), expected);
    // A round trip through encode and decode shows that the two agree on where each field starts.
    TOURNAMENT_WINNER decoded = TOURNAMENT_WINNER::decode(
        TOURNAMENT_WINNER { "January 2, 1994", "March 7, 1994", "Ann Lee", 10000 }.encode());
    EXPECT_EQ(decoded.start_date, "January 2, 1994");
    EXPECT_EQ(decoded.stop_date, "March 7, 1994");
    EXPECT_EQ(decoded.winner_name, "Ann Lee");
    EXPECT_EQ(decoded.bankroll, 10000);
}

TEST(TournamentRecords, TextFieldsKeepToTheirWidth)
{
    // Written: at most width - 1 characters and a terminator. Read: up to the first zero, the
    // bytes after it meaningless, or the whole field when a damaged file has no zero in it.
    std::string long_name(50, 'N');
    // Of the 50 letters, 34 are kept and byte 35 is the terminator, so a long name can't spill
    // into the bankroll.
    EXPECT_EQ(player_bytes(long_name.c_str(), 7).substr(0, 35), std::string(34, 'N') + zeros(1));

    std::array<std::uint8_t, TOURNAMENT_PLAYER_SIZE> bytes {};
    // With no zero anywhere in the record, only the field width can stop the decoder, after 35
    // letters.
    bytes.fill('Q');
    EXPECT_EQ(TOURNAMENT_PLAYER::decode(bytes).name, std::string(35, 'Q'));
    // A zero at index 3 ends the name there, although the rest of the field still holds letters.
    bytes[3] = 0;
    EXPECT_EQ(TOURNAMENT_PLAYER::decode(bytes).name, "QQQ");

    std::array<std::uint8_t, TOURNAMENT_WINNER_SIZE> winner {};
    // Three text fields stand side by side with no zero between them, so a decoder that ran past
    // one would give a size above 20 or 35.
    winner.fill(0xB0);
    TOURNAMENT_WINNER decoded = TOURNAMENT_WINNER::decode(winner);
    EXPECT_EQ(decoded.start_date.size(), 20u);
    EXPECT_EQ(decoded.stop_date.size(), 20u);
    EXPECT_EQ(decoded.winner_name.size(), 35u);
}

// ---- Readers over whole, partial and damaged files ----

class TournamentReaders : public TournamentDirectoryTest { };

// One state of a file and the number of whole records the readers must find in it. `present` tells
// a missing file from an empty one, and `bytes` is ignored when it is false.
struct ReaderCase {
    const char* what;
    bool present;
    std::string bytes;
    std::size_t records;
};

TEST_F(TournamentReaders, InfoIsAbsentUnlessOneWholeRecordIsThere)
{
    std::string whole = info_bytes("March 7, 1994", 7, 1, 3);
    // An info record is 26 bytes, so 25 bytes hold none, and the record with 4 more bytes still
    // holds one.
    const ReaderCase cases[] = {
        { "missing", false, "", 0 },
        { "empty", true, "", 0 },
        { "one byte short", true, whole.substr(0, 25), 0 },
        { "exact", true, whole, 1 },
        { "with bytes after the record", true, whole + "junk", 1 },
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the file, so nothing written by an earlier case can be read by
        // a later one.
        directory.remove(TOURNAMENT_INFO_FILE);
        if (c.present)
            write(TOURNAMENT_INFO_FILE, c.bytes);
        std::optional<TOURNAMENT_INFO> info = read_tournament_info();
        ASSERT_EQ(info.has_value(), c.records == 1);
        EXPECT_EQ(COUNT_RECORDS(TOURNAMENT_INFO_FILE, TOURNAMENT_INFO_SIZE), c.records);
        if (info) {
            EXPECT_EQ(info->start_date, "March 7, 1994");
            EXPECT_EQ(info->duration_days, 7);
            EXPECT_EQ(info->auto_restart, 1);
            EXPECT_EQ(info->days_elapsed, 3);
        }
    }
}

TEST_F(TournamentReaders, GarbageInfoDecodesWithoutRunningPastTheDateField)
{
    // The date field has no zero, so the name stops at its 20 bytes, and the next two bytes, FF
    // FF, read as a signed 16-bit -1.
    write(TOURNAMENT_INFO_FILE, std::string(26, '\xFF'));
    std::optional<TOURNAMENT_INFO> info = read_tournament_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->start_date, std::string(20, '\xFF'));
    EXPECT_EQ(info->duration_days, -1);
}

TEST_F(TournamentReaders, SomethingThatIsNotAFileCountsNothing)
{
    // A directory can stand under a file's name and may report a size of its own, so the readers
    // must not take that size for records. SetUp has already entered the scratch directory, where
    // these are made.
    ASSERT_EQ(mkdir(TOURNAMENT_INFO_FILE, 0755), 0);
    ASSERT_EQ(mkdir(PLAYERS_FILE, 0755), 0);
    EXPECT_FALSE(read_tournament_info());
    EXPECT_EQ(COUNT_RECORDS(PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE), 0u);
    EXPECT_FALSE(FIND_LEADER());
    EXPECT_FALSE(FIND_PLAYER("Ann"));
}

TEST_F(TournamentReaders, PlayersAndHistoryCountWholeRecordsOnly)
{
    std::string two_players = player_bytes("Ann", 300) + player_bytes("Bob", 200);
    // The last case cuts Cy's record after 39 bytes, which is the whole name and bankroll without
    // the mark. A reader that accepted it would find Cy and make him leader with 900.
    const ReaderCase player_cases[] = {
        { "missing", false, "", 0 },
        { "empty", true, "", 0 },
        { "one byte short of a record", true, player_bytes("Ann", 300).substr(0, 40), 0 },
        { "exact", true, two_players, 2 },
        { "a partial record at the end", true, two_players + player_bytes("Cy", 900).substr(0, 39), 2 },
    };
    for (const ReaderCase& c : player_cases) {
        SCOPED_TRACE(std::string("players: ") + c.what);
        directory.remove(PLAYERS_FILE);
        if (c.present)
            write(PLAYERS_FILE, c.bytes);
        EXPECT_EQ(COUNT_RECORDS(PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE), c.records);
        std::optional<TOURNAMENT_PLAYER> leader = FIND_LEADER();
        std::optional<FoundPlayer> bob = FIND_PLAYER("Bob");
        std::optional<FoundPlayer> cy = FIND_PLAYER("Cy");
        EXPECT_FALSE(cy) << "a partial record is never read";
        // Indexes count from 0, so the record count is the first index past the end. In the
        // partial case it is the index where the cut record begins.
        EXPECT_FALSE(read_player(c.records));
        if (c.records == 0) {
            EXPECT_FALSE(leader);
            EXPECT_FALSE(bob);
        } else {
            ASSERT_TRUE(leader);
            EXPECT_EQ(leader->name, "Ann");
            ASSERT_TRUE(bob);
            EXPECT_EQ(bob->index, 1u);
            EXPECT_EQ(bob->player.bankroll, 200);
        }
    }

    // Two winners take 158 bytes: the first 78 are one short of a record, and 50 more at the end
    // do not make a third.
    std::string two_winners = history_bytes(2);
    const ReaderCase history_cases[] = {
        { "missing", false, "", 0 },
        { "empty", true, "", 0 },
        { "one byte short of a record", true, two_winners.substr(0, 78), 0 },
        { "exact", true, two_winners, 2 },
        { "a partial record at the end", true, two_winners + two_winners.substr(0, 50), 2 },
    };
    for (const ReaderCase& c : history_cases) {
        SCOPED_TRACE(std::string("history: ") + c.what);
        directory.remove(HISTORY_FILE);
        if (c.present)
            write(HISTORY_FILE, c.bytes);
        EXPECT_EQ(COUNT_RECORDS(HISTORY_FILE, TOURNAMENT_WINNER_SIZE), c.records);
        std::vector<TOURNAMENT_WINNER> winners = read_history();
        // The test stops here on a wrong size, because the lines below index the vector.
        ASSERT_EQ(winners.size(), c.records);
        if (c.records == 2) {
            // The winners must come back in file order, the first record written being the first
            // returned.
            EXPECT_EQ(winners[0].winner_name, "Winner 1");
            EXPECT_EQ(winners[1].winner_name, "Winner 2");
            EXPECT_EQ(winners[1].bankroll, 200);
        }
    }
}

// ---- The leader and the player lookup ----

class TournamentLookups : public TournamentDirectoryTest { };

// Players in the order their records are written, with the name expected to lead. Only the name is
// compared, so names within a case must differ.
struct LeaderCase {
    const char* what;
    std::vector<std::pair<const char*, std::int32_t>> players;
    const char* leader;
};

TEST_F(TournamentLookups, LeaderHasTheHighestBankrollAndTheLaterRecordWinsATie)
{
    // In the first tie, Bob's 300 beats Ann's 100, Cy's equal 300 then replaces Bob, and Di's 200
    // changes nothing. An equal bankroll must therefore take the lead, not only a higher one.
    const LeaderCase cases[] = {
        { "one player", { { "Ann", 50 } }, "Ann" },
        { "highest first", { { "Ann", 900 }, { "Bob", 100 }, { "Cy", 899 } }, "Ann" },
        { "tie: the later record", { { "Ann", 100 }, { "Bob", 300 }, { "Cy", 300 }, { "Di", 200 } }, "Cy" },
        { "tie at the end", { { "Ann", 300 }, { "Bob", 300 } }, "Bob" },
        { "all at 0: the last", { { "Ann", 0 }, { "Bob", 0 }, { "Cy", 0 } }, "Cy" },
        // Bankrolls are never negative; a damaged file that has only such records leaves the
        // first record as the leader, as the search starts from record 0 and a best of 0.
        { "only negative: the first", { { "Ann", -5 }, { "Bob", -1 } }, "Ann" },
        { "negative after a zero", { { "Ann", 0 }, { "Bob", -1 } }, "Ann" },
    };
    for (const LeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        for (const auto& [name, bankroll] : c.players)
            bytes += player_bytes(name, bankroll, 1);
        write(PLAYERS_FILE, bytes);
        std::optional<TOURNAMENT_PLAYER> leader = FIND_LEADER();
        ASSERT_TRUE(leader);
        EXPECT_EQ(leader->name, c.leader);
    }
}

TEST_F(TournamentLookups, PlayerNamesMatchExactlyAndTheFirstMatchIsTaken)
{
    // The near misses come first: index 0 differs in case and index 1 has a trailing space. The
    // two exact records at 2 and 3 differ in bankroll, so 30 shows that the first was taken.
    write(PLAYERS_FILE,
        player_bytes("bob smith", 10) + player_bytes("Bob Smith ", 20) + player_bytes("Bob Smith", 30)
            + player_bytes("Bob Smith", 40) + player_bytes("Bob", 50));
    std::optional<FoundPlayer> found = FIND_PLAYER("Bob Smith");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 2u);
    EXPECT_EQ(found->player.bankroll, 30);
    ASSERT_TRUE(FIND_PLAYER("bob smith"));
    EXPECT_EQ(FIND_PLAYER("bob smith")->index, 0u);
    EXPECT_EQ(FIND_PLAYER("Bob")->index, 4u);
    EXPECT_FALSE(FIND_PLAYER("BOB SMITH"));
    // A name that is only the beginning of a stored one must not match, so the comparison has to
    // cover the whole field.
    EXPECT_FALSE(FIND_PLAYER("Bob Smit"));
    EXPECT_FALSE(FIND_PLAYER(""));
}

// ---- Writers ----

class TournamentWriters : public TournamentDirectoryTest { };

TEST_F(TournamentWriters, RewriteChangesOnlyItsRecordAndNeedsTheFile)
{
    EXPECT_FALSE(rewrite_player(0, TOURNAMENT_PLAYER { "Ann", 1, 1 }));
    EXPECT_FALSE(exists(PLAYERS_FILE)) << "a rewrite in place never creates the file";

    std::string tail = "tail";
    // The four extra bytes are no whole record. Comparing the entire file afterwards shows that
    // only bytes 41 to 81, the record at index 1, were written.
    write(PLAYERS_FILE, player_bytes("Ann", 100, 0) + player_bytes("Bob", 200, 0) + tail);
    ASSERT_TRUE(rewrite_player(1, TOURNAMENT_PLAYER { "Bob", 275, 1 }));
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 100, 0) + player_bytes("Bob", 275, 1) + tail);
}

TEST_F(TournamentWriters, AppendsCreateTheFileAndAddAtTheEnd)
{
    // No file exists yet, so the first append has to create it and the second has to keep what the
    // first wrote.
    ASSERT_TRUE(append_player(TOURNAMENT_PLAYER { "Ann", 50, 1 }));
    ASSERT_TRUE(append_player(TOURNAMENT_PLAYER { "Bob", 75, 1 }));
    EXPECT_EQ(file(PLAYERS_FILE), player_bytes("Ann", 50, 1) + player_bytes("Bob", 75, 1));

    // These values match the first winner that history_bytes builds. No file name is passed, so
    // the record must go to the history file by default.
    ASSERT_TRUE(append_winner(TOURNAMENT_WINNER { "January 1, 1994", "January 9, 1994", "Winner 1", 100 }));
    EXPECT_EQ(file(HISTORY_FILE), history_bytes(1));
}

// A full disk part way through an append: the file stays as it was, and once there is room the
// next record goes where the readers count it, at the end of the last whole record, even over a
// partial record that an older version's failed append left.
TEST_F(TournamentWriters, AFullDiskLeavesNoPartialRecordAndAppendsStartAtTheLastWholeRecord)
{
    // One append operation with the bytes it should write. The number becomes the bankroll, so the
    // records of separate appends can be told apart.
    struct Case {
        const char* file;
        std::size_t record_size;
        std::function<bool(const char* file, int number)> append;
        std::function<std::string(int number)> record;
    };
    const Case cases[] = {
        { PLAYERS_FILE, TOURNAMENT_PLAYER_SIZE,
            [](const char*, int number) {
                // append_player takes no file name, so the one handed to this function is ignored.
                return append_player({ "Newbie", number, 1 });
            },
            [](int number) { return player_bytes("Newbie", number, 1); } },
        { HISTORY_FILE, TOURNAMENT_WINNER_SIZE,
            [](const char* file, int number) {
                return append_winner({ "March 1, 1994", "March 7, 1994", "Newbie", number }, file);
            },
            [](int number) { return winner_bytes("March 1, 1994", "March 7, 1994", "Newbie", number); } },
        { TEMPORARY_HISTORY_FILE, TOURNAMENT_WINNER_SIZE,
            [](const char* file, int number) {
                return append_winner({ "March 1, 1994", "March 7, 1994", "Newbie", number }, file);
            },
            [](int number) { return winner_bytes("March 1, 1994", "March 7, 1994", "Newbie", number); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // 99 players' worth of whole records (4,059 bytes of tournmnt.ply).
        const std::string whole(99 * c.record_size, 'r');
        // The filler is no real player or winner. Where a new record goes must follow from the
        // file's length, not from its contents.
        write(c.file, whole);
        // The write gets through all but the last 4 bytes of the record, 37 of 41 for a player,
        // before it fails.
        platform::record_write_fault().bytes_left = c.record_size - 4;
        EXPECT_FALSE(c.append(c.file, 1));
        // The fault is shared state, so it is lifted before the next append, which must succeed.
        platform::reset_record_write_fault();
        EXPECT_EQ(file(c.file), whole) << "cut back to its old length";
        ASSERT_TRUE(c.append(c.file, 2));
        EXPECT_EQ(file(c.file), whole + c.record(2));

        // A partial record at the end, as a failed append of an earlier version left it.
        write(c.file, whole + std::string(c.record_size - 4, 'p'));
        // For players the 37 stray bytes begin at 4,059, and the new 41-byte record must start
        // there too and cover them all.
        ASSERT_TRUE(c.append(c.file, 3));
        // The bytes are compared because the count alone can't show a misplaced record: 4,059 + 37
        // + 41 is 4,137 bytes, which also counts as 100 whole players.
        EXPECT_EQ(file(c.file), whole + c.record(3));
        EXPECT_EQ(COUNT_RECORDS(c.file, c.record_size), 100u);
    }
}

TEST_F(TournamentWriters, InfoIsReplacedWhole)
{
    // The old file is longer than one record, so a write that did not shorten it would leave the
    // extra bytes behind.
    write(TOURNAMENT_INFO_FILE, info_bytes("January 2, 1994", 5, 1, 4) + "old bytes after the record");
    ASSERT_TRUE(write_tournament_info(TOURNAMENT_INFO { "March 7, 1994", 9, 0, 0 }));
    EXPECT_EQ(file(TOURNAMENT_INFO_FILE), info_bytes("March 7, 1994", 9, 0, 0));
}

TEST_F(TournamentWriters, ClearingTheMarksTouchesNothingElse)
{
    // With no players file the call must report failure and must not create one.
    EXPECT_FALSE(clear_played_today_marks());
    EXPECT_FALSE(exists(PLAYERS_FILE));

    // A name that fills its whole field, garbage after another's terminator, and a partial
    // record at the end all stay byte for byte.
    std::string full_name = std::string(35, 'Z') + std::string("\x07\x00\x00\x00\x01\x00", 6);
    std::string untidy = player_bytes("Ann", 100, 1);
    // Index 10 lies in the padding after "Ann". Decoding and encoding the record again would zero
    // this byte, and would also cut the 35-letter name to 34, so only the mark itself may be
    // written.
    untidy[10] = 'g';
    // These 40 bytes reach the low byte of Cy's mark, which is 1 and must stay so, because the
    // record is not whole.
    std::string tail = player_bytes("Cy", 9, 1).substr(0, 40);
    write(PLAYERS_FILE, full_name + untidy + tail);

    ASSERT_TRUE(clear_played_today_marks());
    std::string expected = full_name + untidy + tail;
    // The mark starts at 35 + 4 = 39 and is stored as 01 00, so clearing it changes just this
    // byte.
    expected[39] = 0;
    // The second record starts at byte 41, and its mark is at the same offset within it.
    expected[41 + 39] = 0;
    EXPECT_EQ(file(PLAYERS_FILE), expected);
}

} // namespace
