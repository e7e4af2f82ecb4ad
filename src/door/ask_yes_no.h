// The caller's yes or no: Y or Enter is yes, N is no, anything else is ignored.
#pragma once

#include <cstdint>

namespace door {

std::uint16_t ASK_YES_NO();

} // namespace door
