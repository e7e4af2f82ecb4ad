// Reading PCBOARD.SYS: the common head, then the newer layout (a ":" at byte 114, inside its
// event time) or the older one. A file shorter than its layout leaves the fields it does
// not reach as they were; one too short to hold the caller's first name describes no caller.
#include "door/pcboard_sys.h"

#include "door/door_info.h"
#include "door/drop_file_io.h"
#include "door/drop_files.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"
#include "platform/little_endian.h"
#include "platform/record_codec.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace door {

namespace {

using Image = std::span<const std::uint8_t>;
using platform::ByteField;

// The fields the door reads, in the order of the file.
struct CommonHead {
    static constexpr ByteField screen_display { 0, 2 };
    static constexpr ByteField printer_on { 2, 2 };
    static constexpr ByteField page_bell { 4, 2 };
    static constexpr ByteField caller_alarm { 6, 2 };
    static constexpr ByteField caller_area { 9, 20 }; // all spaces: no caller
    static constexpr ByteField layout_mark { 114, 1 };
};

struct NewerLayout {
    static constexpr ByteField error_correcting { 9, 2 };
    static constexpr ByteField graphics { 11, 1 };
    static constexpr ByteField dte_rate { 13, 5 };
    static constexpr ByteField connect_speed { 18, 5 };
    static constexpr ByteField user_record_number { 23, 2 };
    static constexpr ByteField first_name { 25, 15 };
    static constexpr ByteField logon_time { 56, 5 };
    static constexpr ByteField credit_minutes { 78, 2 };
    static constexpr ByteField full_name { 84, 25 };
    static constexpr ByteField minutes_remaining { 109, 2 };
    static constexpr ByteField node_number { 111, 1 };
    static constexpr ByteField event_time { 112, 5 };
    static constexpr ByteField event_active { 117, 2 };
    static constexpr ByteField event_slides { 119, 2 };
    static constexpr ByteField com_port_digit { 125, 1 };
};

struct OlderLayout {
    static constexpr ByteField connect_speed { 10, 4 };
    static constexpr ByteField full_name { 14, 25 };
    static constexpr ByteField first_name { 41, 15 };
    static constexpr ByteField graphics { 56, 2 };
    static constexpr ByteField user_record_number { 70, 2 };
    static constexpr ByteField time_allowed { 76, 4 };
    static constexpr ByteField logon_time { 84, 5 };
    static constexpr ByteField credit_minutes { 119, 2 };
    static constexpr ByteField error_correcting { 125, 1 };
};

constexpr std::uint8_t NODE_IN_LAST_BYTES = 255;
constexpr std::size_t NODE_DIGITS = 3;
constexpr std::size_t FULL_NAME_SPACES = 3;

bool holds(Image image, ByteField field)
{
    return field.offset + field.size <= image.size();
}

// The field's characters up to a zero, as the record's text fields end.
std::string field_chars(Image image, ByteField field)
{
    std::string text;
    for (std::size_t at = field.offset; at < field.offset + field.size && image[at] != 0; ++at)
        text += static_cast<char>(image[at]);
    return text;
}

// The "-1"/" 0" flags and the Y/N letters: the low bit of the first character.
void read_flag(Image image, ByteField field, bool& flag)
{
    if (holds(image, field))
        flag = (image[field.offset] & 1u) != 0;
}

template<std::size_t Capacity>
void read_text(Image image, ByteField field, platform::FixedText<Capacity>& text)
{
    if (holds(image, field))
        text = field_chars(image, field);
}

template<std::size_t Capacity>
void read_text_to_space(Image image, ByteField field, platform::FixedText<Capacity>& text)
{
    if (!holds(image, field))
        return;
    const std::string chars = field_chars(image, field);
    text = std::string_view(chars).substr(0, chars.find(' '));
}

template<typename Word> void read_word(Image image, ByteField field, Word& word)
{
    if (holds(image, field))
        word = static_cast<Word>(platform::read_u16(image, field.offset));
}

// A node of more than three digits keeps its last three, which still tell neighbouring
// nodes apart on the status line.
std::string node_text_of(unsigned node)
{
    std::string digits = std::to_string(node);
    return digits.size() > NODE_DIGITS ? digits.substr(digits.size() - NODE_DIGITS) : digits;
}

// Step 6 of the reader: false when the file describes no caller.
bool read_names(Image image, ByteField full_name, ByteField first_name)
{
    if (holds(image, full_name)) {
        const std::string name = field_chars(image, full_name);
        std::size_t cut = 0;
        std::size_t spaces = 0;
        for (; cut < name.size(); ++cut) {
            if (name[cut] == ' ' && ++spaces == FULL_NAME_SPACES)
                break;
        }
        door_info.caller_name = std::string_view(name).substr(0, cut);
    }
    if (!holds(image, first_name) || image[first_name.offset] == ' ')
        return false;
    read_text_to_space(image, first_name, door_info.caller_first_name);
    return true;
}

void read_newer_layout(Image image)
{
    auto& info = door_info;
    info.pcboard_older_layout = false;
    read_flag(image, NewerLayout::error_correcting, info.error_correcting);
    if (holds(image, NewerLayout::graphics) && image[NewerLayout::graphics.offset] != '7')
        info.colour = image[NewerLayout::graphics.offset] & 1u;
    read_text_to_space(image, NewerLayout::dte_rate, info.dte_rate);
    read_text_to_space(image, NewerLayout::connect_speed, info.connect_speed);
    read_word(image, NewerLayout::user_record_number, info.user_record_number);
    read_text(image, NewerLayout::logon_time, info.logon_time);
    read_word(image, NewerLayout::credit_minutes, info.credit_minutes);
    read_word(image, NewerLayout::minutes_remaining, info.minutes_granted);
    if (holds(image, NewerLayout::node_number)) {
        unsigned node = image[NewerLayout::node_number.offset];
        if (node == NODE_IN_LAST_BYTES)
            node = platform::read_u16(image, image.size() - 2);
        info.node_text = node_text_of(node);
    }
    read_text(image, NewerLayout::event_time, info.event_time);
    read_flag(image, NewerLayout::event_active, info.event_active);
    read_flag(image, NewerLayout::event_slides, info.event_slides);
    if (holds(image, NewerLayout::com_port_digit))
        info.com_port = static_cast<std::int16_t>(image[NewerLayout::com_port_digit.offset] - '0');
}

void read_older_layout(Image image)
{
    auto& info = door_info;
    info.pcboard_older_layout = true;
    if (holds(image, OlderLayout::connect_speed)) {
        read_text_to_space(image, OlderLayout::connect_speed, info.connect_speed);
        // The field holds four letters: "Loca" for a caller at the console.
        const bool local = image[OlderLayout::connect_speed.offset] == 'L';
        if (local && info.connect_speed.size() == OlderLayout::connect_speed.size)
            info.connect_speed = std::string(info.connect_speed.view()) + "l";
        info.com_port = local ? 0 : 1;
    }
    if (holds(image, OlderLayout::graphics))
        info.colour = image[OlderLayout::graphics.offset] & 1u;
    read_word(image, OlderLayout::user_record_number, info.user_record_number);
    if (holds(image, OlderLayout::time_allowed)) {
        std::span<const std::uint8_t, 4> bytes(image.data() + OlderLayout::time_allowed.offset, 4);
        info.time_allowed = static_cast<std::int16_t>(binary_format_seconds(bytes) / 60);
    }
    read_text(image, OlderLayout::logon_time, info.logon_time);
    read_word(image, OlderLayout::credit_minutes, info.credit_minutes);
    read_flag(image, OlderLayout::error_correcting, info.error_correcting);
}

} // namespace

std::int16_t binary_format_seconds(std::span<const std::uint8_t, 4> bytes)
{
    constexpr int EXPONENT_BIAS = 152; // 128 for the exponent, 24 for the mantissa's bits
    const int exponent = bytes[3];
    if (exponent == 0)
        return 0;
    const bool negative = (bytes[2] & 0x80u) != 0;
    const std::uint32_t mantissa = (static_cast<std::uint32_t>(bytes[2] | 0x80u) << 16)
        | (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
    const int shift = exponent - EXPONENT_BIAS;
    // The mantissa alone is at least 2 to the 23rd, far beyond 16 bits, so any shift to the
    // left is out of range and is held at the end of it.
    std::uint32_t whole = 0;
    if (shift >= 0)
        whole = UINT32_MAX;
    else if (shift > -24)
        whole = mantissa >> -shift;
    if (negative)
        return whole >= 32768u ? INT16_MIN : static_cast<std::int16_t>(-static_cast<std::int32_t>(whole));
    return whole >= 32767u ? INT16_MAX : static_cast<std::int16_t>(whole);
}

int READ_PCBOARD_SYS(const std::string& path)
{
    auto& info = door_info;
    platform::FileDescriptor file(open_drop_file(path.c_str(), true));
    if (!file.valid())
        return 1;
    // Denied to every other opener: an exclusive lock that another holder makes this open
    // fail. A file system that has no locks at all is used unlocked.
    if (platform::try_exclusive_file_lock(file.get()) == platform::FileLockResult::HELD_ELSEWHERE)
        return 1;
    const std::size_t length = drop_file_size(file.get());
    if (length > MOST_PCBOARD_SYS_BYTES)
        return 9;
    info.drop_image.assign(length, 0);
    info.drop_image.resize(read_from_start(file.get(), info.drop_image.data(), length));
    info.drop_image_length = static_cast<std::uint16_t>(info.drop_image.size());
    if (info.drop_image.empty())
        return 2;
    info.drop_kind = DK_PCBOARD_SYS;
    info.write_back = true;

    const Image image(info.drop_image);
    read_flag(image, CommonHead::screen_display, info.screen_display);
    read_flag(image, CommonHead::printer_on, info.printer_on);
    read_flag(image, CommonHead::page_bell, info.page_bell);
    read_flag(image, CommonHead::caller_alarm, info.caller_alarm);
    if (holds(image, CommonHead::caller_area)) {
        const auto area = image.subspan(CommonHead::caller_area.offset, CommonHead::caller_area.size);
        if (std::all_of(area.begin(), area.end(), [](std::uint8_t byte) { return byte == ' '; }))
            return 2;
    }
    const bool newer = holds(image, CommonHead::layout_mark) && image[CommonHead::layout_mark.offset] == ':';
    bool caller = false;
    if (newer) {
        read_newer_layout(image);
        caller = read_names(image, NewerLayout::full_name, NewerLayout::first_name);
    } else {
        read_older_layout(image);
        caller = read_names(image, OlderLayout::full_name, OlderLayout::first_name);
    }
    if (!caller)
        return 2;
    info.drop_file = file.release();
    return 0;
}

} // namespace door
