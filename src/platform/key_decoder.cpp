// The key decoder: one sorted table of the sequences terminals send for their keys, looked up
// as the bytes come, and the grammar of control sequences for those the table does not know.
#include "platform/key_decoder.h"

#include "platform/control_characters.h"
#include "platform/pc_keys.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

constexpr char32_t DELETE = 0x7F;

struct KeySequence {
    std::string_view bytes; // what follows the ESC
    std::uint16_t key = 0;
};

// What xterm, the Linux console, VT100 and VT220 terminals, rxvt and tmux/screen send. CSI is
// ESC [, SS3 is ESC O; a terminal sends the SS3 form of the cursor keys when the program has
// asked for application mode, and of the keypad keys likewise.
constexpr KeySequence NAMED_SEQUENCES[] = {
    { "", ESC }, // a lone ESC, once the terminal has gone quiet

    // F1 to F5: SS3 on xterm, VT100 (PF1 to PF4) and tmux; CSI n ~ on VT220, rxvt and PuTTY;
    // CSI [ and a letter on the Linux console.
    { "OP", KEY_F1 },
    { "[11~", KEY_F1 },
    { "[[A", KEY_F1 },
    { "OQ", KEY_F2 },
    { "[12~", KEY_F2 },
    { "[[B", KEY_F2 },
    { "OR", KEY_F3 },
    { "[13~", KEY_F3 },
    { "[[C", KEY_F3 },
    { "OS", KEY_F4 },
    { "[14~", KEY_F4 },
    { "[[D", KEY_F4 },
    { "[15~", KEY_F5 },
    { "[[E", KEY_F5 },
    // F6 to F12: the same everywhere (the gaps at 16 and 22 are the VT220's).
    { "[17~", KEY_F6 },
    { "[18~", KEY_F7 },
    { "[19~", KEY_F8 },
    { "[20~", KEY_F9 },
    { "[21~", KEY_F10 },
    { "[23~", KEY_F11 },
    { "[24~", KEY_F12 },

    // The cursor keys: CSI normally, SS3 in application mode, rxvt's shifted (CSI, lower case)
    // and controlled (SS3, lower case) forms as the plain key.
    { "[A", KEY_UP },
    { "OA", KEY_UP },
    { "[a", KEY_UP },
    { "Oa", KEY_UP },
    { "[B", KEY_DOWN },
    { "OB", KEY_DOWN },
    { "[b", KEY_DOWN },
    { "Ob", KEY_DOWN },
    { "[C", KEY_RIGHT },
    { "OC", KEY_RIGHT },
    { "[c", KEY_RIGHT },
    { "Oc", KEY_RIGHT },
    { "[D", KEY_LEFT },
    { "OD", KEY_LEFT },
    { "[d", KEY_LEFT },
    { "Od", KEY_LEFT },

    // The editing keys: VT220 numbers (Find is Home, Select is End), xterm's letters, rxvt's
    // 7 and 8.
    { "[1~", KEY_HOME },
    { "[H", KEY_HOME },
    { "OH", KEY_HOME },
    { "[7~", KEY_HOME },
    { "[4~", KEY_END },
    { "[F", KEY_END },
    { "OF", KEY_END },
    { "[8~", KEY_END },
    { "[2~", KEY_INSERT },
    { "[3~", KEY_DELETE },
    { "[5~", KEY_PAGE_UP },
    { "[6~", KEY_PAGE_DOWN },
    { "[Z", KEY_SHIFT_TAB },

    // The keypad in application mode types what its keys show.
    { "OM", '\r' },
    { "OX", '=' },
    { "Oj", '*' },
    { "Ok", '+' },
    { "Ol", ',' },
    { "Om", '-' },
    { "On", '.' },
    { "Oo", '/' },
    { "Op", '0' },
    { "Oq", '1' },
    { "Or", '2' },
    { "Os", '3' },
    { "Ot", '4' },
    { "Ou", '5' },
    { "Ov", '6' },
    { "Ow", '7' },
    { "Ox", '8' },
    { "Oy", '9' },
};

// Alt and a letter arrives as ESC and the letter, shifted or not.
constexpr char ALT_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t ALT_LETTER_COUNT = std::size(ALT_LETTERS) - 1;

constexpr auto KEY_SEQUENCES = [] {
    std::array<KeySequence, std::size(NAMED_SEQUENCES) + ALT_LETTER_COUNT> table {};
    std::size_t count = 0;
    for (const KeySequence& named : NAMED_SEQUENCES)
        table[count++] = named;
    for (std::size_t index = 0; index < ALT_LETTER_COUNT; ++index) {
        const char letter = ALT_LETTERS[index];
        const char upper_case
            = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
        table[count++] = { std::string_view(&ALT_LETTERS[index], 1), alt_letter_key(upper_case) };
    }
    std::sort(table.begin(), table.end(),
        [](const KeySequence& left, const KeySequence& right) { return left.bytes < right.bytes; });
    return table;
}();

constexpr bool each_sequence_once_with_a_key()
{
    for (std::size_t index = 0; index < KEY_SEQUENCES.size(); ++index) {
        if (KEY_SEQUENCES[index].key == 0)
            return false;
        if (index > 0 && KEY_SEQUENCES[index - 1].bytes == KEY_SEQUENCES[index].bytes)
            return false;
    }
    return true;
}
static_assert(each_sequence_once_with_a_key());

enum class SequenceMatch { COMPLETE, PARTIAL, NONE };

struct TableLookup {
    SequenceMatch match = SequenceMatch::NONE;
    // The key of an entry that matches exactly, also when longer ones begin with it (ESC O is
    // Alt-O until a byte says it is SS3): what a timeout makes of it.
    std::optional<std::uint16_t> exact_key;
};

constexpr TableLookup look_up(std::string_view bytes)
{
    const auto* found = std::lower_bound(KEY_SEQUENCES.begin(), KEY_SEQUENCES.end(), bytes,
        [](const KeySequence& entry, std::string_view wanted) { return entry.bytes < wanted; });
    TableLookup result;
    if (found != KEY_SEQUENCES.end() && found->bytes == bytes) {
        result.exact_key = found->key;
        ++found;
    }
    // Every entry that begins with `bytes` sorts right after it.
    if (found != KEY_SEQUENCES.end() && found->bytes.starts_with(bytes))
        result.match = SequenceMatch::PARTIAL;
    else if (result.exact_key)
        result.match = SequenceMatch::COMPLETE;
    return result;
}

static_assert(look_up("").exact_key == ESC && look_up("").match == SequenceMatch::PARTIAL);
static_assert(look_up("O").match == SequenceMatch::PARTIAL && look_up("O").exact_key == alt_letter_key('O'));
static_assert(look_up("[1").match == SequenceMatch::PARTIAL && !look_up("[1").exact_key);
static_assert(look_up("[1~").match == SequenceMatch::COMPLETE);
static_assert(look_up("[1;").match == SequenceMatch::NONE);

constexpr bool is_parameter_byte(char byte)
{
    return byte >= 0x30 && byte <= 0x3F;
}
constexpr bool is_intermediate_byte(char byte)
{
    return byte >= 0x20 && byte <= 0x2F;
}
constexpr bool is_final_byte(char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}
constexpr bool is_digit(char byte)
{
    return byte >= '0' && byte <= '9';
}

constexpr bool all_digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char byte) { return is_digit(byte); });
}

// CSI or SS3 with at least one byte after its introducer: past the point where ESC could
// have been a key of its own or half of an Alt-letter.
constexpr bool control_sequence_begun(std::string_view bytes)
{
    return bytes.size() >= 2 && (bytes[0] == '[' || bytes[0] == 'O');
}

// The grammar of a control sequence that the table does not know, over the bytes after the
// ESC. CSI: parameter bytes, intermediate bytes, one final byte; rxvt ends its shifted keys
// with $, which is an intermediate byte elsewhere. The Linux console: CSI [ and one byte.
// SS3: parameter bytes (old xterm's modifiers) and one final byte.
constexpr SequenceMatch match_control_sequence(std::string_view bytes)
{
    if (bytes.empty() || (bytes[0] != '[' && bytes[0] != 'O'))
        return SequenceMatch::NONE;
    const bool csi = bytes[0] == '[';
    const std::string_view body = bytes.substr(1);
    if (body.empty())
        return SequenceMatch::PARTIAL;
    if (csi && body[0] == '[') {
        if (body.size() == 1)
            return SequenceMatch::PARTIAL;
        return body.size() == 2 && is_final_byte(body[1]) ? SequenceMatch::COMPLETE : SequenceMatch::NONE;
    }
    std::size_t index = 0;
    while (index < body.size() && is_parameter_byte(body[index]))
        ++index;
    if (index == body.size())
        return SequenceMatch::PARTIAL;
    if (csi && body[index] == '$' && index > 0 && index + 1 == body.size()
        && all_digits(body.substr(0, index)))
        return SequenceMatch::COMPLETE;
    while (csi && index < body.size() && is_intermediate_byte(body[index]))
        ++index;
    if (index == body.size())
        return SequenceMatch::PARTIAL;
    return index + 1 == body.size() && is_final_byte(body[index]) ? SequenceMatch::COMPLETE
                                                                  : SequenceMatch::NONE;
}

// A complete control sequence the table does not know may be a known key with modifiers:
// xterm's CSI 1 ; 5 A (Ctrl-Up), CSI 5 ; 3 ~ (Alt-PgUp) and CSI 1 ; 2 P (Shift-F1), old
// xterm's SS3 5 A, rxvt's CSI 5 ^ (Ctrl), CSI 5 @ (Ctrl-Shift) and CSI 5 $ (Shift). Each is
// taken as the plain key; anything else has no key.
std::optional<std::uint16_t> key_without_modifiers(std::string_view bytes)
{
    if (bytes.size() < 2 || bytes[1] == '[')
        return std::nullopt;
    const char introducer = bytes[0];
    char final_byte = bytes.back();
    // Only numbers: a private marker (CSI ? 1 ; 2 c) is a terminal's answer, not a key.
    const std::string_view parameters = bytes.substr(1, bytes.size() - 2);
    if (!std::all_of(
            parameters.begin(), parameters.end(), [](char byte) { return is_digit(byte) || byte == ';'; }))
        return std::nullopt;
    if (introducer == 'O') {
        const char ss3_letter[] = { 'O', final_byte };
        return look_up({ ss3_letter, 2 }).exact_key;
    }
    if (final_byte == '^' || final_byte == '@' || final_byte == '$')
        final_byte = '~';
    if (final_byte != '~') {
        // The modified forms end in a capital; rxvt's lower-case letters come unmodified only.
        if (final_byte < 'A' || final_byte > 'Z')
            return std::nullopt;
        const char csi_letter[] = { '[', final_byte };
        if (std::optional<std::uint16_t> key = look_up({ csi_letter, 2 }).exact_key)
            return key;
        // xterm sends F1 to F4 with modifiers as CSI, without them as SS3.
        if (final_byte >= 'P' && final_byte <= 'S') {
            const char ss3_letter[] = { 'O', final_byte };
            return look_up({ ss3_letter, 2 }).exact_key;
        }
        return std::nullopt;
    }
    const std::string_view number = parameters.substr(0, parameters.find(';'));
    if (number.empty() || number.size() > 2 || !all_digits(number))
        return std::nullopt;
    char numbered[5] = { '[' };
    std::size_t length = 1;
    for (char digit : number)
        numbered[length++] = digit;
    numbered[length++] = '~';
    return look_up({ numbered, length }).exact_key;
}

struct Classification {
    SequenceMatch match = SequenceMatch::NONE;
    std::optional<std::uint16_t> key; // for a complete sequence; none: it is swallowed
};

Classification classify(std::string_view bytes)
{
    const TableLookup found = look_up(bytes);
    if (found.match == SequenceMatch::COMPLETE)
        return { SequenceMatch::COMPLETE, found.exact_key };
    if (found.match == SequenceMatch::PARTIAL)
        return { SequenceMatch::PARTIAL, std::nullopt };
    const SequenceMatch grammar = match_control_sequence(bytes);
    if (grammar == SequenceMatch::COMPLETE)
        return { SequenceMatch::COMPLETE, key_without_modifiers(bytes) };
    return { grammar, std::nullopt };
}

} // namespace

void KeyDecoder::feed(std::uint8_t byte, std::vector<std::uint16_t>& keys)
{
    if (!has_pending()) {
        if (byte == ESC) {
            // A character cut short by ESC is dropped, as one cut short by any other byte is.
            utf8_.reset();
            append_pending(byte);
        } else {
            feed_character(byte, keys);
        }
        return;
    }
    const std::size_t length_before = pending_length_;
    append_pending(byte);
    const Classification found = classify(pending().substr(1));
    switch (found.match) {
    case SequenceMatch::COMPLETE:
        pending_length_ = 0;
        if (found.key)
            keys.push_back(*found.key);
        return;
    case SequenceMatch::PARTIAL:
        return;
    case SequenceMatch::NONE:
        // The byte continues nothing: what came before it is taken as it stands, and the byte
        // starts afresh. (A sequence that had outgrown the buffer lost its last byte to this
        // one; it is a control sequence cut short, which is dropped whatever that byte was.)
        pending_length_ = length_before;
        flush_pending(keys);
        feed(byte, keys);
        return;
    }
}

void KeyDecoder::flush_pending(std::vector<std::uint16_t>& keys)
{
    if (!has_pending())
        return;
    std::array<char, MAX_SEQUENCE_LENGTH> bytes {};
    const std::size_t length = pending_length_ - 1;
    std::copy_n(pending_.begin() + 1, length, bytes.begin());
    pending_length_ = 0;
    const std::string_view sequence(bytes.data(), length);
    // A control sequence cut short (a terminal that paused in the middle) is no key at all;
    // typing its bytes as characters would put garbage into the game.
    if (control_sequence_begun(sequence))
        return;
    // The longest beginning that is a key of its own; ESC alone always is.
    std::size_t key_length = sequence.size();
    std::optional<std::uint16_t> key;
    while (!(key = look_up(sequence.substr(0, key_length)).exact_key))
        --key_length;
    keys.push_back(*key);
    for (char rest : sequence.substr(key_length))
        feed(static_cast<std::uint8_t>(rest), keys);
}

void KeyDecoder::feed_character(std::uint8_t byte, std::vector<std::uint16_t>& keys)
{
    const std::optional<char32_t> code_point = utf8_.feed(byte);
    if (!code_point)
        return;
    if (*code_point == DELETE) {
        keys.push_back(KEY_BACKSPACE);
        return;
    }
    // NUL would read as "no key"; a character outside the code page (and U+FFFD for broken
    // UTF-8) has no code to give.
    const int character = cp437_from_unicode(*code_point);
    if (character > 0)
        keys.push_back(static_cast<std::uint16_t>(character));
}

void KeyDecoder::append_pending(std::uint8_t byte)
{
    if (pending_length_ == pending_.size())
        --pending_length_;
    pending_[pending_length_++] = static_cast<char>(byte);
}

} // namespace platform
