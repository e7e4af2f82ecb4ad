// The ways today's BBSes hand the caller to the built door: a socket named in DOOR32.SYS (or a
// handle that names nothing, which leaves the caller on standard input and output), a
// connection the door makes back to the BBS's listener, a raw telnet connection, and a caller
// whose terminal works in UTF-8.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/scratch_directory.h"
#include "support/scripted_caller.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace test_support;

// How far the door's clock moves each time the test waits for it and nothing has come.
constexpr std::int64_t STEP_MS = 250;

struct Door32Directory {
    explicit Door32Directory(const std::string& door32_sys)
    {
        directory.write_file(
            "door.cfg", "Vorlane Poker\nDOOR32.SYS\nVorlane Test BBS\nThe Sysop\nunused\n0\n");
        directory.write_file("DOOR32.SYS", door32_sys);
    }
    DoorRun run(std::vector<std::string> options = {}) const
    {
        DoorRun run;
        run.arguments = { "door.cfg" };
        run.arguments.insert(run.arguments.end(), options.begin(), options.end());
        run.environment = { { "VPOKER_CLOCK_START", "2026-12-22T21:45:00" } };
        // The door's clock moves only while the test waits for it, a quarter of a second a step.
        run.stepped_clock = true;
        run.step_while_waiting_ms = STEP_MS;
        run.working_directory = directory.path();
        run.line = LineKind::socket_pair;
        run.error_output = ErrorOutput::separate;
        return run;
    }
    // As a BBS that keeps the caller's socket on descriptor 5 and gives the door's standard
    // input and output to nobody: only a door that takes descriptor 5 reaches the caller.
    DoorRun run_on_descriptor_5() const
    {
        DoorRun wrapped = run();
        wrapped.program = "/bin/sh";
        wrapped.arguments = { "-c", "exec \"$0\" door.cfg 5<&0 0</dev/null 1>/dev/null", vpoker_binary() };
        return wrapped;
    }
    ScratchDirectory directory;
};

std::string door32_sys(const std::string& comm_type, const std::string& handle)
{
    return comm_type + "\n" + handle + "\n38400\nTest BBS 1.0\n2\nTest Caller\ntester\n60\n45\n1\n1\n";
}

TEST(Door32Handover, TheSocketTheFileNamesIsTheLineAndAnythingElseFallsBackToStandardStreams)
{
    struct Case {
        const char* what;
        std::string file;
        bool session; // false: the caller on descriptor 5 is never reached
    };
    const Case cases[] = {
        { "telnet, socket 5", door32_sys("2", "5"), true },
        { "comm type 0 with a live socket (a remote caller all the same)", door32_sys("0", "5"), true },
        { "a closed descriptor", door32_sys("2", "7"), false },
        { "handle -1", door32_sys("2", "-1"), false },
        { "descriptor 0, here /dev/null, not a socket", door32_sys("2", "0"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Door32Directory door_directory(c.file);
        DoorProcess door(door_directory.run_on_descriptor_5());
        ASSERT_TRUE(door.started()) << door.start_error();
        if (c.session) {
            EXPECT_TRUE(quit_at_the_machine(door));
            EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
        } else {
            // On standard input and output (/dev/null) there is no caller: the door ends.
            EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
            EXPECT_EQ(printable(door.received()), "");
        }
    }
}

TEST(Door32Handover, TheSocketsFlagsAreAsTheBbsLeftThemWhenTheDoorEnds)
{
    // The BBS's shell reads the flags of the connection (its own descriptor 0, the door's 5)
    // before and after the door: the door sets O_NONBLOCK while it runs and must take it off.
    Door32Directory door_directory(door32_sys("2", "5"));
    DoorRun run = door_directory.run_on_descriptor_5();
    run.arguments[1] = "grep flags /proc/$$/fdinfo/0 >&2; \"$0\" door.cfg 5<&0 0</dev/null 1>/dev/null; "
                       "grep flags /proc/$$/fdinfo/0 >&2";
    DoorProcess door(run);
    EXPECT_TRUE(quit_at_the_machine(door));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    const std::string& flags = door.error_text();
    std::size_t newline = flags.find('\n');
    ASSERT_NE(newline, std::string::npos) << flags;
    EXPECT_EQ(flags.substr(0, newline + 1), flags.substr(newline + 1)) << flags;
}

TEST(Door32Handover, DescriptorZeroNamesTheStandardStreamsAndExplicitStdioWins)
{
    // The door's standard input and output are the socket here, so handle 0 and --stdio both
    // reach the caller; --stdio with a file naming a closed handle still plays.
    struct Case {
        std::string file;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        { door32_sys("2", "0"), {} },
        { door32_sys("2", "9"), { "--stdio" } },
    };
    for (const Case& c : cases) {
        Door32Directory door_directory(c.file);
        DoorProcess door(door_directory.run(c.options));
        EXPECT_TRUE(quit_at_the_machine(door));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    }
}

const std::string IAC = "\xff";
const std::string WILL = "\xfb";
const std::string WONT = "\xfc";
const std::string DO = "\xfd";
const std::string DONT = "\xfe";
const std::string ECHO_OPTION = "\x01";
const std::string BINARY_OPTION = std::string(1, '\0');
const std::string SUPPRESS_GO_AHEAD_OPTION = "\x03";

TEST(TelnetLine, TheDoorNegotiatesTakesCommandsOutAndTakesCrNulAsEnter)
{
    Door32Directory door_directory(door32_sys("2", "0"));
    DoorProcess door(door_directory.run({ "--telnet" }));
    ASSERT_TRUE(door.read_until(IAC + WILL + ECHO_OPTION, WAIT_MS));
    std::string opening = door.received().substr(0, 64);
    for (const std::string& part : { IAC + WILL + SUPPRESS_GO_AHEAD_OPTION,
             IAC + DO + SUPPRESS_GO_AHEAD_OPTION, IAC + WILL + BINARY_OPTION, IAC + DO + BINARY_OPTION })
        EXPECT_NE(opening.find(part), std::string::npos) << printable(part) << " in " << printable(opening);
    // The caller's client agrees, and asks for an option the door does not have.
    door.send(IAC + DO + ECHO_OPTION + IAC + DO + SUPPRESS_GO_AHEAD_OPTION + IAC + WILL
        + SUPPRESS_GO_AHEAD_OPTION + IAC + DO + BINARY_OPTION + IAC + WILL + BINARY_OPTION + IAC + DO
        + "\x18");
    ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
    const std::string refusal = IAC + WONT + "\x18";
    ASSERT_TRUE(door.read_until(
        [&](std::string_view received) { return received.find(refusal) != std::string_view::npos; }, WAIT_MS))
        << "the refusal of the unknown option";
    // Enter as CR NUL, a no-operation command and a subnegotiation: none of them is a key, and
    // the q after them is not lost.
    door.send("\r" + std::string(1, '\0') + IAC + "\xf1" + IAC + "\xfa\x18\x01" + IAC + "\xf0" + "q");
    ASSERT_TRUE(door.read_until("PRESS ANY KEY TO CONTINUE", WAIT_MS));
    door.send(" ");
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    // Past the opening, every 0xFF the door sends is a doubled data byte or a command.
    const std::string& received = door.received();
    for (std::size_t at = received.find(IAC); at != std::string::npos; at = received.find(IAC, at + 2))
        EXPECT_TRUE(at + 1 < received.size() && static_cast<std::uint8_t>(received[at + 1]) >= 0xF0)
            << "a lone 0xFF at " << at;
}

TEST(Utf8Line, TheScreenArrivesAsUtf8AndTheCallersUtf8KeysAreRead)
{
    Door32Directory door_directory(door32_sys("2", "0"));
    DoorProcess door(door_directory.run({ "--utf8" }));
    ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
    const std::string received = door.received();
    // Box-drawing characters as UTF-8 (U+2500 to U+257F begin E2 94 or E2 95) and no CP437
    // byte above 0x7F outside a UTF-8 sequence.
    EXPECT_TRUE(
        received.find("\xe2\x95") != std::string::npos || received.find("\xe2\x94") != std::string::npos);
    std::size_t clears = 0;
    for (std::size_t at = received.find("\x1b[2J"); at != std::string::npos;
         at = received.find("\x1b[2J", at + 1)) {
        ++clears;
        EXPECT_EQ(received.substr(at + 4, 3), "\x1b[H") << "the clear at " << at;
    }
    EXPECT_GT(clears, 0U);
    for (std::size_t at = 0; at < received.size();) {
        auto lead = static_cast<std::uint8_t>(received[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        ASSERT_NE(length, 0U) << "not UTF-8 at " << at;
        for (std::size_t i = 1; i < length; ++i)
            ASSERT_EQ(static_cast<std::uint8_t>(received[at + i]) & 0xC0, 0x80) << "not UTF-8 at " << at;
        at += length;
    }
    // A typed é is read as its CP437 byte, which the menu ignores; q quits.
    door.send("\xc3\xa9");
    door.send("q");
    ASSERT_TRUE(door.read_until("PRESS ANY KEY TO CONTINUE", WAIT_MS));
    door.send(" ");
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
}

// A UTF-8 terminal that does not home on a clear screen shows the same machine as an ANSI-BBS
// terminal given the code page 437 bytes.
TEST(Utf8Line, AUtf8TerminalShowsTheSameMachinePicture)
{
    std::vector<std::string> pictures;
    for (bool utf8 : { false, true }) {
        Door32Directory door_directory(door32_sys("2", "0"));
        DoorProcess door(
            door_directory.run(utf8 ? std::vector<std::string> { "--utf8" } : std::vector<std::string> {}));
        ASSERT_TRUE(door.read_until("}uit", WAIT_MS));
        CallerTerminal screen;
        if (utf8)
            screen.feed_utf8(door.received());
        else
            screen.feed(door.received());
        std::string rows;
        for (int row = 1; row <= 23; ++row)
            rows += screen.row_text(row) + "\n";
        pictures.push_back(rows);
        door.close_line();
        door.wait_exit(WAIT_MS);
    }
    EXPECT_NE(pictures[0].find("VORLANE"), std::string::npos);
    EXPECT_EQ(pictures[1], pictures[0]);
}

// A listener on 127.0.0.1 at a port the kernel picks, as a BBS opens one for the door.
struct LoopbackListener {
    LoopbackListener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0
            && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            number = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (connection >= 0)
            close(connection);
        close(fd);
    }
    bool accept_within(int timeout_ms)
    {
        pollfd ready { fd, POLLIN, 0 };
        if (poll(&ready, 1, timeout_ms) != 1)
            return false;
        connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return connection >= 0;
    }
    // Reads the connection until `text` has arrived since the last match. Whenever nothing has
    // come, the door's clock takes a step, so its pauses pass while the caller waits.
    bool read_until(std::string_view text, DoorProcess& door, int timeout_ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            std::size_t at = received.find(text, matched);
            if (at != std::string::npos) {
                matched = at + text.size();
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())
                            .count();
            pollfd ready { connection, POLLIN, 0 };
            if (left <= 0)
                return false;
            if (poll(&ready, 1, 0) != 1) {
                // A door that takes no more steps has ended: what it sent is already here.
                if (!door.step_clock(STEP_MS) && poll(&ready, 1, 0) != 1)
                    return false;
                // What the door wrote before it answered may still be on its way through the
                // loopback: a moment for it before the next step, so that the door's clock does
                // not run on far ahead of its bytes.
                poll(&ready, 1, 1);
                continue;
            }
            char buffer[4096];
            ssize_t got = read(connection, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Sends the bytes and waits until the door's end has acknowledged them: over the loopback
    // a segment may wait in the kernel a while before the door's socket has it, and a step of
    // the door's clock must not come before it.
    bool send(std::string_view bytes)
    {
        if (write(connection, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        for (;;) {
            int unacknowledged = 0;
            if (ioctl(connection, SIOCOUTQ, &unacknowledged) != 0)
                return false;
            if (unacknowledged == 0)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Nothing tells this end when the acknowledgement comes.
            poll(nullptr, 0, 1);
        }
    }
    int fd = -1;
    int connection = -1;
    int number = 0;
    std::string received;
    std::size_t matched = 0;
};

TEST(ConnectBack, TheDoorConnectsToTheListenerAndTheCallerPlaysOnThatConnection)
{
    LoopbackListener listener;
    ASSERT_GT(listener.number, 0);
    Door32Directory door_directory(door32_sys("2", "-1"));
    DoorRun run = door_directory.run({ "--connect=127.0.0.1:" + std::to_string(listener.number) });
    run.line = LineKind::no_line;
    DoorProcess door(run);
    ASSERT_TRUE(listener.accept_within(WAIT_MS));
    ASSERT_TRUE(listener.read_until("}uit", door, WAIT_MS)) << printable(listener.received);
    ASSERT_TRUE(listener.send("q"));
    ASSERT_TRUE(listener.read_until("PRESS ANY KEY TO CONTINUE", door, WAIT_MS));
    ASSERT_TRUE(listener.send(" "));
    EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(0));
    EXPECT_EQ(door.received(), "") << "nothing on standard output";
}

TEST(ConnectBack, ARemoteHostAMalformedValueOrNoListenerEndTheRunWithAMessage)
{
    LoopbackListener unused;
    std::string nobody = "--connect=127.0.0.1:" + std::to_string(unused.number);
    close(unused.fd);
    unused.fd = socket(AF_INET, SOCK_STREAM, 0); // the port is free again: nobody listens
    struct Case {
        std::string option;
        const char* message;
    };
    const Case cases[] = {
        { "--connect=10.0.0.1:23", "only to this machine" },
        { "--connect=abc", "a loopback host and a port number" },
        { nobody, "cannot connect to 127.0.0.1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Door32Directory door_directory(door32_sys("2", "-1"));
        DoorProcess door(door_directory.run({ c.option }));
        EXPECT_EQ(door.wait_exit(WAIT_MS), ExitStatus::with_code(1));
        EXPECT_NE(door.error_text().find(c.message), std::string::npos) << door.error_text();
        EXPECT_EQ(printable(door.received()), "") << "nothing to the caller";
        EXPECT_FALSE(door_directory.directory.exists("doorbusy.fil"));
    }
}

} // namespace
