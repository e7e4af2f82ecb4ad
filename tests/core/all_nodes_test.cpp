// Every node at once (--all-nodes): the built door on many nodes of one data directory, each
// node with its own drop file, playing and ending together; what score.fil, the tournament and
// the session log hold afterwards; the sessions that must be refused; a daily run and a save
// killed part way among them; a save that makes other nodes' results with its own, killed after
// each of its steps; and a start that takes the data files' lock only when something is pending.
#include "platform/unix_socket.h"
#include "records/update_score_file.h"
#include "support/scripted_caller.h"
#include "support/wait_limit.h"
#include "tournament/binary_caller.h"
#include "tournament/handed_results.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace tournament_test;
using test_support::DoorProcess;
using test_support::ExitStatus;
using test_support::WAIT_MS;

constexpr std::string_view BUSY_TEXT = "Please try again later!";
// The machine's play menu ("{I}nsert Coin/{P}lay Credit ..."), whose letters are coloured apart.
constexpr std::string_view PLAY_MENU = "}nsert Coin/{";

// A caller on a node: who, where, and how the BBS starts the door there.
struct Seat {
    int node = 1;
    std::string caller;
    bool all_nodes = true;
};

// A data directory shared by nodes that each have their own drop file (nodeN/DOOR.SYS) and
// configuration file (nodeN.cfg), as a BBS with several nodes sets the door up.
class NodesDoor : public BinaryDoor {
public:
    NodesDoor() { door_sys_ = directory.read_file("DOOR.SYS").value_or(""); }

    void write_seat(const Seat& seat) const
    {
        const std::string folder = "node" + std::to_string(seat.node);
        mkdir(directory.file_path(folder).c_str(), 0755);
        std::string text = door_sys_;
        replace_line(text, 4, std::to_string(seat.node));
        replace_line(text, 10, seat.caller);
        directory.write_file(folder + "/DOOR.SYS", text);
        directory.write_file(folder + ".cfg",
            "Vorlane Poker\n" + folder + "/DOOR.SYS\nVorlane Test BBS\nThe Sysop\nunused\n2\n");
    }

    // The seat's session with the session log, on the clock every seat of this directory
    // shares: its pauses pass in steps taken while the test waits for any of the doors, and a
    // session waiting for another's save has its wait bounded by the time that save takes.
    test_support::DoorRun seat_run(const Seat& seat, int day = 0) const
    {
        write_seat(seat);
        std::vector<std::string> arguments { "node" + std::to_string(seat.node) + ".cfg",
            "--log=vpoker.log" };
        if (seat.all_nodes)
            arguments.push_back("--all-nodes");
        test_support::DoorRun run = this->run(arguments, test_support::LineKind::socket_pair, day);
        run.shared_clock = &clock;
        return run;
    }
    mutable test_support::SharedClock clock;

    std::unique_ptr<DoorProcess> start(const Seat& seat, int day = 0) const
    {
        return std::make_unique<DoorProcess>(seat_run(seat, day));
    }

    // The log's session lines by node: the fields of each.
    std::map<int, std::map<std::string, std::string>> logged_sessions() const
    {
        std::map<int, std::map<std::string, std::string>> sessions;
        const std::string log = directory.read_file("vpoker.log").value_or("");
        const std::regex field(R"re(([a-z-]+)=("[^"]*"|\S+))re");
        std::size_t start = 0;
        for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
            const std::string line = log.substr(start, end - start);
            start = end + 1;
            if (line.find(" session ") == std::string::npos)
                continue;
            std::map<std::string, std::string> fields;
            for (std::sregex_iterator it(line.begin(), line.end(), field), last; it != last; ++it)
                fields[(*it)[1]] = (*it)[2];
            const int node = std::stoi(fields["node"]);
            EXPECT_EQ(sessions.count(node), 0u) << "node " << node << " logged twice:\n" << log;
            sessions[node] = fields;
        }
        return sessions;
    }

    // tournmnt.ply's players in name order, so that the order of the saves does not matter.
    std::string players_by_name() const
    {
        std::string text = players_text();
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start + 1));
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines)
            sorted += line;
        return sorted;
    }

private:
    static void replace_line(std::string& text, int number, const std::string& value)
    {
        std::size_t start = 0;
        for (int line = 1; line < number; ++line)
            start = text.find("\r\n", start) + 2;
        text.replace(start, text.find("\r\n", start) - start, value);
    }
    std::string door_sys_;
};

// From the machine's main menu: one coin, the deal, the draw with nothing held.
::testing::AssertionResult play_a_hand(DoorProcess& door)
{
    door.send("id");
    if (auto dealt = door.read_until("Hold Cards - {", WAIT_MS); !dealt)
        return dealt;
    door.send("d");
    return door.read_until(PLAY_MENU, WAIT_MS);
}

// At the machine's main menu with no tournament running: the caller quits and is let go.
::testing::AssertionResult quit_from_the_menu(DoorProcess& door)
{
    door.send("q");
    if (auto records = door.read_until(RECORDS_KEY_PROMPT, WAIT_MS); !records)
        return records;
    door.send(" ");
    return door.read_until(OUTRO_TEXT, WAIT_MS);
}

// The highest bankroll the records screen shows, as "NAME ($AMOUNT)".
long shown_highest_bankroll(const std::string& received)
{
    const std::string screen = screen_showing(received, RECORDS_KEY_PROMPT);
    const std::size_t amount = screen.rfind("($");
    return amount == std::string::npos ? -1 : std::stol(screen.substr(amount + 2));
}

long bankroll_of(const std::map<std::string, std::string>& fields)
{
    auto found = fields.find("bankroll");
    return found == fields.end() ? -1 : std::stol(found->second);
}

TEST(AllNodes, SixteenNodesPlayAtOnceAndEverySessionIsInTheRecordsOnce)
{
    constexpr int NODES = 16;
    NodesDoor door;
    door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
        BinaryDoor::as_bytes(std::vector { BinaryDoor::info(date_text(0), 5, 0, 0) }));
    std::vector<std::unique_ptr<DoorProcess>> sessions;
    for (int node = 1; node <= NODES; ++node)
        sessions.push_back(door.start({ node, "Caller " + std::to_string(node) }));
    for (auto& session : sessions) {
        BinaryDoor::enter(*session, Visit { "", 0, Visit::Join::yes });
        session->send("p");
        ASSERT_TRUE(session->read_until(PLAY_MENU, WAIT_MS));
    }
    // Node N plays 1 + N % 3 hands; the nodes that are done after a round quit together, so
    // that several saves meet, and the groups end one after the other.
    auto hands_of = [](int index) { return 1 + (index + 1) % 3; };
    std::map<int, int> group_of;
    for (int round = 1; round <= 3; ++round) {
        for (int index = 0; index < NODES; ++index) {
            if (hands_of(index) >= round) {
                ASSERT_TRUE(play_a_hand(*sessions[index])) << "node " << index + 1;
            }
        }
        std::vector<int> quitting;
        for (int index = 0; index < NODES; ++index) {
            if (hands_of(index) != round)
                continue;
            sessions[index]->send("mq");
            quitting.push_back(index);
            group_of[index + 1] = round;
        }
        for (int index : quitting) {
            DoorProcess& session = *sessions[index];
            ASSERT_TRUE(session.read_until(RECORDS_KEY_PROMPT, WAIT_MS)) << "node " << index + 1;
            session.send(" ");
            ASSERT_TRUE(session.read_until(HISTORY_QUESTION, WAIT_MS));
            session.send("n");
            ASSERT_TRUE(session.read_until(OUTRO_TEXT, WAIT_MS));
            EXPECT_EQ(session.wait_exit(WAIT_MS), ExitStatus::with_code(0)) << "node " << index + 1;
        }
    }

    const auto logged = door.logged_sessions();
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(NODES))
        << door.directory.read_file("vpoker.log").value_or("");
    std::vector<tournament::TOURNAMENT_PLAYER> players;
    long highest = -1;
    for (int node = 1; node <= NODES; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        const auto& fields = logged.at(node);
        EXPECT_EQ(fields.at("caller"), "\"Caller " + std::to_string(node) + "\"");
        EXPECT_EQ(fields.at("end"), "quit");
        EXPECT_EQ(fields.at("hands"), std::to_string(hands_of(node - 1)));
        EXPECT_EQ(fields.at("tournament"), "counted");
        players.push_back(BinaryDoor::player(
            "Caller " + std::to_string(node), static_cast<std::int32_t>(bankroll_of(fields)), 1));
        highest = std::max(highest, bankroll_of(fields));
        // The records screen showed the table as this caller's own save left it: the best of
        // every earlier group and this caller at least, of those and this caller's group at most.
        long at_least = bankroll_of(fields);
        long at_most = at_least;
        for (const auto& [other, other_fields] : logged) {
            if (group_of[other] < group_of[node])
                at_least = std::max(at_least, bankroll_of(other_fields));
            if (group_of[other] <= group_of[node])
                at_most = std::max(at_most, bankroll_of(other_fields));
        }
        const long shown = shown_highest_bankroll(sessions[node - 1]->received());
        EXPECT_GE(shown, at_least);
        EXPECT_LE(shown, at_most);
    }
    NodesDoor expected;
    expected.directory.write_file(tournament::PLAYERS_FILE, BinaryDoor::as_bytes(players));
    EXPECT_EQ(door.players_by_name(), expected.players_by_name())
        << "every player once, each with their bankroll";
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 5, 0, 0)));

    const auto scores = door.directory.read_file(records::SCORE_FILE).value_or("");
    ASSERT_EQ(scores.size(), records::SCORE_RECORDS_SIZE);
    std::array<std::uint8_t, records::SCORE_RECORDS_SIZE> bytes {};
    std::copy(scores.begin(), scores.end(), bytes.begin());
    const records::SCORE_RECORDS record = records::SCORE_RECORDS::decode(bytes);
    EXPECT_EQ(record.highest_bankroll_text, std::to_string(highest));
    const int holder = std::stoi(record.highest_bankroll_name.substr(std::string("Caller ").size()));
    EXPECT_EQ(bankroll_of(logged.at(holder)), highest) << record.highest_bankroll_name;

    EXPECT_FALSE(door.directory.exists("doorbusy.fil")) << "the last session out removes it";
    EXPECT_EQ(door.directory.read_file("vpoker.nodes"), std::make_optional(std::string()));
    EXPECT_FALSE(door.directory.exists(records::SESSION_END_JOURNAL));
}

TEST(AllNodes, ASessionForABusyNodeOrCallerOrOfTheOtherKindIsTurnedAway)
{
    struct RefusalCase {
        const char* what;
        Seat playing;
        Seat refused;
        bool others_play_beside; // another node and caller of the playing kind still gets in
    };
    const RefusalCase cases[] = {
        { "the same node", { 1, "Ann Player" }, { 1, "Bob Player" }, true },
        { "the same caller on another node", { 1, "Ann Player" }, { 2, "Ann Player" }, true },
        { "the same caller in other capitals", { 1, "Ann Player" }, { 2, " ANN PLAYER" }, true },
        { "one at a time while all nodes play", { 1, "Ann Player" }, { 2, "Bob Player", false }, true },
        { "all nodes while one plays at a time", { 1, "Ann Player", false }, { 2, "Bob Player" }, false },
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        NodesDoor door;
        auto playing = door.start(refusal.playing);
        ASSERT_TRUE(playing->read_until(MACHINE_MENU_END, WAIT_MS));

        auto refused = door.start(refusal.refused);
        ASSERT_TRUE(refused->read_until(BUSY_TEXT, WAIT_MS)) << test_support::printable(refused->received());
        EXPECT_EQ(refused->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_EQ(door.logged_sessions()[refusal.refused.node]["end"], "busy");

        if (refusal.others_play_beside) {
            auto beside = door.start({ 3, "Cy Player" });
            ASSERT_TRUE(test_support::quit_at_the_machine(*beside, WAIT_MS));
            ASSERT_TRUE(beside->read_until(OUTRO_TEXT, WAIT_MS));
            EXPECT_EQ(beside->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        }
        EXPECT_TRUE(door.directory.exists("doorbusy.fil")) << "the playing session's lock stays";

        ASSERT_TRUE(quit_from_the_menu(*playing));
        EXPECT_EQ(playing->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_FALSE(door.directory.exists("doorbusy.fil"));

        // Turned away, the caller comes back once the door is free and plays.
        auto again = door.start(refusal.refused);
        ASSERT_TRUE(test_support::quit_at_the_machine(*again, WAIT_MS));
        ASSERT_TRUE(again->read_until(OUTRO_TEXT, WAIT_MS));
        EXPECT_EQ(again->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_FALSE(door.directory.exists("doorbusy.fil"));
    }
}

TEST(AllNodes, AKilledSessionsLocksAreTakenOverByEitherKind)
{
    for (bool next_all_nodes : { true, false }) {
        SCOPED_TRACE(next_all_nodes ? "the next session plays on all nodes" : "the next plays one at a time");
        NodesDoor door;
        auto killed = door.start({ 1, "Ann Player" });
        ASSERT_TRUE(killed->read_until(MACHINE_MENU_END, WAIT_MS));
        killed->send_signal(SIGKILL);
        EXPECT_EQ(killed->wait_exit(WAIT_MS), ExitStatus::by_signal(SIGKILL));
        ASSERT_TRUE(door.directory.exists("doorbusy.fil")) << "a killed door leaves its file";

        // The same node and the same caller.
        auto next = door.start({ 1, "Ann Player", next_all_nodes });
        ASSERT_TRUE(test_support::quit_at_the_machine(*next, WAIT_MS))
            << test_support::printable(next->received());
        ASSERT_TRUE(next->read_until(OUTRO_TEXT, WAIT_MS));
        EXPECT_EQ(next->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_FALSE(door.directory.exists("doorbusy.fil"));
    }
}

TEST(AllNodes, ADailyRunWhileSessionsPlayIsNotUndoneByTheirSaves)
{
    NodesDoor door;
    door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
        BinaryDoor::as_bytes(std::vector { BinaryDoor::info(date_text(0), 5, 0, 0) }));
    door.directory.write_file(tournament::PLAYERS_FILE,
        BinaryDoor::as_bytes(std::vector { BinaryDoor::player("Ann Player", 100, 0) }));
    auto ann = door.start({ 1, "Ann Player" });
    auto bob = door.start({ 2, "Bob Player" });
    BinaryDoor::enter(*ann, Visit { "", 0, Visit::Join::not_asked });
    BinaryDoor::enter(*bob, Visit { "", 0, Visit::Join::yes });

    door.run_event(1);
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 5, 0, 1)));

    for (DoorProcess* session : { ann.get(), bob.get() }) {
        session->send("p");
        ASSERT_TRUE(session->read_until(PLAY_MENU, WAIT_MS));
        ASSERT_TRUE(play_a_hand(*session));
        session->send("mq");
    }
    for (DoorProcess* session : { ann.get(), bob.get() }) {
        ASSERT_TRUE(session->read_until(RECORDS_KEY_PROMPT, WAIT_MS));
        session->send(" ");
        ASSERT_TRUE(session->read_until(HISTORY_QUESTION, WAIT_MS));
        session->send("n");
        EXPECT_EQ(session->wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }
    const auto logged = door.logged_sessions();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(door.info_text(), records_text(BinaryDoor::info(date_text(0), 5, 0, 1)))
        << "the day stays counted";
    EXPECT_EQ(door.players_text(),
        records_text(
            BinaryDoor::player("Ann Player", static_cast<std::int32_t>(100 + bankroll_of(logged.at(1))), 1),
            BinaryDoor::player("Bob Player", static_cast<std::int32_t>(bankroll_of(logged.at(2))), 1)));
}

TEST(AllNodes, ASessionKilledInItsSaveWhileOthersSaveIsFinishedAndTheOthersStand)
{
    NodesDoor door;
    door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
        BinaryDoor::as_bytes(std::vector { BinaryDoor::info(date_text(0), 5, 0, 0) }));
    // The killed session's first writes on the disk are its handed result's: after the second
    // the result is in place under the node's name and none of it is made yet.
    const Seat killed_seat { 4, "Dee Killed" };
    test_support::DoorRun killed_run = door.seat_run(killed_seat);
    killed_run.environment.emplace_back("VPOKER_KILL_AFTER_STEP", "2");
    std::vector<std::unique_ptr<DoorProcess>> sessions;
    for (int node = 1; node <= 3; ++node)
        sessions.push_back(door.start({ node, "Caller " + std::to_string(node) }));
    sessions.push_back(std::make_unique<DoorProcess>(killed_run));
    for (auto& session : sessions) {
        BinaryDoor::enter(*session, Visit { "", 0, Visit::Join::yes });
        session->send("p");
        ASSERT_TRUE(session->read_until(PLAY_MENU, WAIT_MS));
    }
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE(play_a_hand(*sessions[index]));
    // The killed session saves first; the others make its result with theirs.
    sessions[3]->send("mq");
    EXPECT_EQ(sessions[3]->wait_exit(WAIT_MS), ExitStatus::by_signal(SIGKILL));
    EXPECT_TRUE(door.directory.exists(tournament::handed_result_file(4)))
        << "its save was handed in, not made";
    for (int index = 0; index < 3; ++index)
        sessions[index]->send("mq");
    for (int index = 0; index < 3; ++index) {
        ASSERT_TRUE(sessions[index]->read_until(RECORDS_KEY_PROMPT, WAIT_MS));
        sessions[index]->send(" ");
        ASSERT_TRUE(sessions[index]->read_until(HISTORY_QUESTION, WAIT_MS));
        sessions[index]->send("n");
        EXPECT_EQ(sessions[index]->wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }
    // The next run on the killed node finds whatever is still pending and finishes it first.
    auto next = door.start({ 4, "Eve Next" });
    BinaryDoor::enter(*next, Visit { "", 0, Visit::Join::no });
    next->send("q");
    ASSERT_TRUE(next->read_until(RECORDS_KEY_PROMPT, WAIT_MS));
    next->send(" ");
    ASSERT_TRUE(next->read_until(HISTORY_QUESTION, WAIT_MS));
    next->send("n");
    EXPECT_EQ(next->wait_exit(WAIT_MS), ExitStatus::with_code(0));

    const auto logged = door.logged_sessions();
    std::vector<tournament::TOURNAMENT_PLAYER> players { BinaryDoor::player("Dee Killed", 50, 1) };
    for (int node = 1; node <= 3; ++node)
        players.push_back(BinaryDoor::player(
            "Caller " + std::to_string(node), static_cast<std::int32_t>(bankroll_of(logged.at(node))), 1));
    NodesDoor expected;
    expected.directory.write_file(tournament::PLAYERS_FILE, BinaryDoor::as_bytes(players));
    EXPECT_EQ(door.players_by_name(), expected.players_by_name());
    EXPECT_FALSE(door.directory.exists(records::SESSION_END_JOURNAL));
}

TEST(AllNodes, EachNodePublishesItsOwnMonitorAndTheMonitorOfNodeThreeShowsNodeThree)
{
    NodesDoor door;
    std::vector<std::unique_ptr<DoorProcess>> sessions;
    for (const Seat& seat :
        { Seat { 2, "Caller Two" }, Seat { 3, "Caller Three" }, Seat { 5, "Caller Five" } }) {
        sessions.push_back(door.start(seat));
        ASSERT_TRUE(sessions.back()->read_until(MACHINE_MENU_END, WAIT_MS));
    }
    for (const char* socket : { "monitor.2.sock", "monitor.3.sock", "monitor.5.sock" })
        EXPECT_TRUE(door.directory.exists(socket)) << socket;
    EXPECT_FALSE(door.directory.exists("monitor.sock"));

    auto monitor_run = [&](std::vector<std::string> arguments) {
        test_support::DoorRun run;
        run.arguments = std::move(arguments);
        run.line = test_support::LineKind::pty;
        run.error_output = test_support::ErrorOutput::separate;
        return run;
    };
    // The sysop's terminal shows node 3's local screen: its status line names node 3's caller
    // and begins with the node's number.
    auto watch = [&](std::vector<std::string> arguments, const std::string& caller, const std::string& node) {
        DoorProcess monitor(monitor_run(std::move(arguments)));
        test_support::CallerTerminal screen;
        std::size_t fed = 0;
        ASSERT_TRUE(monitor.read_until(
            [&](std::string_view received) {
                screen.feed_utf8(received.substr(fed));
                fed = received.size();
                return screen.row_text(24).find(caller) != std::string::npos;
            },
            WAIT_MS))
            << screen.row_text(24);
        EXPECT_EQ(screen.row_text(24).substr(0, node.size() + 1), node + " ") << screen.row_text(24);
        monitor.send("\x1d");
        EXPECT_EQ(monitor.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    };
    watch({ "MONITOR", door.directory.path(), "3" }, "Caller Three", "3");

    // With several nodes playing the node must be named; with one it may be left out.
    DoorProcess unnamed(monitor_run({ "MONITOR", door.directory.path() }));
    EXPECT_EQ(unnamed.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_NE(unnamed.error_text().find("name the node"), std::string::npos) << unnamed.error_text();
    DoorProcess idle_node(monitor_run({ "MONITOR", door.directory.path(), "4" }));
    EXPECT_EQ(idle_node.wait_exit(WAIT_MS), ExitStatus::with_code(1));
    EXPECT_NE(idle_node.error_text().find("no session is playing in node 4"), std::string::npos)
        << idle_node.error_text();
    // A socket planted at an idle node's name by a process that holds no node's lock is refused
    // before anything of it is shown, though sessions hold doorbusy.fil beside it.
    {
        platform::UnixListener planted;
        ASSERT_TRUE(planted.listen_at(door.directory.file_path("monitor.4.sock"), false));
        DoorProcess refused(monitor_run({ "MONITOR", door.directory.path(), "4" }));
        EXPECT_EQ(refused.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_NE(refused.error_text().find("does not hold the node lock of node 4"), std::string::npos)
            << refused.error_text();
        EXPECT_EQ(refused.received(), "") << "nothing of the planted socket is shown";
    }

    for (std::size_t index : { 0u, 2u }) {
        ASSERT_TRUE(quit_from_the_menu(*sessions[index]));
        EXPECT_EQ(sessions[index]->wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }
    EXPECT_FALSE(door.directory.exists("monitor.2.sock"));
    watch({ "MONITOR", door.directory.path() }, "Caller Three", "3");
    ASSERT_TRUE(quit_from_the_menu(*sessions[1]));
    EXPECT_EQ(sessions[1]->wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_FALSE(door.directory.exists("monitor.3.sock"));
}

TEST(AllNodes, CheckSaysWhetherThisNodeAndThisCallerWouldPlay)
{
    NodesDoor door;
    std::unique_ptr<DoorProcess> playing = door.start({ 2, "Caller Two" });
    ASSERT_TRUE(playing->read_until(MACHINE_MENU_END, WAIT_MS));

    struct CheckCase {
        Seat seat;
        int exit_code;
        const char* says;
    };
    const CheckCase cases[] = {
        { { 3, "Caller Three" }, 0, "node lock: node 3 and its caller are free" },
        { { 2, "Caller Nine" }, 1, "node lock: node 2 is played by PID" },
        { { 4, "CALLER TWO" }, 1, "node lock: \"CALLER TWO\" plays on another node, PID" },
        { { 3, "Caller Three", false }, 1, "node lock: doorbusy.fil is held by PID" },
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.seat.caller + " on node " + std::to_string(c.seat.node));
        door.write_seat(c.seat);
        std::vector<std::string> arguments { "CHECK", "node" + std::to_string(c.seat.node) + ".cfg" };
        if (c.seat.all_nodes)
            arguments.push_back("--all-nodes");
        DoorProcess check(door.run(arguments, test_support::LineKind::socket_pair, 0));
        EXPECT_EQ(check.wait_exit(WAIT_MS), ExitStatus::with_code(c.exit_code));
        EXPECT_NE(check.received().find(c.says), std::string::npos) << check.received();
    }
    ASSERT_TRUE(quit_from_the_menu(*playing));
    EXPECT_EQ(playing->wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

} // namespace

namespace {

// A result handed in by a session on another node that is waiting for the lock (or was killed
// while it waited), as that session writes it.
void hand_in_for(const NodesDoor& door, int node, const std::string& caller, std::int32_t bankroll,
    bool had_record = false)
{
    // Joined in the tournament the tests plant: started on day 0, five days, no restart.
    const tournament::HANDED_RESULT result { caller, bankroll, {}, date_text(0), true, 1,
        { true, date_text(0), 5, 0, had_record } };
    const auto bytes = result.encode();
    ASSERT_TRUE(door.directory.write_file(
        tournament::handed_result_file(node), std::string(bytes.begin(), bytes.end())));
}

// The data files and anything a save leaves beside them (journals, handed results, outcomes).
std::map<std::string, std::string> saved_files(const test_support::ScratchDirectory& directory)
{
    std::map<std::string, std::string> files;
    for (const std::string name : { "score.fil", "tournmnt.fil", "tournmnt.ply", "tournmnt.hst" })
        if (auto bytes = directory.read_file(name))
            files[name] = *bytes;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("session.") || name.ends_with(".jnl"))
            files[name] = directory.read_file(name).value_or("(unreadable)");
    }
    return files;
}

// A session whose save makes two other nodes' handed results with its own, killed after each of
// its steps that reach the disk in turn, then the next day's run: every result is in the files
// once, the killed session's own once it was on the disk (its second step) and never before,
// and nothing of the save is left behind.
TEST(AllNodes, AGroupSaveKilledAfterAnyOfItsStepsCountsEveryResultOnce)
{
    const auto plant = [](const NodesDoor& door) {
        door.directory.write_file(tournament::TOURNAMENT_INFO_FILE,
            BinaryDoor::as_bytes(std::vector { BinaryDoor::info(date_text(0), 5, 0, 0) }));
        door.directory.write_file(tournament::PLAYERS_FILE,
            BinaryDoor::as_bytes(std::vector {
                BinaryDoor::player("Two Waiting", 100, 0), BinaryDoor::player("One Saving", 70, 0) }));
    };
    // The session plays no hand: its result is the bankroll it started with, 50.
    const auto with_others = [](const NodesDoor& door) {
        hand_in_for(door, 2, "Two Waiting", 300, true);
        hand_in_for(door, 3, "Three Waiting", 20);
    };
    const Seat seat { 1, "One Saving" };
    auto save_in = [&](NodesDoor& door, int kill_after_step) {
        test_support::DoorRun run = door.seat_run(seat);
        if (kill_after_step > 0)
            run.environment.emplace_back("VPOKER_KILL_AFTER_STEP", std::to_string(kill_after_step));
        auto session = std::make_unique<DoorProcess>(run);
        BinaryDoor::enter(*session, Visit { "", 0, Visit::Join::not_asked });
        // The others hand their results in while this session plays: nothing was pending at its
        // start, so none of its steps come before its own save.
        with_others(door);
        session->send("q");
        return session;
    };
    const auto finish = [](DoorProcess& session) {
        if (!session.read_until(RECORDS_KEY_PROMPT, WAIT_MS) || !session.send(" ")
            || !session.read_until(HISTORY_QUESTION, WAIT_MS) || !session.send("n"))
            return false;
        return session.wait_exit(WAIT_MS) == ExitStatus::with_code(0);
    };

    NodesDoor uninterrupted;
    plant(uninterrupted);
    auto whole = save_in(uninterrupted, 0);
    ASSERT_TRUE(finish(*whole)) << test_support::printable(whole->received());
    EXPECT_EQ(uninterrupted.players_by_name(),
        records_text(BinaryDoor::player("One Saving", 120, 1), BinaryDoor::player("Three Waiting", 20, 1),
            BinaryDoor::player("Two Waiting", 400, 1)))
        << "the session made all three results";
    uninterrupted.run_event(1);
    const auto with_the_session = saved_files(uninterrupted.directory);
    NodesDoor without;
    plant(without);
    with_others(without);
    without.run_event(1);
    const auto without_the_session = saved_files(without.directory);
    ASSERT_NE(with_the_session, without_the_session);

    int step = 1;
    for (; step <= 60; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        NodesDoor door;
        plant(door);
        auto session = save_in(door, step);
        if (finish(*session))
            break;
        ASSERT_EQ(session->wait_exit(WAIT_MS), ExitStatus::by_signal(SIGKILL));
        door.run_event(1);
        EXPECT_EQ(saved_files(door.directory), step >= 2 ? with_the_session : without_the_session);
    }
    EXPECT_GT(step, 8) << "the save has its own steps and the group's to be stopped after";
    EXPECT_LE(step, 60);
}

// A session's start asks for the data files' lock only when something is pending: with nothing
// pending it never opens vpoker.lck (and does not wait for another process that holds it); with
// another node's result handed in, it makes it before its opening screen.
TEST(AllNodes, TheStartTakesTheDataLockOnlyWhenSomethingIsPending)
{
    struct StartCase {
        const char* what;
        bool lock_held_elsewhere;
        bool result_pending;
    };
    const StartCase cases[] = {
        { "nothing pending, no lock file", false, false },
        { "nothing pending, the lock held by another process", true, false },
        { "another node's result pending", false, true },
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        NodesDoor door;
        int held_fd = -1;
        if (c.lock_held_elsewhere) {
            held_fd = open(door.directory.file_path(records::DATA_LOCK_FILE).c_str(), O_RDWR | O_CREAT, 0600);
            ASSERT_GE(held_fd, 0);
            struct flock request { };
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(held_fd, F_SETLK, &request), 0);
        }
        if (c.result_pending)
            hand_in_for(door, 2, "Two Killed", 300);
        auto session = door.start({ 1, "One Starting" });
        ASSERT_TRUE(session->read_until(MACHINE_MENU_END, WAIT_MS))
            << test_support::printable(session->received());
        EXPECT_EQ(door.directory.exists(records::DATA_LOCK_FILE), c.lock_held_elsewhere || c.result_pending);
        if (c.result_pending) {
            EXPECT_FALSE(door.directory.exists(tournament::handed_result_file(2)));
            EXPECT_NE(door.directory.read_file(records::SCORE_FILE).value_or("").find("Two Killed"),
                std::string::npos);
        }
        if (held_fd >= 0)
            close(held_fd);
        ASSERT_TRUE(quit_from_the_menu(*session));
        EXPECT_EQ(session->wait_exit(WAIT_MS), ExitStatus::with_code(0));
        EXPECT_EQ(door.logged_sessions()[1]["end"], "quit");
        EXPECT_FALSE(door.directory.exists(tournament::handed_result_file(1))) << "its own save was made";
    }
}

} // namespace
