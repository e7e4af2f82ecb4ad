// Reads a small text file the way the door's DOS-era readers did: text mode turns CR LF into
// LF and stops at a Ctrl-Z, and each read takes at most 80 characters (the rest of a longer
// line comes with the next read). Files written on Linux with LF alone read the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::size_t DOS_READ_LIMIT = 80;

enum class TextFileStatus { OK, MISSING, UNREADABLE };

class DosTextReader {
public:
    // Reads at most what `reads` reads can consume; the rest of a larger file is never read.
    TextFileStatus open(const char* path, std::size_t reads);
    // The same over bytes already read.
    void open_bytes(std::string_view raw);
    // The next read: up to 80 characters, ending with the LF when the line ended within them.
    // Nothing once the text is used up.
    std::optional<std::string> next_read();
    // The whole text as read, CR LF already made LF.
    std::string_view text() const { return text_; }

    static TextFileStatus check(const char* path);

private:
    std::string text_;
    std::size_t position_ = 0;
};

// The standard decimal conversion: leading white space, an optional sign, digits up to the
// first non-digit; no digits give 0. Values beyond the 32-bit range saturate.
std::int32_t decimal_number(std::string_view text);

} // namespace core
