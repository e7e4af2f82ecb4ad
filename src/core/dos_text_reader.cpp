// The DOS text-mode reader.
#include "core/dos_text_reader.h"

#include "platform/atomic_file.h"
#include "platform/data_files.h"

namespace core {

// Cleans up the text once, on opening, and then hands it out in short reads. open checks the path,
// reads a bounded number of bytes and passes them to open_bytes, which fills text_ and rewinds
// position_. next_read moves position_ forward until the text is used up. decimal_number keeps no
// state and works on whatever text it is given.
TextFileStatus DosTextReader::check(const char* path)
{
    if (!platform::regular_file_exists(path))
        return TextFileStatus::MISSING;
    return TextFileStatus::OK;
}

TextFileStatus DosTextReader::open(const char* path, std::size_t reads)
{
    text_.clear();
    position_ = 0;
    if (check(path) != TextFileStatus::OK)
        return TextFileStatus::MISSING;
    // Every read takes at most 80 characters, each of which may have cost a CR before its LF.
    std::size_t wanted = reads * (DOS_READ_LIMIT + 1) * 2;
    // Six reads, for example, ask for 6 * 81 * 2 = 972 bytes.
    const auto raw = platform::read_whole_file(path, wanted);
    if (!raw)
        return TextFileStatus::UNREADABLE;
    open_bytes(std::string(raw->begin(), raw->end()));
    return TextFileStatus::OK;
}

void DosTextReader::open_bytes(std::string_view raw)
{
    text_.clear();
    position_ = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char byte = raw[i];
        if (byte == '\x1a')
            break;
        // Only a CR directly before an LF is dropped; a lone CR stays in the text and counts as a
        // character.
        if (byte == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text_ += byte;
    }
}

std::optional<std::string> DosTextReader::next_read()
{
    if (position_ >= text_.size())
        return std::nullopt;
    std::size_t end = position_;
    // The line feed counts towards the limit, so 79 characters and their LF fit in one read. With
    // 80 characters, the LF comes alone in the next read.
    while (end < text_.size() && end - position_ < DOS_READ_LIMIT) {
        if (text_[end++] == '\n')
            break;
    }
    std::string read = text_.substr(position_, end - position_);
    position_ = end;
    return read;
}

std::int32_t decimal_number(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value one above INT32_MAX keeps further digits from overflowing the 64-bit
        // sum, and still lets a negative number reach INT32_MIN exactly.
        if (value > INT32_MAX)
            value = static_cast<std::int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace core
