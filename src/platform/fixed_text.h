// A text field of fixed capacity with a terminating zero, as the door's records keep them:
// assigning a longer text keeps only the first `Capacity` characters.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

template<std::size_t Capacity> class FixedText {
public:
    constexpr FixedText() = default;
    constexpr FixedText(std::string_view text) { assign(text); }

    constexpr void assign(std::string_view text)
    {
        length_ = text.size() < Capacity ? text.size() : Capacity;
        for (std::size_t i = 0; i < Capacity + 1; ++i)
            bytes_[i] = i < length_ ? text[i] : '\0';
    }
    constexpr FixedText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }

    constexpr std::string_view view() const { return { bytes_.data(), length_ }; }
    constexpr const char* c_str() const { return bytes_.data(); }
    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    static constexpr std::size_t capacity() { return Capacity; }
    constexpr char operator[](std::size_t index) const { return bytes_[index]; }

    constexpr bool operator==(const FixedText& other) const { return view() == other.view(); }
    constexpr bool operator==(std::string_view other) const { return view() == other; }

private:
    std::array<char, Capacity + 1> bytes_ {};
    std::size_t length_ = 0;
};

} // namespace platform
