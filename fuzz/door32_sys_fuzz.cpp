// Arbitrary bytes as a DOOR32.SYS. Whatever the lines hold, the record's texts stay within
// their fields, the flags and ports hold the values the reader gives them, the handle is a
// descriptor number or -1, and a local comm type, only, makes the caller local.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/door32_sys.h"
#include "door/door_info.h"
#include "fuzz_check.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    door::DOOR_INFO info;
    const door::Door32Line line = door::read_door32_sys_text(std::string(data, data + size), info);
    check(info.caller_name.size() <= 25 && info.caller_first_name.size() <= 14);
    check(info.node_text.size() >= 1 && info.node_text.size() <= 3);
    check(info.connect_speed.size() <= 5 && info.dte_rate.size() <= 5 && info.security_text.size() <= 5);
    check(info.colour <= 1 && info.screen_display && !info.write_back);
    check(line.handle >= -1);
    const bool local = line.comm_type == door::DOOR32_COMM_LOCAL;
    check(local == (info.connect_speed == "Local"));
    check(info.com_port == (local ? 0 : 1));
    check(info.connect_speed.view().find('L') == std::string_view::npos || local);
    return 0;
}
