// Little-endian integers and zero-filled text fields in byte arrays, for the door's binary
// record files: explicit codecs, no struct overlays.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::int16_t read_i16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::int16_t>(read_u16(bytes, offset));
}

inline std::int32_t read_i32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t value = static_cast<std::uint32_t>(bytes[offset])
        | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16)
        | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    return static_cast<std::int32_t>(value);
}

inline void write_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void write_i16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value)
{
    write_u16(bytes, offset, static_cast<std::uint16_t>(value));
}

inline void write_i32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value)
{
    auto word = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>((word >> (8 * i)) & 0xFF);
}

// A zero-terminated text field of `width` bytes: the text up to the first zero, or the whole
// field when no zero ends it (a damaged file must not make a reader run past the field).
inline std::string read_text(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
{
    std::string text;
    for (std::size_t i = 0; i < width && bytes[offset + i] != 0; ++i)
        text += static_cast<char>(bytes[offset + i]);
    return text;
}

// Writes at most width - 1 bytes of the text and fills the rest of the field with zeros.
inline void write_text(
    std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::string_view text)
{
    std::size_t length = std::min(text.size(), width - 1);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
        bytes.begin() + static_cast<std::ptrdiff_t>(offset + width), std::uint8_t { 0 });
    for (std::size_t i = 0; i < length; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

} // namespace platform
