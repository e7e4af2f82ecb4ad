// The PC's key codes, by name: a key with a character is its CP437 code; a key without one
// (a function key, a cursor key, Alt and a letter) is its scan code x 256, as the BIOS keyboard
// services gave them. The key decoder, the sysop's keys and the tests all use these names.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

constexpr std::uint16_t scan_code_key(std::uint16_t scan_code)
{
    return static_cast<std::uint16_t>(scan_code * 256);
}

inline constexpr std::uint16_t KEY_BACKSPACE = 8;
inline constexpr std::uint16_t KEY_TAB = 9;
inline constexpr std::uint16_t KEY_ENTER = 13;
inline constexpr std::uint16_t KEY_ESCAPE = 27;

inline constexpr std::uint16_t KEY_SHIFT_TAB = scan_code_key(15);
inline constexpr std::uint16_t KEY_F1 = scan_code_key(59);
inline constexpr std::uint16_t KEY_F2 = scan_code_key(60);
inline constexpr std::uint16_t KEY_F3 = scan_code_key(61);
inline constexpr std::uint16_t KEY_F4 = scan_code_key(62);
inline constexpr std::uint16_t KEY_F5 = scan_code_key(63);
inline constexpr std::uint16_t KEY_F6 = scan_code_key(64);
inline constexpr std::uint16_t KEY_F7 = scan_code_key(65);
inline constexpr std::uint16_t KEY_F8 = scan_code_key(66);
inline constexpr std::uint16_t KEY_F9 = scan_code_key(67);
inline constexpr std::uint16_t KEY_F10 = scan_code_key(68);
inline constexpr std::uint16_t KEY_HOME = scan_code_key(71);
inline constexpr std::uint16_t KEY_UP = scan_code_key(72);
inline constexpr std::uint16_t KEY_PAGE_UP = scan_code_key(73);
inline constexpr std::uint16_t KEY_LEFT = scan_code_key(75);
inline constexpr std::uint16_t KEY_RIGHT = scan_code_key(77);
inline constexpr std::uint16_t KEY_END = scan_code_key(79);
inline constexpr std::uint16_t KEY_DOWN = scan_code_key(80);
inline constexpr std::uint16_t KEY_PAGE_DOWN = scan_code_key(81);
inline constexpr std::uint16_t KEY_INSERT = scan_code_key(82);
inline constexpr std::uint16_t KEY_DELETE = scan_code_key(83);
inline constexpr std::uint16_t KEY_F11 = scan_code_key(133);
inline constexpr std::uint16_t KEY_F12 = scan_code_key(134);

// Alt and a letter gives the letter key's scan code: the keyboard's rows, left to right.
struct LetterRow {
    std::string_view letters;
    std::uint16_t first_scan_code = 0;
};
inline constexpr LetterRow LETTER_ROWS[] = {
    { "QWERTYUIOP", 16 },
    { "ASDFGHJKL", 30 },
    { "ZXCVBNM", 44 },
};

// 0 for anything but an upper-case letter.
constexpr std::uint16_t alt_letter_key(char upper_case_letter)
{
    for (const LetterRow& row : LETTER_ROWS) {
        const std::size_t column = row.letters.find(upper_case_letter);
        if (column != std::string_view::npos)
            return scan_code_key(static_cast<std::uint16_t>(row.first_scan_code + column));
    }
    return 0;
}

inline constexpr std::uint16_t KEY_ALT_H = alt_letter_key('H');
inline constexpr std::uint16_t KEY_ALT_N = alt_letter_key('N');
inline constexpr std::uint16_t KEY_ALT_X = alt_letter_key('X');

static_assert(KEY_F3 == 15616 && KEY_UP == 18432);
static_assert(KEY_ALT_H == 8960 && KEY_ALT_X == 11520 && KEY_ALT_N == 12544);

} // namespace platform
