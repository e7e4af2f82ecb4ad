// The documentation's picture tool: a recorded machine screen always gives the same pixels,
// and cells come out in the PC's colours and glyph rules the way a caller's terminal shows
// them. The pictures are read back with a small PNG decoder of our own, so the checks do not
// depend on how zlib happens to compress.
#include "support/door_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace test_support;

constexpr int CELL_WIDTH = 9;
constexpr int CELL_HEIGHT = 16;

// The FNV-1a hash of the decoded pixels of tests/tools/fixtures/machine_screen.ans, the bytes a
// caller received up to the machine screen as capture_screens recorded them. When the
// picture changes on purpose (the font, the palette, the cell layout), look at the new
// picture and put its hash here.
constexpr std::uint64_t MACHINE_SCREEN_PIXEL_HASH = 0x80e62e4ab5fca606;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
    bool operator<(const Rgb& other) const
    {
        return std::tie(red, green, blue) < std::tie(other.red, other.green, other.blue);
    }
    friend void PrintTo(const Rgb& colour, std::ostream* out)
    {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
        *out << text;
    }
};

constexpr Rgb BLUE { 0x00, 0x00, 0xAA };
constexpr Rgb RED { 0xAA, 0x00, 0x00 };
constexpr Rgb LIGHT_GREY { 0xAA, 0xAA, 0xAA };
constexpr Rgb BLACK { 0x00, 0x00, 0x00 };
constexpr Rgb YELLOW { 0xFF, 0xFF, 0x55 };
constexpr Rgb LIGHT_RED { 0xFF, 0x55, 0x55 };

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb at(int x, int y) const
    {
        const std::size_t offset = static_cast<std::size_t>((y * width + x) * 3);
        return { rgb[offset], rgb[offset + 1], rgb[offset + 2] };
    }
    // Every colour in one character cell (row and column from 1); with only_last_column, in
    // its ninth pixel column alone.
    std::set<Rgb> colours_in_cell(int row, int column, bool only_last_column = false) const
    {
        std::set<Rgb> colours;
        for (int y = 0; y < CELL_HEIGHT; ++y)
            for (int x = only_last_column ? CELL_WIDTH - 1 : 0; x < CELL_WIDTH; ++x)
                colours.insert(at((column - 1) * CELL_WIDTH + x, (row - 1) * CELL_HEIGHT + y));
        return colours;
    }
};

std::uint32_t big_endian_32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) << 24
        | static_cast<std::uint32_t>(bytes[offset + 1]) << 16
        | static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

int paeth(int left, int up, int up_left)
{
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left)
        return left;
    return to_up <= to_up_left ? up : up_left;
}

// An 8-bit RGB, non-interlaced PNG with every chunk's CRC checked, as any viewer would.
std::optional<Picture> decode_png(std::string_view file, std::string& problem)
{
    const std::vector<std::uint8_t> png(file.begin(), file.end());
    constexpr std::uint8_t SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (png.size() < 8 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), png.begin())) {
        problem = "no PNG signature";
        return std::nullopt;
    }
    constexpr std::uint8_t RGB_8_BIT[] = { 8, 2, 0, 0, 0 }; // depth, colour type, methods, no interlace
    Picture picture;
    std::vector<std::uint8_t> compressed;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big_endian_32(png, at);
        if (at + 12 + length > png.size()) {
            problem = "a chunk runs past the end";
            return std::nullopt;
        }
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
            png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto body = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (crc32(0L, png.data() + at + 4, 4 + length) != big_endian_32(png, at + 8 + length)) {
            problem = "bad CRC in " + type;
            return std::nullopt;
        }
        if (type == "IHDR" && length == 13) {
            picture.width = static_cast<int>(big_endian_32(png, at + 8));
            picture.height = static_cast<int>(big_endian_32(png, at + 12));
            if (!std::equal(std::begin(RGB_8_BIT), std::end(RGB_8_BIT), body + 8)) {
                problem = "not 8-bit RGB without interlace";
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), body, body + length);
        }
        at += 12 + length;
    }
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    std::vector<std::uint8_t> filtered(static_cast<std::size_t>(picture.height) * (stride + 1));
    uLongf filtered_size = filtered.size();
    if (picture.width <= 0
        || uncompress(filtered.data(), &filtered_size, compressed.data(), compressed.size()) != Z_OK
        || filtered_size != filtered.size()) {
        problem = "the image data does not inflate to the picture's size";
        return std::nullopt;
    }
    picture.rgb.resize(static_cast<std::size_t>(picture.height) * stride);
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
        const std::uint8_t filter = filtered[y * (stride + 1)];
        for (std::size_t x = 0; x < stride; ++x) {
            const int raw = filtered[y * (stride + 1) + 1 + x];
            const int left = x >= 3 ? picture.rgb[y * stride + x - 3] : 0;
            const int up = y > 0 ? picture.rgb[(y - 1) * stride + x] : 0;
            const int up_left = x >= 3 && y > 0 ? picture.rgb[(y - 1) * stride + x - 3] : 0;
            const int predicted = filter == 1 ? left
                : filter == 2                 ? up
                : filter == 3                 ? (left + up) / 2
                : filter == 4                 ? paeth(left, up, up_left)
                                              : 0;
            picture.rgb[y * stride + x] = static_cast<std::uint8_t>(raw + predicted);
        }
    }
    return picture;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3;
    return hash;
}

#ifdef SCREEN_PICTURE_BINARY

class ScreenPicture : public ::testing::Test {
protected:
    // Runs the tool; `input` goes to its standard input when the arguments name "-".
    ExitStatus run(const std::vector<std::string>& arguments, std::string_view input = {})
    {
        DoorRun run;
        run.program = SCREEN_PICTURE_BINARY;
        run.arguments = arguments;
        run.line = input.empty() ? LineKind::no_line : LineKind::socket_pair;
        run.error_output = ErrorOutput::separate;
        run.working_directory = directory.path();
        DoorProcess tool(run);
        EXPECT_TRUE(tool.started()) << tool.start_error();
        if (!input.empty()) {
            EXPECT_TRUE(tool.send(input));
            tool.close_line();
        }
        ExitStatus status = tool.wait_exit(WAIT_MS);
        errors = tool.error_text();
        return status;
    }

    std::optional<Picture> picture(std::string_view name)
    {
        const std::optional<std::string> png = directory.read_file(name);
        if (!png) {
            ADD_FAILURE() << name << " was not written; the tool said: " << errors;
            return std::nullopt;
        }
        std::string problem;
        std::optional<Picture> decoded = decode_png(*png, problem);
        if (!decoded)
            ADD_FAILURE() << name << ": " << problem;
        return decoded;
    }

    ScratchDirectory directory;
    std::string errors;
};

TEST_F(ScreenPicture, TheRecordedMachineScreenAlwaysGivesTheSamePixels)
{
    const std::string fixture = VPOKER_SOURCE_DIR "/tests/tools/fixtures/machine_screen.ans";
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(run({ fixture, "machine.png" }), ExitStatus::with_code(0)) << errors;
        const std::optional<Picture> machine = picture("machine.png");
        ASSERT_TRUE(machine);
        EXPECT_EQ(machine->width, 80 * CELL_WIDTH);
        EXPECT_EQ(machine->height, 25 * CELL_HEIGHT);
        EXPECT_EQ(fnv1a(machine->rgb), MACHINE_SCREEN_PIXEL_HASH)
            << "the machine screen's picture changed; if on purpose, the new hash is 0x" << std::hex
            << fnv1a(machine->rgb);
        ASSERT_TRUE(directory.remove("machine.png"));
    }
}

TEST_F(ScreenPicture, CellsShowThePcColoursAsACallersTerminalDoes)
{
    const std::string screen = "stale\x1b[10;10H"
                               "\x1b[2J" // clears and homes the cursor
                               "\x1b[1;33;44mA" // bright yellow on blue
                               "\x1b[0;5;37;41m\xC4" // blinking grey on red: a line-drawing character
                               "\x1b[0;1;31mB" // light red on black
                               "\x1b[25;80H\x1b[0;37;44m "; // the last cell belongs to the caller too
    ASSERT_EQ(run({ "-", "cells.png" }, screen), ExitStatus::with_code(0)) << errors;
    const std::optional<Picture> cells = picture("cells.png");
    ASSERT_TRUE(cells);

    EXPECT_EQ(cells->colours_in_cell(1, 1), (std::set<Rgb> { BLUE, YELLOW })) << "A at the home position";
    // Blink is shown steady: the background stays the dark red of bits 4 to 6.
    EXPECT_EQ(cells->colours_in_cell(1, 2), (std::set<Rgb> { RED, LIGHT_GREY }));
    EXPECT_EQ(cells->colours_in_cell(1, 3), (std::set<Rgb> { BLACK, LIGHT_RED }));
    // The ninth pixel column continues a line-drawing character and stays blank beside a letter.
    EXPECT_EQ(cells->colours_in_cell(1, 2, true), (std::set<Rgb> { RED, LIGHT_GREY }));
    EXPECT_EQ(cells->colours_in_cell(1, 3, true), (std::set<Rgb> { BLACK }));
    EXPECT_EQ(cells->colours_in_cell(10, 10), (std::set<Rgb> { BLACK })) << "the clear wiped the old text";
    EXPECT_EQ(cells->colours_in_cell(25, 80), (std::set<Rgb> { BLUE }));
}

TEST_F(ScreenPicture, AFontOrInputItCannotReadWritesNoPicture)
{
    ASSERT_TRUE(directory.write_file("screen.ans", "\x1b[2JHello"));
    ASSERT_TRUE(directory.write_file("not-a-font.psf", "just text"));
    struct Case {
        std::vector<std::string> arguments;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        { { "--font=missing.psf.gz", "screen.ans", "out.png" }, "cannot read the font missing.psf.gz" },
        { { "--font=not-a-font.psf", "screen.ans", "out.png" }, "not a PSF console font" },
        { { "missing.ans", "out.png" }, "cannot read missing.ans" },
        { { "screen.ans" }, "Usage:" },
    };
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.arguments.front());
        const ExitStatus status = run(failing.arguments);
        EXPECT_TRUE(status.exited && status.code != 0) << status;
        EXPECT_NE(errors.find(failing.message), std::string::npos) << errors;
        EXPECT_FALSE(directory.exists("out.png"));
    }
}

#else

TEST(ScreenPicture, IsBuilt)
{
    GTEST_SKIP() << "the screen_picture tool is not part of this build";
}

#endif

} // namespace
