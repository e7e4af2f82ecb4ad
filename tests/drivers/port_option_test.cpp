// The port option as sysops write it, the serial device found at a UART's base address, and
// the rule that picks the caller's line.
#include "door/door_info.h"
#include "drivers/line_device.h"
#include "drivers/port_option.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using drivers::port_option;

// One call of CHECK_PORT_OPTION with its two texts, nullptr where a text is absent. The port
// fields are compared only when port_from_option is true. The vector and mask follow from the IRQ:
// 4 gives 4 + 8 = 0x0C and 1 << 4 = 0x10.
struct OptionCase {
    const char* name;
    const char* first;
    const char* second;
    int result;
    bool local_mode_after;
    bool port_from_option;
    std::uint16_t port_base;
    std::uint8_t irq;
    std::uint8_t irq_vector;
    std::uint8_t irq_mask;
};

// Result 0 covers both a good option and no option at all; port_from_option and local_mode tell
// the two apart. A malformed option gives 7 and a FOSSIL one 8, and both leave local mode on.
TEST(PortOption, TheOptionIsReadAsTheTableSays)
{
    // clang-format off
    const OptionCase cases[] = {
        { "COM1's UART", "PORT:3F8:4", nullptr, 0, false, true, 0x3F8, 4, 0x0C, 0x10 },
        { "lower case after upper-casing", "port:2f8:3", nullptr, 0, false, true, 0x2F8, 3, 0x0B, 0x08 },
        { "any UART and IRQ", "PORT:2A0:5", nullptr, 0, false, true, 0x2A0, 5, 0x0D, 0x20 },
        { "the second text is looked at first", "PORT:3F8:4", "PORT:2E8:3", 0, false, true, 0x2E8, 3, 0x0B, 0x08 },
        { "a second text that is no option", "PORT:3E8:4", "hello", 0, false, true, 0x3E8, 4, 0x0C, 0x10 },
        { "PORT anywhere in the text", "XPORT:3F8:4", nullptr, 0, false, true, 0x3F8, 4, 0x0C, 0x10 },
        { "colons past the twelfth character are not counted", "PORT:3F8:4   :x", nullptr, 0, false, true, 0x3F8, 4, 0x0C, 0x10 },
        { "no IRQ field", "PORT:3F8", nullptr, 7, true, false, 0, 0, 0, 0 },
        { "three colons", "PORT:3F8:4:1", nullptr, 7, true, false, 0, 0, 0, 0 },
        { "an IRQ above 7", "PORT:2E8:9", nullptr, 7, true, false, 0, 0, 0, 0 },
        { "a FOSSIL driver, which this system has not", "PORT:F:2", nullptr, 8, true, false, 0, 0, 0, 0 },
        { "no port option at all", "door.cfg", nullptr, 0, true, false, 0, 0, 0, 0 },
        { "nothing given", nullptr, nullptr, 0, true, false, 0, 0, 0, 0 },
    };
    // clang-format on
    for (const auto& c : cases) {
        test_support::reset_door_state();
        // The option is shared state that outlives a call, so a good case would otherwise leave
        // its port behind for the failing cases after it.
        port_option() = {};
        door::door_info.local_mode = true; // only a good option clears it
        EXPECT_EQ(drivers::CHECK_PORT_OPTION(c.first, c.second), c.result) << c.name;
        EXPECT_EQ(door::door_info.local_mode, c.local_mode_after) << c.name;
        EXPECT_EQ(port_option().port_from_option, c.port_from_option) << c.name;
        if (!c.port_from_option)
            continue;
        EXPECT_EQ(port_option().port_base, c.port_base) << c.name;
        EXPECT_EQ(port_option().irq, c.irq) << c.name;
        EXPECT_EQ(port_option().irq_vector, c.irq_vector) << c.name;
        EXPECT_EQ(port_option().irq_mask, c.irq_mask) << c.name;
    }
    // Leaves no port selected for the tests that run later in the same process.
    port_option() = {};
}

// The field 2 is stored as com_port 1, and this happens even though the call itself reports that
// there is no FOSSIL driver.
TEST(PortOption, FossilPortNumberIsTheThirdFieldLessOne)
{
    test_support::reset_door_state();
    EXPECT_EQ(drivers::CHECK_PORT_OPTION("PORT:F:2", nullptr), drivers::PORT_OPTION_NO_FOSSIL);
    EXPECT_EQ(door::door_info.com_port, 1);
    port_option() = {};
}

TEST(PortOption, TheComTableIsThePcsFourPorts)
{
    const std::pair<int, std::uint16_t> expected[]
        = { { 1, 0x3F8 }, { 2, 0x2F8 }, { 3, 0x3E8 }, { 4, 0x2E8 } };
    for (const auto& [number, base] : expected) {
        const drivers::ComPortEntry* entry = drivers::com_port_entry(number);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->port_base, base);
        EXPECT_EQ(entry->irq_vector, entry->irq + 8);
        EXPECT_EQ(entry->irq_mask, 1 << entry->irq);
        // COM numbers start at 1 and the device names at 0, so COM1 is ttyS0 and COM4 is ttyS3.
        EXPECT_EQ(std::string(entry->device_name), "ttyS" + std::to_string(number - 1));
    }
    EXPECT_EQ(drivers::com_port_entry(0), nullptr);
    EXPECT_EQ(drivers::com_port_entry(5), nullptr);
}

// A device directory of the test's own, with a TIOCGSERIAL answer for each device.
class PortOptionDevices : public ::testing::Test {
protected:
    // The files are empty; their names alone matter to the listing. Names such as "ttyS", "ttySx"
    // and "ttyUSB0" are there to be passed over. The query reads answers at call time, so a test
    // fills the map after SetUp and before its search.
    void SetUp() override
    {
        for (const char* name :
            { "ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS9", "ttyS10", "ttyUSB0", "ttyS", "ttySx", "tty" })
            directory.write_file(name, "");
        search.directory = directory.path();
        search.query = [this](const std::string& path) -> std::optional<platform::SerialPortInfo> {
            std::string name = path.substr(path.rfind('/') + 1);
            // Noted before the lookup, so devices without an answer are in the list too and the
            // order of asking can be checked.
            asked.push_back(name);
            auto found = answers.find(name);
            if (found == answers.end())
                return std::nullopt;
            return found->second;
        };
    }
    std::string path_of(const char* name) const { return directory.file_path(name); }

    test_support::ScratchDirectory directory;
    drivers::SerialDeviceSearch search;
    std::map<std::string, platform::SerialPortInfo> answers;
    std::vector<std::string> asked;
};

constexpr int UART_16550A = 4;

TEST_F(PortOptionDevices, TheDeviceReportingTheBaseAndIrqIsChosen)
{
    answers["ttyS0"] = { UART_16550A, 0x3F8, 4, 16 };
    answers["ttyS1"] = { UART_16550A, 0x2F8, 3, 16 };
    EXPECT_EQ(drivers::find_serial_device(0x2F8, 3, search), path_of("ttyS1"));
}

// Number order puts ttyS9 before ttyS10, where a text sort would put ttyS10 right after ttyS1.
// ttyS9 matches by base alone, so the search has to go on to find ttyS10 with base and IRQ both
// right.
TEST_F(PortOptionDevices, DevicesAreAskedInNumberOrderAndAnExactMatchWinsOverTheBaseAlone)
{
    answers["ttyS9"] = { UART_16550A, 0x2A0, 11, 16 };
    answers["ttyS10"] = { UART_16550A, 0x2A0, 5, 16 };
    EXPECT_EQ(drivers::find_serial_device(0x2A0, 5, search), path_of("ttyS10"));
    EXPECT_EQ(asked, (std::vector<std::string> { "ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS9", "ttyS10" }))
        << "only ttyS<n> devices are asked";
}

// With no exact match, a device that has the right base is taken although it reports IRQ 26 and
// not 4.
TEST_F(PortOptionDevices, TheKernelsIrqNeedNotMatchTheSysopsNumber)
{
    answers["ttyS0"] = { UART_16550A, 0x3F8, 26, 16 };
    EXPECT_EQ(drivers::find_serial_device(0x3F8, 4, search), path_of("ttyS0"));
}

TEST_F(PortOptionDevices, ADeviceWithoutAUartDoesNotCount)
{
    // Type 0 means no UART, so the matching base and IRQ do not help. 0x2A8 is not in the COM
    // table either, so no fallback can hide the result.
    answers["ttyS2"] = { 0, 0x2A8, 4, 0 };
    EXPECT_EQ(drivers::find_serial_device(0x2A8, 4, search), "");
}

// answers stays empty, so the query tells the search nothing and the base is looked up in the COM
// table. That name counts only if the device is present in the directory, as removing ttyS3 shows.
TEST_F(PortOptionDevices, ABaseNoDeviceReportsFallsBackToTheComTable)
{
    const std::pair<std::uint16_t, const char*> cases[]
        = { { 0x3F8, "ttyS0" }, { 0x2F8, "ttyS1" }, { 0x3E8, "ttyS2" }, { 0x2E8, "ttyS3" } };
    for (const auto& [base, name] : cases)
        EXPECT_EQ(drivers::find_serial_device(base, 4, search), path_of(name)) << name;
    EXPECT_EQ(drivers::find_serial_device(0x100, 4, search), "") << "not a COM port's base";
    directory.remove("ttyS3");
    EXPECT_EQ(drivers::find_serial_device(0x2E8, 3, search), "") << "the COM port's device is not there";
    search.directory = directory.file_path("missing");
    EXPECT_EQ(drivers::find_serial_device(0x3F8, 4, search), "");
}

struct PlanCase {
    const char* name;
    drivers::LineSource source;
    std::string device_path;
    bool port_from_option;
    std::uint16_t port_base;
    bool standard_streams;
    const char* expected_device; // a name in the test directory, a path as given, or ""
    bool problem;
};

// A source named explicitly beats the port option. Under automatic, the option beats standard
// input and output, and if no device is found for it the plan carries a problem text instead of
// falling back to the streams.
TEST_F(PortOptionDevices, TheLineIsChosenByTheRule)
{
    answers["ttyS1"] = { UART_16550A, 0x2F8, 3, 16 };
    // clang-format off
    const PlanCase cases[] = {
        { "by default the caller is on standard input and output", drivers::LineSource::automatic, "", false, 0, true, "", false },
        { "a port option selects its UART's device", drivers::LineSource::automatic, "", true, 0x2F8, false, "ttyS1", false },
        { "a port option nobody answers leaves no line", drivers::LineSource::automatic, "", true, 0x100, false, "", true },
        { "--stdio whatever the port option says", drivers::LineSource::standard_streams, "", true, 0x2F8, true, "", false },
        { "--serial-device over the port option", drivers::LineSource::serial_device, "/dev/ttyUSB3", true, 0x2F8, false, "/dev/ttyUSB3", false },
        { "--serial-device alone", drivers::LineSource::serial_device, "/dev/ttyS5", false, 0, false, "/dev/ttyS5", false },
    };
    // clang-format on
    for (const auto& c : cases) {
        drivers::LineChoice choice { c.source, c.device_path };
        drivers::PortOption option;
        option.port_from_option = c.port_from_option;
        option.port_base = c.port_base;
        // The IRQ that ttyS1 reports, so base 0x2F8 is an exact match. Base 0x100 matches no
        // answer and no COM port.
        option.irq = 3;
        drivers::LinePlan plan = drivers::choose_line(choice, option, search);
        EXPECT_EQ(plan.standard_streams, c.standard_streams) << c.name;
        std::string expected = c.expected_device;
        // A bare name is looked up in the scratch directory; an empty string or a path starting
        // with '/' is compared as it stands.
        if (!expected.empty() && expected[0] != '/')
            expected = path_of(c.expected_device);
        EXPECT_EQ(plan.device_path, expected) << c.name;
        EXPECT_EQ(!plan.problem.empty(), c.problem) << c.name << ": " << plan.problem;
    }
}

} // namespace
