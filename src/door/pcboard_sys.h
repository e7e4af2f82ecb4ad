// PCBOARD.SYS, the binary drop file in its two layouts, held open and locked from door open
// to door close so that the door can write it back in place. READ_PCBOARD_SYS itself is
// declared with the other readers in drop_files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace door {

// The longest PCBOARD.SYS the door takes: its length is kept as a 16-bit count for the
// write-back.
inline constexpr std::size_t MOST_PCBOARD_SYS_BYTES = 65535;

// A time of the older layout, a 4-byte single-precision number in the old Microsoft binary
// format, as whole seconds: truncated toward zero and held within the 16-bit range.
std::int16_t binary_format_seconds(std::span<const std::uint8_t, 4> bytes);

} // namespace door
