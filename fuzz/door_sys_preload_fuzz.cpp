// Arbitrary bytes as DOOR.SYS read by the game before the door opens. Every text field of the
// record must stay within its capacity and end with its zero, none may keep its line feed,
// and the numbers must stay in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/door_sys_preload.h"
#include "core/dos_text_reader.h"
#include "door/door_info.h"
#include "fuzz_check.h"

using fuzz::check;

namespace {

template<std::size_t Capacity>
void check_field(const platform::FixedText<Capacity>& field, bool line_feed_allowed)
{
    check(field.size() <= Capacity);
    check(field.view().size() == field.size());
    check(field.c_str()[field.size()] == '\0');
    check(std::strlen(field.c_str()) <= field.size());
    if (!line_feed_allowed)
        check(field.view().find('\n') == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::DosTextReader reader;
    reader.open_bytes(std::string(data, data + size));
    door::DOOR_INFO info;
    core::read_door_sys_lines(reader, info);

    check_field(info.caller_name, false);
    check_field(info.caller_first_name, false);
    check_field(info.caller_city, false);
    check_field(info.security_text, false);
    check_field(info.node_text, false);
    check_field(info.connect_speed, false);
    check_field(info.dte_rate, false);
    check_field(info.logon_time, false);
    check_field(info.event_time, false);
    check(info.com_port >= 0 && info.com_port <= 2);
    check(info.colour == 0 || info.colour == 1);
    // A port of 0 is a local call, whatever speed the file gives.
    if (info.com_port == 0 && !info.connect_speed.empty())
        check(info.connect_speed == std::string_view("Local"));
    return 0;
}
