// What the drop-file tests share: a fresh door record and scratch directory per test, files
// written there and read through READ_DROP_FILE, and text files built from lists of lines.
#pragma once

#include "door/door_info.h"
#include "door/drop_files.h"
#include "platform/clock.h"
#include "support/door_state.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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
