// The command line: this version's options come out, the old arguments keep their places,
// and a malformed option is refused with a message.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    const CommandLineCase cases[] = {
        { { "vpoker", "door.cfg" }, { "vpoker", "door.cfg" }, LineSource::automatic, "", false },
        { { "vpoker", "door.cfg", "PORT:3F8:4" }, { "vpoker", "door.cfg", "PORT:3F8:4" }, LineSource::automatic, "",
            false },
        { { "vpoker", "door.cfg", "--stdio", "PORT:3F8:4" }, { "vpoker", "door.cfg", "PORT:3F8:4" },
            LineSource::standard_streams, "", false },
        { { "vpoker", "door.cfg", "--serial-device=/dev/ttyS1" }, { "vpoker", "door.cfg" },
            LineSource::serial_device, "/dev/ttyS1", false },
        // A device path may contain the word: it never reaches the port option's test.
        { { "vpoker", "door.cfg", "--serial-device=/dev/serial/by-id/usb-port0" }, { "vpoker", "door.cfg" },
            LineSource::serial_device, "/dev/serial/by-id/usb-port0", false },
        { { "vpoker", "door.cfg", "--serial-device=" }, {}, LineSource::serial_device, "", true },
        { { "vpoker", "door.cfg", "--serial-device=ttyS0" }, {}, LineSource::serial_device, "", true },
        { { "vpoker", "door.cfg", "--stdio", "--serial-device=/dev/ttyS0" }, {}, LineSource::serial_device, "",
            true },
        { { "vpoker", "door.cfg", "--fossil" }, {}, LineSource::automatic, "", true },
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        std::vector<std::string> storage = c.arguments;
        for (auto& argument : storage)
            argv.push_back(argument.data());
        core::CommandLine line = core::parse_command_line(static_cast<int>(argv.size()), argv.data());
        std::string shown = c.arguments.back();
        EXPECT_EQ(!line.problem.empty(), c.refused) << shown << ": " << line.problem;
        if (c.refused)
            continue;
        std::vector<std::string> kept;
        for (char* argument : line.arguments)
            if (argument != nullptr)
                kept.emplace_back(argument);
        EXPECT_EQ(kept, c.kept) << shown;
        EXPECT_EQ(line.line.source, c.source) << shown;
        EXPECT_EQ(line.line.device_path, c.device) << shown;
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndNoneContainsThePortWord)
{
    std::string help = core::help_text();
    for (const char* option : { "--stdio", "--serial-device=PATH", "--help", "--version", "VPOKER_CLOCK_SCALE",
             "VPOKER_CLOCK_START", "Exit codes" })
        EXPECT_NE(help.find(option), std::string::npos) << option;
    for (std::string option : { "--stdio", "--serial-device=", "--help", "--version" }) {
        for (char& character : option)
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        EXPECT_EQ(option.find("PORT"), std::string::npos) << option;
    }
}

} // namespace
