// The DOS text-mode reader.
#include "core/dos_text_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

TextFileStatus DosTextReader::check(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return TextFileStatus::MISSING;
    return TextFileStatus::OK;
}

TextFileStatus DosTextReader::open(const char* path, std::size_t reads)
{
    text_.clear();
    position_ = 0;
    if (check(path) != TextFileStatus::OK)
        return TextFileStatus::MISSING;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return TextFileStatus::UNREADABLE;
    // Every read takes at most 80 characters, each of which may have cost a CR before its LF.
    std::size_t wanted = reads * (DOS_READ_LIMIT + 1) * 2;
    std::string raw(wanted, '\0');
    std::size_t have = 0;
    bool failed = false;
    while (have < wanted) {
        ssize_t got = ::read(fd, raw.data() + have, wanted - have);
        if (got > 0)
            have += static_cast<std::size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else {
            failed = got < 0;
            break;
        }
    }
    ::close(fd);
    if (failed)
        return TextFileStatus::UNREADABLE;
    raw.resize(have);
    open_bytes(raw);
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
