// Paints what a caller's ANSI-BBS terminal shows for the door's output bytes (CP437 text and
// ANSI sequences, from a file or standard input) as a PNG picture of a VGA text screen, for
// the documentation.
//
//   screen_picture [--font=FILE] INPUT|- OUTPUT.png
//
// The bytes go through the door's own local screen model, the whole 25 rows given to the
// caller's screen, so the picture agrees with what the door's tests see cell by cell. Each
// cell is drawn 9 x 16 pixels from a Linux console font (PSF 1 or 2 with a Unicode table) in
// the 16 VGA colours; like a VGA card, the line-drawing characters C0h to DFh repeat their
// eighth column in the ninth, so boxes join. Blinking cells are shown steady.
#include "drivers/local_screen.h"
#include "platform/cp437.h"
#include "platform/frame.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int CELL_WIDTH_PIXELS = 9;
constexpr int IMAGE_WIDTH_PIXELS = platform::SCREEN_COLUMNS * CELL_WIDTH_PIXELS;

// Where Linux distributions keep a console font that covers the whole of code page 437.
constexpr std::array<const char*, 4> FONT_CANDIDATES = {
    "/usr/share/consolefonts/default8x16.psfu.gz",
    "/usr/share/consolefonts/default8x16.psf.gz",
    "/usr/share/kbd/consolefonts/default8x16.psfu.gz",
    "/usr/lib/kbd/consolefonts/default8x16.psfu.gz",
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The VGA's 16 text colours in PC attribute order; brown is the VGA's dark yellow.
constexpr std::array<Rgb, 16> VGA_PALETTE = { {
    { 0x00, 0x00, 0x00 },
    { 0x00, 0x00, 0xAA },
    { 0x00, 0xAA, 0x00 },
    { 0x00, 0xAA, 0xAA },
    { 0xAA, 0x00, 0x00 },
    { 0xAA, 0x00, 0xAA },
    { 0xAA, 0x55, 0x00 },
    { 0xAA, 0xAA, 0xAA },
    { 0x55, 0x55, 0x55 },
    { 0x55, 0x55, 0xFF },
    { 0x55, 0xFF, 0x55 },
    { 0x55, 0xFF, 0xFF },
    { 0xFF, 0x55, 0x55 },
    { 0xFF, 0x55, 0xFF },
    { 0xFF, 0xFF, 0x55 },
    { 0xFF, 0xFF, 0xFF },
} };

// A console font: glyph bitmaps, most significant bit leftmost, and which glyph shows which
// Unicode character.
struct ConsoleFont {
    int width_pixels = 0;
    int height_pixels = 0;
    int bytes_per_row = 0;
    std::vector<std::uint8_t> bitmaps;
    int glyph_count = 0;
    std::unordered_map<char32_t, int> glyph_of;

    bool pixel(int glyph, int x, int y) const
    {
        const std::size_t row_start = static_cast<std::size_t>((glyph * height_pixels + y) * bytes_per_row);
        const std::uint8_t bits = bitmaps[row_start + static_cast<std::size_t>(x / 8)];
        return (bits & (0x80 >> (x % 8))) != 0;
    }
};

std::uint32_t little_endian_32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8
        | static_cast<std::uint32_t>(bytes[offset + 2]) << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The file, gunzipped when it is compressed (zlib reads plain files as they are).
std::optional<std::vector<std::uint8_t>> read_maybe_compressed(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 16384> block {};
    int count = 0;
    while ((count = gzread(file, block.data(), static_cast<unsigned>(block.size()))) > 0)
        bytes.insert(bytes.end(), block.begin(), block.begin() + count);
    const bool failed = count < 0;
    gzclose(file);
    if (failed)
        return std::nullopt;
    return bytes;
}

// PSF 1: a 4-byte header, 256 or 512 glyphs eight pixels wide, then for each glyph its
// characters as 16-bit words, sequences introduced by FFFE and the glyph's list ended by FFFF.
bool parse_psf1(const std::vector<std::uint8_t>& bytes, ConsoleFont& font)
{
    const std::uint8_t mode = bytes[2];
    font.width_pixels = 8;
    font.height_pixels = bytes[3];
    font.bytes_per_row = 1;
    font.glyph_count = (mode & 0x01) != 0 ? 512 : 256;
    const std::size_t bitmap_size = static_cast<std::size_t>(font.glyph_count * font.height_pixels);
    if ((mode & 0x02) == 0 || font.height_pixels == 0 || bytes.size() < 4 + bitmap_size)
        return false;
    font.bitmaps.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(bitmap_size));
    int glyph = 0;
    bool in_sequence = false;
    for (std::size_t at = 4 + bitmap_size; at + 1 < bytes.size() && glyph < font.glyph_count; at += 2) {
        const char32_t word = static_cast<char32_t>(bytes[at] | bytes[at + 1] << 8);
        if (word == 0xFFFF) {
            ++glyph;
            in_sequence = false;
        } else if (word == 0xFFFE) {
            in_sequence = true;
        } else if (!in_sequence) {
            font.glyph_of.try_emplace(word, glyph);
        }
    }
    return true;
}

// PSF 2: a header that gives its own size, the glyph count and dimensions, then a table of
// UTF-8 characters per glyph, sequences introduced by FE and each glyph's list ended by FF.
bool parse_psf2(const std::vector<std::uint8_t>& bytes, ConsoleFont& font)
{
    if (bytes.size() < 32)
        return false;
    const std::uint32_t header_size = little_endian_32(bytes, 8);
    const std::uint32_t flags = little_endian_32(bytes, 12);
    const std::uint32_t glyph_count = little_endian_32(bytes, 16);
    const std::uint32_t bytes_per_glyph = little_endian_32(bytes, 20);
    font.height_pixels = static_cast<int>(little_endian_32(bytes, 24));
    font.width_pixels = static_cast<int>(little_endian_32(bytes, 28));
    font.bytes_per_row = (font.width_pixels + 7) / 8;
    font.glyph_count = static_cast<int>(glyph_count);
    const std::size_t bitmap_size = static_cast<std::size_t>(glyph_count) * bytes_per_glyph;
    if ((flags & 0x01) == 0 || font.height_pixels <= 0 || font.width_pixels <= 0 || glyph_count > 65536
        || bytes_per_glyph != static_cast<std::uint32_t>(font.bytes_per_row * font.height_pixels)
        || bytes.size() < header_size + bitmap_size)
        return false;
    const auto bitmap_start = bytes.begin() + static_cast<std::ptrdiff_t>(header_size);
    font.bitmaps.assign(bitmap_start, bitmap_start + static_cast<std::ptrdiff_t>(bitmap_size));
    int glyph = 0;
    bool in_sequence = false;
    platform::Utf8Decoder decoder;
    for (std::size_t at = header_size + bitmap_size; at < bytes.size() && glyph < font.glyph_count; ++at) {
        // FE and FF never occur in UTF-8, so they cannot be part of a character.
        if (bytes[at] == 0xFF || bytes[at] == 0xFE) {
            decoder.reset();
            in_sequence = bytes[at] == 0xFE;
            if (bytes[at] == 0xFF)
                ++glyph;
            continue;
        }
        const std::optional<char32_t> code_point = decoder.feed(bytes[at]);
        if (code_point && !in_sequence)
            font.glyph_of.try_emplace(*code_point, glyph);
    }
    return true;
}

std::optional<ConsoleFont> parse_font(const std::vector<std::uint8_t>& data)
{
    if (data.size() < 4)
        return std::nullopt;
    ConsoleFont font;
    bool parsed = false;
    if (data[0] == 0x36 && data[1] == 0x04)
        parsed = parse_psf1(data, font);
    else if (data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A && data[3] == 0x86)
        parsed = parse_psf2(data, font);
    if (!parsed)
        return std::nullopt;
    return font;
}

// The glyph a CP437 byte shows; a font that lacks the character gives its question mark.
int glyph_for(const ConsoleFont& font, std::uint8_t character)
{
    const char32_t code_point = platform::cp437_display_code_point(character);
    auto found = font.glyph_of.find(code_point);
    if (found == font.glyph_of.end())
        found = font.glyph_of.find(U'?');
    return found == font.glyph_of.end() ? 0 : found->second;
}

// The caller's screen after the bytes: a terminal has no status line, so the whole screen is
// the text window, and ESC[2J homes the cursor as ANSI-BBS terminals do.
platform::Frame caller_screen_after(std::string_view bytes)
{
    drivers::LocalScreen screen;
    screen.CLEAR_LOCAL_SCREEN();
    for (const char byte : bytes) {
        // A terminal drops NUL, which the console writer would take as the end of the text.
        if (byte != '\0')
            screen.display_output(static_cast<std::uint8_t>(byte));
    }
    return screen.frame();
}

// RGB rows, top to bottom.
std::vector<std::uint8_t> paint(const platform::Frame& frame, const ConsoleFont& font)
{
    const int glyph_width = std::min(font.width_pixels, 8);
    const int height = platform::SCREEN_ROWS * font.height_pixels;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(IMAGE_WIDTH_PIXELS * height * 3));
    for (int row = 0; row < platform::SCREEN_ROWS; ++row) {
        for (int column = 0; column < platform::SCREEN_COLUMNS; ++column) {
            const platform::Cell cell = frame.at(row, column);
            const Rgb foreground = VGA_PALETTE[cell.attribute & 0x0F];
            const Rgb background = VGA_PALETTE[(cell.attribute >> 4) & 0x07];
            const int glyph = glyph_for(font, cell.character);
            const bool line_drawing = cell.character >= 0xC0 && cell.character <= 0xDF;
            for (int y = 0; y < font.height_pixels; ++y) {
                for (int x = 0; x < CELL_WIDTH_PIXELS; ++x) {
                    bool lit = false;
                    if (x < glyph_width)
                        lit = font.pixel(glyph, x, y);
                    else if (x == 8 && line_drawing)
                        lit = font.pixel(glyph, 7, y);
                    const Rgb colour = lit ? foreground : background;
                    const std::size_t at = static_cast<std::size_t>(
                        ((row * font.height_pixels + y) * IMAGE_WIDTH_PIXELS + column * CELL_WIDTH_PIXELS + x)
                        * 3);
                    pixels[at] = colour.red;
                    pixels[at + 1] = colour.green;
                    pixels[at + 2] = colour.blue;
                }
            }
        }
    }
    return pixels;
}

void append_big_endian_32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_chunk(
    std::vector<std::uint8_t>& png, const char (&type)[5], const std::vector<std::uint8_t>& data)
{
    append_big_endian_32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, png.data() + type_start, static_cast<uInt>(png.size() - type_start));
    append_big_endian_32(png, static_cast<std::uint32_t>(crc));
}

// An 8-bit RGB PNG, every row unfiltered.
std::optional<std::vector<std::uint8_t>> encode_png(
    const std::vector<std::uint8_t>& pixels, int width, int height)
{
    const std::size_t row_bytes = static_cast<std::size_t>(width * 3);
    std::vector<std::uint8_t> filtered;
    filtered.reserve(static_cast<std::size_t>(height) * (row_bytes + 1));
    for (int y = 0; y < height; ++y) {
        filtered.push_back(0);
        const auto row
            = pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row_bytes);
        filtered.insert(filtered.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
    }
    uLongf compressed_size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> compressed(compressed_size);
    if (compress2(
            compressed.data(), &compressed_size, filtered.data(), static_cast<uLong>(filtered.size()), 9)
        != Z_OK)
        return std::nullopt;
    compressed.resize(compressed_size);

    std::vector<std::uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<std::uint8_t> header;
    append_big_endian_32(header, static_cast<std::uint32_t>(width));
    append_big_endian_32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), { 8, 2, 0, 0, 0 }); // 8 bits, RGB, deflate, no filter set, no interlace
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", compressed);
    append_chunk(png, "IEND", {});
    return png;
}

std::optional<std::string> read_input(const std::string& path)
{
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    std::string bytes;
    std::array<char, 16384> block {};
    std::size_t count = 0;
    while ((count = std::fread(block.data(), 1, block.size(), file)) > 0)
        bytes.append(block.data(), count);
    const bool failed = std::ferror(file) != 0;
    if (file != stdin)
        std::fclose(file);
    if (failed)
        return std::nullopt;
    return bytes;
}

bool write_output(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "screen_picture: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argument_count, char** arguments)
{
    std::string font_path;
    std::vector<std::string> paths;
    for (int i = 1; i < argument_count; ++i) {
        const std::string_view argument(arguments[i]);
        if (argument.starts_with("--font="))
            font_path = std::string(argument.substr(7));
        else if (argument.size() > 1 && argument.starts_with("-") && argument != "-")
            return fail("unknown option " + std::string(argument));
        else
            paths.emplace_back(argument);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "Usage: screen_picture [--font=FILE] INPUT|- OUTPUT.png\n");
        return 2;
    }
    if (font_path.empty()) {
        for (const char* candidate : FONT_CANDIDATES) {
            if (std::FILE* probe = std::fopen(candidate, "rb")) {
                std::fclose(probe);
                font_path = candidate;
                break;
            }
        }
        if (font_path.empty())
            return fail("no code page 437 console font found (Debian's console-data has "
                        "/usr/share/consolefonts/default8x16.psf.gz); name one with --font=FILE");
    }
    const std::optional<std::vector<std::uint8_t>> font_file = read_maybe_compressed(font_path);
    if (!font_file)
        return fail("cannot read the font " + font_path);
    const std::optional<ConsoleFont> font = parse_font(*font_file);
    if (!font)
        return fail(font_path + " is not a PSF console font with a Unicode table");
    const std::optional<std::string> input = read_input(paths[0]);
    if (!input)
        return fail("cannot read " + paths[0]);

    const std::vector<std::uint8_t> pixels = paint(caller_screen_after(*input), *font);
    const int height = platform::SCREEN_ROWS * font->height_pixels;
    const std::optional<std::vector<std::uint8_t>> png = encode_png(pixels, IMAGE_WIDTH_PIXELS, height);
    if (!png)
        return fail("cannot compress the picture");
    if (!write_output(paths[1], *png))
        return fail("cannot write " + paths[1]);
    return 0;
}
