// Parsing the port option.
#include "drivers/port_option.h"

#include "drivers/driver_settings.h"
#include "platform/directory_names.h"
#include "platform/process_state.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace drivers {

namespace {

constexpr std::size_t OPTION_LIMIT = 15;
// A third colon at index 12 or later is not counted, though the kept text may run to 15
// characters.
constexpr std::size_t COLON_SCAN_LIMIT = 12;
constexpr std::size_t BASE_FIELD_LIMIT = 4;
constexpr std::size_t IRQ_FIELD_LIMIT = 2;
constexpr int HIGHEST_IRQ = 7;

// Text between the given colon and the next one, or the end of the text, cut to `limit`
// characters.
std::string field_after(const std::string& text, std::size_t colon, std::size_t limit)
{
    std::size_t start = colon + 1;
    std::size_t end = text.find(':', start);
    std::string field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return field.substr(0, limit);
}

// 0 when the text is no port option or a good one; otherwise its failure code.
int check_one(const char* option)
{
    // -1 means "not a port option", which makes CHECK_PORT_OPTION go on to its other argument.
    if (option == nullptr)
        return -1;
    std::string text(option);
    text = text.substr(0, OPTION_LIMIT);
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    // PORT may stand anywhere in the kept 15 characters, so a switch character in front of it does
    // no harm.
    if (text.find("PORT") == std::string::npos)
        return -1;
    std::size_t colons = 0;
    for (std::size_t i = 0; i < text.size() && i < COLON_SCAN_LIMIT; ++i)
        colons += text[i] == ':' ? 1 : 0;
    // Exactly two colons here guarantee that both searches below succeed and that the substr for
    // the IRQ starts within the text.
    if (colons != 2)
        return PORT_OPTION_MALFORMED;
    std::size_t first_colon = text.find(':');
    std::size_t second_colon = text.find(':', first_colon + 1);
    std::string base_field = field_after(text, first_colon, BASE_FIELD_LIMIT);
    std::string irq_field = text.substr(second_colon + 1, IRQ_FIELD_LIMIT);
    // Tested before the number is read, so a base address beginning with F cannot be given.
    if (!base_field.empty() && base_field[0] == 'F') {
        // The FOSSIL port would be the third field's first digit less one; no FOSSIL driver
        // answers on this system.
        if (!irq_field.empty())
            driver_settings().com_port = static_cast<std::int16_t>(irq_field[0] - '0' - 1);
        return PORT_OPTION_NO_FOSSIL;
    }
    // Hexadecimal, relying on the upper-casing above: 'F' is 70, less 55 is 15. "3F8" goes 3, 63,
    // 1016, which is 0x3F8.
    unsigned base = 0;
    for (char character : base_field) {
        unsigned digit = (character >= '0' && character <= '9') ? static_cast<unsigned>(character - '0')
                                                                : static_cast<unsigned>(character - 55);
        base = (base * 16 + digit) & 0xFFFF;
    }
    int irq = 0;
    for (char character : irq_field) {
        if (character < '0' || character > '9')
            break;
        irq = irq * 10 + (character - '0');
    }
    // The mask below is one byte with a bit for each IRQ, so 7 (0x80) is the highest that fits.
    if (irq > HIGHEST_IRQ)
        return PORT_OPTION_MALFORMED;
    // Reached only when every check has passed, so a malformed option leaves the earlier port
    // settings as they were. "PORT:3F8:4" stores base 0x3F8, IRQ 4, vector 12 and mask 0x10.
    auto& option_state = port_option();
    option_state.port_base = static_cast<std::uint16_t>(base);
    option_state.irq = static_cast<std::uint8_t>(irq);
    option_state.irq_vector = static_cast<std::uint8_t>(irq + 8);
    option_state.irq_mask = static_cast<std::uint8_t>(1u << irq);
    option_state.port_from_option = true;
    driver_settings().local_mode = false;
    return 0;
}

// The ttyS<n> entries of a directory, in the order of n.
std::vector<std::pair<long, std::string>> serial_device_names(const std::string& directory)
{
    constexpr std::string_view PREFIX = "ttyS";
    std::vector<std::pair<long, std::string>> names;
    for (const std::string& entry : platform::names_in_directory(directory)) {
        std::string_view name(entry);
        if (name.size() <= PREFIX.size() || name.substr(0, PREFIX.size()) != PREFIX)
            continue;
        std::string_view number = name.substr(PREFIX.size());
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })
            || number.size() > 6)
            continue;
        names.emplace_back(std::strtol(std::string(number).c_str(), nullptr, 10), std::string(name));
    }
    // Sorted by number rather than by name, which puts ttyS2 before ttyS10.
    std::sort(names.begin(), names.end());
    return names;
}

// The kernel's number for "no UART here".
constexpr int PORT_TYPE_UNKNOWN = 0;

} // namespace

const ComPortEntry* com_port_entry(int com_port)
{
    for (const auto& entry : COM_TABLE)
        if (entry.com_port == com_port)
            return &entry;
    return nullptr;
}

SerialDeviceSearch& serial_device_search()
{
    static platform::ProcessState<SerialDeviceSearch>& search
        = platform::lasting_state<SerialDeviceSearch>(platform::ResetStage::session);
    return *search;
}

// Prefers a device that reports both the base and the IRQ, then the lowest-numbered one at that
// base, then the usual name for the base from COM_TABLE. Empty when none of these is found.
std::string find_serial_device(std::uint16_t port_base, std::uint8_t irq, const SerialDeviceSearch& search)
{
    auto names = serial_device_names(search.directory);
    std::string at_base;
    for (const auto& name : names) {
        std::string path = search.directory + "/" + name.second;
        auto info = search.query ? search.query(path) : std::nullopt;
        if (!info || info->type == PORT_TYPE_UNKNOWN || info->port != port_base)
            continue;
        if (info->irq == irq)
            return path;
        if (at_base.empty())
            at_base = path;
    }
    if (!at_base.empty())
        return at_base;
    // Reached when no device reported this base, for instance because no query is set; the name
    // only has to exist in the directory.
    for (const auto& entry : COM_TABLE) {
        if (entry.port_base != port_base)
            continue;
        for (const auto& name : names)
            if (name.second == entry.device_name)
                return search.directory + "/" + name.second;
    }
    return {};
}

PortOption& port_option()
{
    static platform::ProcessState<PortOption>& state
        = platform::lasting_state<PortOption>(platform::ResetStage::session);
    return *state;
}

// The second argument is tried first, and the first one recognised as a port option decides alone,
// even when it fails. Any failure switches to local mode; with no port option in either, the
// result is 0 and the settings stay untouched.
int CHECK_PORT_OPTION(const char* first, const char* second)
{
    for (const char* option : { second, first }) {
        int result = check_one(option);
        if (result == -1)
            continue;
        if (result != 0)
            driver_settings().local_mode = true;
        return result;
    }
    return 0;
}

} // namespace drivers
