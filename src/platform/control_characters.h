// The control characters the door's text and its terminals use, by name.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint8_t BEL = 0x07;
inline constexpr std::uint8_t BS = 0x08;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t ESC = 0x1B;

} // namespace platform
