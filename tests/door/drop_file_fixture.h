// What the drop-file tests share: a fresh door record and scratch directory per test, files
// written there and read through READ_DROP_FILE, and text files built from lists of lines.
#pragma once

#include "door/door_info.h"
#include "door/drop_files.h"
#include "platform/clock.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace drop_file_test {

// A moment well inside its minute, so that the door's HH:MM cannot roll over mid-test.
inline constexpr const char* TEST_MOMENT = "2024-05-01T21:45:10";
inline constexpr std::string_view TEST_CLOCK_MINUTE = "21:45";

inline constexpr std::string_view CR_LF = "\r\n";
inline constexpr std::string_view LF = "\n";

// Each line followed by the line end.
inline std::string joined(const std::vector<std::string>& lines, std::string_view line_end)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += line_end;
    }
    return text;
}

// The lines with some of them (numbered from 1) replaced.
inline std::vector<std::string> with_lines(
    std::vector<std::string> lines, const std::vector<std::pair<std::size_t, std::string>>& changes)
{
    for (const auto& [number, text] : changes)
        lines.at(number - 1) = text;
    return lines;
}

// The caller's fields that a drop file fills in, compared as a whole: a case names the fields
// it checks, and a failure lists every one of them, expected beside found.
struct CallerFields {
    std::optional<door::DROP_KIND> drop_kind {};
    std::optional<int> com_port {};
    std::optional<std::string> connect_speed {};
    std::optional<std::string> node_text {};
    std::optional<std::string> dte_rate {};
    std::optional<bool> screen_display {};
    std::optional<bool> printer_on {};
    std::optional<bool> page_bell {};
    std::optional<bool> caller_alarm {};
    std::optional<std::string> caller_name {};
    std::optional<std::string> caller_first_name {};
    std::optional<std::string> caller_city {};
    std::optional<int> security_level {};
    std::optional<std::string> security_text {};
    std::optional<int> minutes_granted {};
    std::optional<int> colour {};
    std::optional<int> user_record_number {};
    std::optional<std::string> logon_time {};
    std::optional<bool> error_correcting {};
    std::optional<bool> write_back {};
    std::optional<bool> event_active {};
};

// One line for each field `named` names, with its value in `fields` ("caller_name: Jane").
inline std::string described(const CallerFields& named, const CallerFields& fields)
{
    std::string text;
    auto line = [&text](const char* name, const auto& wanted, const auto& value) {
        if (!wanted.has_value())
            return;
        text += name;
        text += ": ";
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>)
            text += "\"" + *value + "\"";
        else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, bool>)
            text += *value ? "yes" : "no";
        else
            text += std::to_string(static_cast<long long>(*value));
        text += '\n';
    };
    line("drop_kind", named.drop_kind, fields.drop_kind);
    line("com_port", named.com_port, fields.com_port);
    line("connect_speed", named.connect_speed, fields.connect_speed);
    line("node_text", named.node_text, fields.node_text);
    line("dte_rate", named.dte_rate, fields.dte_rate);
    line("screen_display", named.screen_display, fields.screen_display);
    line("printer_on", named.printer_on, fields.printer_on);
    line("page_bell", named.page_bell, fields.page_bell);
    line("caller_alarm", named.caller_alarm, fields.caller_alarm);
    line("caller_name", named.caller_name, fields.caller_name);
    line("caller_first_name", named.caller_first_name, fields.caller_first_name);
    line("caller_city", named.caller_city, fields.caller_city);
    line("security_level", named.security_level, fields.security_level);
    line("security_text", named.security_text, fields.security_text);
    line("minutes_granted", named.minutes_granted, fields.minutes_granted);
    line("colour", named.colour, fields.colour);
    line("user_record_number", named.user_record_number, fields.user_record_number);
    line("logon_time", named.logon_time, fields.logon_time);
    line("error_correcting", named.error_correcting, fields.error_correcting);
    line("write_back", named.write_back, fields.write_back);
    line("event_active", named.event_active, fields.event_active);
    return text;
}

// Every field as the door's record holds it now.
inline CallerFields found_fields()
{
    const door::DOOR_INFO& info = door::door_info;
    return CallerFields {
        .drop_kind = info.drop_kind,
        .com_port = info.com_port,
        .connect_speed = std::string(info.connect_speed.view()),
        .node_text = std::string(info.node_text.view()),
        .dte_rate = std::string(info.dte_rate.view()),
        .screen_display = info.screen_display,
        .printer_on = info.printer_on,
        .page_bell = info.page_bell,
        .caller_alarm = info.caller_alarm,
        .caller_name = std::string(info.caller_name.view()),
        .caller_first_name = std::string(info.caller_first_name.view()),
        .caller_city = std::string(info.caller_city.view()),
        .security_level = info.security_level,
        .security_text = std::string(info.security_text.view()),
        .minutes_granted = info.minutes_granted,
        .colour = info.colour,
        .user_record_number = info.user_record_number,
        .logon_time = std::string(info.logon_time.view()),
        .error_correcting = info.error_correcting,
        .write_back = info.write_back,
        .event_active = info.event_active,
    };
}

// The fields `expected` names, as the door's record holds them, in one comparison.
inline void expect_fields(const CallerFields& expected)
{
    EXPECT_EQ(described(expected, found_fields()), described(expected, expected));
}

class DropFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A local door: no line to drain when a test closes the door.
        test_support::reset_door_state(false);
        ASSERT_EQ(platform::clock().configure("1", TEST_MOMENT), "");
    }
    void TearDown() override
    {
        if (door::door_info.drop_file >= 0)
            close(door::door_info.drop_file);
        door::door_info.drop_file = -1;
        platform::clock().configure(nullptr, nullptr);
    }

    // Writes the bytes under `name` and reads them as the door would at open.
    int read_drop_file(std::string_view name, std::string_view bytes)
    {
        if (!directory.write_file(name, bytes))
            return -1;
        return door::READ_DROP_FILE(directory.file_path(name));
    }
    // The same from a fresh record, for tables of cases.
    int read_afresh(std::string_view name, std::string_view bytes)
    {
        if (door::door_info.drop_file >= 0)
            close(door::door_info.drop_file);
        test_support::reset_door_state(false);
        return read_drop_file(name, bytes);
    }

    test_support::ScratchDirectory directory;
};

} // namespace drop_file_test
