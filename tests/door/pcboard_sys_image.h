// PCBOARD.SYS images built field by field for the tests of door open and close and of the
// caller's time: the newer layout (":" at offset 114) and the older one, with the few fields
// those tests vary, and the 16-bit words they read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pcboard_sys_image {

inline void put(std::string& image, std::size_t offset, std::string_view text)
{
    image.replace(offset, text.size(), text);
}

inline void put_word(std::string& image, std::size_t offset, std::int16_t value)
{
    auto word = static_cast<std::uint16_t>(value);
    image[offset] = static_cast<char>(word & 0xFF);
    image[offset + 1] = static_cast<char>(word >> 8);
}

inline std::int16_t word_at(std::string_view image, std::size_t offset)
{
    return static_cast<std::int16_t>(
        static_cast<std::uint8_t>(image[offset]) | (static_cast<std::uint8_t>(image[offset + 1]) << 8));
}

// Whole seconds as the older layout's 4-byte binary-format number: a 24-bit mantissa with its
// implied top bit in the sign's place, and the exponent 128 + the number of binary digits.
inline std::string binary_format_seconds(std::uint16_t seconds)
{
    if (seconds == 0)
        return std::string(4, '\0');
    int digits = 0;
    while ((seconds >> digits) != 0)
        ++digits;
    std::uint32_t mantissa = static_cast<std::uint32_t>(seconds) << (24 - digits);
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(mantissa & 0xFF);
    bytes[1] = static_cast<char>((mantissa >> 8) & 0xFF);
    bytes[2] = static_cast<char>((mantissa >> 16) & 0x7F);
    bytes[3] = static_cast<char>(128 + digits);
    return bytes;
}

inline constexpr std::size_t MINUTES_LEFT_OFFSET = 109;
inline constexpr std::size_t NEWER_CREDIT_OFFSET = 78;
inline constexpr std::size_t OLDER_CREDIT_OFFSET = 119;

struct NewerLayout {
    std::string connect_speed = "14400";
    char graphics = 'Y';
    std::string first_name = "JOHN";
    std::string full_name = "JOHN DOE";
    std::string logon_time = "21:40";
    std::int16_t credit_minutes = 17;
    std::int16_t minutes_left = 60;
    std::string event_time = "22:00";
    bool event_active = false;
    bool event_slides = false;

    // 129 bytes.
    std::string bytes() const
    {
        std::string image(129, ' ');
        put(image, 0, "-1 0-1 0 ");
        put(image, 9, "-1");
        image[11] = graphics;
        put(image, 13, "38400");
        put(image, 18, connect_speed.substr(0, 5));
        put_word(image, 23, 321);
        put(image, 25, first_name.substr(0, 15));
        put(image, 40, "SECRET");
        put_word(image, 52, 21 * 60 + 40);
        put_word(image, 54, 12);
        put(image, 56, logon_time.substr(0, 5));
        put_word(image, 61, 90);
        put_word(image, NEWER_CREDIT_OFFSET, credit_minutes);
        put(image, 84, full_name.substr(0, 25));
        put_word(image, MINUTES_LEFT_OFFSET, minutes_left);
        image[111] = 7;
        put(image, 112, event_time.substr(0, 5));
        put(image, 117, event_active ? "-1" : " 0");
        put(image, 119, event_slides ? "-1" : " 0");
        put(image, 125, "1");
        put(image, 128, "Y");
        return image;
    }
};

struct OlderLayout {
    std::string connect_speed = "9600";
    std::string full_name = "ALICE SMITH";
    std::string first_name = "ALICE";
    std::uint16_t seconds_allowed = 3600;
    std::string logon_time = "21:35";
    std::int16_t credit_minutes = 23;
    // Offset 109 means nothing in this layout; the door must leave it alone.
    std::int16_t word_at_109 = 0x4242;

    // 128 bytes.
    std::string bytes() const
    {
        std::string image(128, ' ');
        put(image, 0, "-1 0-1 0 ");
        put(image, 10, connect_speed.substr(0, 4));
        put(image, 14, full_name.substr(0, 25));
        put(image, 41, first_name.substr(0, 15));
        put(image, 56, "-1");
        put(image, 58, "SECRET");
        put_word(image, 70, 9);
        put(image, 72, binary_format_seconds(0));
        put(image, 76, binary_format_seconds(seconds_allowed));
        put(image, 80, binary_format_seconds(0));
        put(image, 84, logon_time.substr(0, 5));
        put_word(image, MINUTES_LEFT_OFFSET, word_at_109);
        put_word(image, OLDER_CREDIT_OFFSET, credit_minutes);
        put(image, 125, "1");
        return image;
    }
};

} // namespace pcboard_sys_image
