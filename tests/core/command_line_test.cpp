// The command line: this version's options come out, the old arguments keep their places,
// and a malformed option is refused with a message.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to core::parse_command_line as a program's main would and checks what comes
// back: the arguments that stay, the line chosen for the caller, the flags and the text of a
// refusal. Two of the tests walk tables of cases, and a refused case is judged by its problem text
// alone. The parser takes plain char pointers, so each test keeps the strings behind them alive
// while it reads the result. The last test holds the help text and the option names to the same
// set of options.
struct CommandLineCase {
    std::vector<std::string> arguments;
    std::vector<std::string> kept;
    drivers::LineSource source;
    std::string device;
    bool refused;
};

TEST(CommandLine, OptionsComeOutAndTheRestKeepTheirPlaces)
{
    using drivers::LineSource;
    // A path for --serial-device must be there and start at the root: an empty one and a bare
    // ttyS0 are both refused. PORT:3F8:4 has no leading dashes and stays among the arguments, even
    // after an option that is taken out.
    const CommandLineCase cases[] = {
        { { "vpoker", "door.cfg" }, { "vpoker", "door.cfg" }, LineSource::automatic, "", false },
        { { "vpoker", "door.cfg", "PORT:3F8:4" }, { "vpoker", "door.cfg", "PORT:3F8:4" },
            LineSource::automatic, "", false },
        { { "vpoker", "door.cfg", "--stdio", "PORT:3F8:4" }, { "vpoker", "door.cfg", "PORT:3F8:4" },
            LineSource::standard_streams, "", false },
        { { "vpoker", "door.cfg", "--serial-device=/dev/ttyS1" }, { "vpoker", "door.cfg" },
            LineSource::serial_device, "/dev/ttyS1", false },
        // A device path may contain the word: it never reaches the port option's test.
        { { "vpoker", "door.cfg", "--serial-device=/dev/serial/by-id/usb-port0" }, { "vpoker", "door.cfg" },
            LineSource::serial_device, "/dev/serial/by-id/usb-port0", false },
        { { "vpoker", "door.cfg", "--serial-device=" }, {}, LineSource::serial_device, "", true },
        { { "vpoker", "door.cfg", "--serial-device=ttyS0" }, {}, LineSource::serial_device, "", true },
        { { "vpoker", "door.cfg", "--stdio", "--serial-device=/dev/ttyS0" }, {}, LineSource::serial_device,
            "", true },
        { { "vpoker", "door.cfg", "--fossil" }, {}, LineSource::automatic, "", true },
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        // A copy, because the table is const and argv needs writable characters. It is declared
        // outside the inner loop so that the pointers hold until the last check on this case.
        std::vector<std::string> storage = c.arguments;
        for (auto& argument : storage)
            argv.push_back(argument.data());
        core::CommandLine line = core::parse_command_line(static_cast<int>(argv.size()), argv.data());
        std::string shown = c.arguments.back();
        EXPECT_EQ(!line.problem.empty(), c.refused) << shown << ": " << line.problem;
        // A refused row's kept arguments, source and device are never compared, so their values in
        // the table are only fillers.
        if (c.refused)
            continue;
        std::vector<std::string> kept;
        // The list ends with a null pointer, as argv does, and a std::string can't be made from
        // null.
        for (char* argument : line.arguments)
            if (argument != nullptr)
                kept.emplace_back(argument);
        EXPECT_EQ(kept, c.kept) << shown;
        EXPECT_EQ(line.line.source, c.source) << shown;
        EXPECT_EQ(line.line.device_path, c.device) << shown;
    }
}

// The parsed line points into the argument strings, as main's would: they live as long as the
// test program.
core::CommandLine parsed(std::vector<std::string> arguments)
{
    // A list never moves its elements as it grows, so pointers handed out by earlier calls stay
    // good. In a vector, growth could move the strings, and a short string's characters move with
    // it.
    static std::list<std::vector<std::string>> kept;
    auto& storage = kept.emplace_back(std::move(arguments));
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back(argument.data());
    return core::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, TheLineOptionsOfTodaysBoardsAreTakenOrRefusedWithAMessage)
{
    // For a refusal, problem_part is matched as a fragment, so the wording around it may change;
    // host and number are then not looked at.
    struct Case {
        std::vector<std::string> options;
        const char* problem_part; // nullptr: accepted
        const char* host;
        std::uint16_t number;
    };
    const Case cases[] = {
        { { "--connect=127.0.0.1:2323" }, nullptr, "127.0.0.1", 2323 },
        { { "--connect=127.8.9.10:1" }, nullptr, "127.8.9.10", 1 },
        { { "--connect=localhost:65535", "--telnet" }, nullptr, "localhost", 65535 },
        { { "--connect=[::1]:23" }, nullptr, "::1", 23 },
        { { "--connect=::1:23" }, nullptr, "::1", 23 },
        { { "--connect=10.0.0.1:23" }, "only to this machine", "", 0 },
        { { "--connect=bbs.example.org:23" }, "only to this machine", "", 0 },
        { { "--connect=128.0.0.1:23" }, "only to this machine", "", 0 },
        { { "--connect=abc" }, "a loopback host and a port number", "", 0 },
        { { "--connect=127.0.0.1:" }, "a loopback host and a port number", "", 0 },
        { { "--connect=:23" }, "a loopback host and a port number", "", 0 },
        { { "--connect=127.0.0.1:0" }, "a loopback host and a port number", "", 0 },
        { { "--connect=127.0.0.1:65536" }, "a loopback host and a port number", "", 0 },
        { { "--connect=127.0.0.1:23x" }, "a loopback host and a port number", "", 0 },
        { { "--connect=[::1]23" }, "a loopback host and a port number", "", 0 },
        { { "--stdio", "--connect=127.0.0.1:23" }, "only one of", "", 0 },
        { { "--connect=127.0.0.1:23", "--serial-device=/dev/ttyS0" }, "only one of", "", 0 },
        { { "--connect=127.0.0.1:23", "--stdio" }, "only one of", "", 0 },
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = { "vpoker", "door.cfg" };
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        core::CommandLine line = parsed(arguments);
        std::string shown = c.options.front();
        if (c.problem_part != nullptr) {
            EXPECT_NE(line.problem.find(c.problem_part), std::string::npos) << shown << ": " << line.problem;
            continue;
        }
        EXPECT_EQ(line.problem, "") << shown;
        EXPECT_EQ(line.line.source, drivers::LineSource::connect_back) << shown;
        EXPECT_EQ(line.line.connect_host, c.host) << shown;
        EXPECT_EQ(line.line.connect_number, c.number) << shown;
        // Two arguments stay and the closing null makes three; the row with --telnet also gives
        // three, since both its options come out.
        EXPECT_EQ(line.arguments.size(), 3U) << shown << ": the option comes out";
    }
    // Five go in and two flags come out, which leaves three and the null: four. PORT:3F8:4 moves
    // from index 3 to 2, and the source stays automatic because neither flag chooses a line.
    core::CommandLine flags = parsed({ "vpoker", "door.cfg", "--utf8", "PORT:3F8:4", "--telnet" });
    EXPECT_EQ(flags.problem, "");
    EXPECT_TRUE(flags.line.telnet);
    EXPECT_TRUE(flags.line.utf8);
    EXPECT_EQ(flags.line.source, drivers::LineSource::automatic);
    ASSERT_EQ(flags.arguments.size(), 4U);
    EXPECT_STREQ(flags.arguments[2], "PORT:3F8:4");
    core::CommandLine plain = parsed({ "vpoker", "door.cfg" });
    EXPECT_FALSE(plain.line.telnet);
    EXPECT_FALSE(plain.line.utf8);
}

TEST(CommandLine, AllNodesIsTakenOutInAnyPlace)
{
    // Taken by value, since the elements of an initializer list are const and the parser wants
    // writable characters.
    for (std::vector<std::string> arguments :
        { std::vector<std::string> { "vpoker", "door.cfg", "--all-nodes" },
            { "vpoker", "door.cfg", "--all-nodes", "PORT:3F8:4" } }) {
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        const core::CommandLine line
            = core::parse_command_line(static_cast<int>(pointers.size()), pointers.data());
        EXPECT_TRUE(line.all_nodes);
        EXPECT_EQ(line.problem, "");
        // With three arguments in, two stay and the null makes three again; with four in, three
        // stay and the null makes four.
        EXPECT_EQ(line.arguments.size(), arguments.size()) << "the option out, the null at the end in";
    }
    std::vector<std::string> plain { "vpoker", "door.cfg" };
    std::vector<char*> pointers { plain[0].data(), plain[1].data() };
    EXPECT_FALSE(core::parse_command_line(2, pointers.data()).all_nodes);
}

TEST(CommandLine, HelpNamesEveryOptionAndNoneContainsThePortWord)
{
    std::string help = core::help_text();
    for (const char* option :
        { "--stdio", "--serial-device=PATH", "--connect=HOST:NUMBER", "--telnet", "--utf8", "--help",
            "--version", "VPOKER_CLOCK_SCALE", "VPOKER_CLOCK_START", "VPOKER_CLOCK_STEPS", "Exit codes",
            "MONITOR [DIR [NODE]]", "monitor.sock", "--all-nodes", "monitor.N.sock", "vpoker.nodes",
            "--wait=MINUTES", "BULLETIN FORMAT FILE", "/usr/games/vpoker MONITOR" })
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The names are copied so they can be put in capitals, which lets one search find the word in
    // either case. A name holding it could be mistaken for the old PORT: argument, which is why
    // --connect speaks of a NUMBER.
    for (std::string option : { "--stdio", "--serial-device=", "--connect=HOST:NUMBER", "--telnet", "--utf8",
             "--help", "--version", "--wait=", "--all-nodes" }) {
        for (char& character : option)
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        EXPECT_EQ(option.find("PORT"), std::string::npos) << option;
    }
}

} // namespace
