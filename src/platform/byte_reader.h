// Reading and writing the door's own little-endian journals: numbers of a given width, byte runs
// and texts after their length, each read refused rather than run past the end of the bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Appends the low `width` bytes of the value, least significant first.
inline void put_number(std::vector<std::uint8_t>& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads the bytes from the start on; each call that finds too few bytes left says false.
class ByteReader {
public:
    explicit ByteReader(const std::vector<std::uint8_t>& bytes)
        : bytes_(bytes)
    {
    }
    // The four bytes of a layout's mark, as they are expected.
    bool magic(const std::array<std::uint8_t, 4>& expected)
    {
        if (bytes_.size() - at_ < expected.size()
            || !std::equal(
                expected.begin(), expected.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_)))
            return false;
        at_ += expected.size();
        return true;
    }
    bool number(std::uint64_t& value, int width)
    {
        if (bytes_.size() - at_ < static_cast<std::size_t>(width))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
        return true;
    }
    bool take(std::size_t count, std::vector<std::uint8_t>& out)
    {
        if (bytes_.size() - at_ < count)
            return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return true;
    }
    // A text after its length in one byte.
    bool text(std::string& out)
    {
        std::uint64_t length = 0;
        if (!number(length, 1) || bytes_.size() - at_ < length)
            return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return true;
    }
    bool at_end() const { return at_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

} // namespace platform
