// The telnet input filter and output escaping, and the door's side of option negotiation.
#include "drivers/telnet_codec.h"

namespace drivers {

namespace {

using namespace telnet;

// The options the door takes up, in the order its opening asks for them; every other option
// is refused on both sides.
struct OptionPolicy {
    std::uint8_t option;
    bool door_does; // the door agrees to DO and asks with WILL
    bool caller_does; // the door agrees to the caller's WILL and asks with DO
};

// clang-format off
constexpr OptionPolicy OPTION_POLICIES[] = {
    //  option                     door   caller
    // The door echoes what it wants shown; a caller's own echo would print every key twice.
    { OPTION_ECHO,                 true,  false },
    // Without go-ahead on both sides the caller's terminal sends each key as it is typed.
    { OPTION_SUPPRESS_GO_AHEAD,    true,  true },
    // Code page 437 and UTF-8 need all eight bits, both ways.
    { OPTION_BINARY,               true,  true },
};
// clang-format on

constexpr OptionPolicy NOT_SUPPORTED { 0, false, false };

const OptionPolicy& policy_for(std::uint8_t option)
{
    for (const OptionPolicy& policy : OPTION_POLICIES) {
        if (policy.option == option)
            return policy;
    }
    return NOT_SUPPORTED;
}

void append_negotiation(std::string& out, std::uint8_t verb, std::uint8_t option)
{
    out += static_cast<char>(IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

} // namespace

void TelnetCodec::start(std::string& out)
{
    for (const OptionPolicy& policy : OPTION_POLICIES) {
        if (policy.door_does && door_side_[policy.option].state == OptionState::OFF) {
            door_side_[policy.option].state = OptionState::ASKED_ON;
            append_negotiation(out, WILL, policy.option);
        }
        if (policy.caller_does && caller_side_[policy.option].state == OptionState::OFF) {
            caller_side_[policy.option].state = OptionState::ASKED_ON;
            append_negotiation(out, DO, policy.option);
        }
    }
}

void TelnetCodec::decode(std::string_view in, std::string& data, std::string& replies)
{
    for (const char character : in) {
        const auto byte = static_cast<std::uint8_t>(character);
        switch (input_) {
        case Input::DATA:
            if (byte == IAC)
                input_ = Input::COMMAND;
            else
                data += character;
            break;
        case Input::COMMAND:
            take_command(byte, data);
            break;
        case Input::OPTION:
            negotiate(verb_, byte, replies);
            input_ = Input::DATA;
            break;
        case Input::SUBNEGOTIATION:
            if (byte == IAC)
                input_ = Input::SUBNEGOTIATION_COMMAND;
            else if (++subnegotiation_length_ > LONGEST_SUBNEGOTIATION)
                input_ = Input::DATA;
            break;
        case Input::SUBNEGOTIATION_COMMAND:
            if (byte == SE) {
                input_ = Input::DATA;
            } else if (byte == IAC) {
                // A doubled 0xFF inside the subnegotiation's own bytes.
                input_
                    = ++subnegotiation_length_ > LONGEST_SUBNEGOTIATION ? Input::DATA : Input::SUBNEGOTIATION;
            } else {
                // Any other command ends a subnegotiation that lost its IAC SE, and is obeyed.
                take_command(byte, data);
            }
            break;
        }
    }
}

void TelnetCodec::take_command(std::uint8_t byte, std::string& data)
{
    input_ = Input::DATA;
    if (byte == IAC) {
        data += static_cast<char>(IAC);
    } else if (byte >= WILL && byte <= DONT) {
        verb_ = byte;
        input_ = Input::OPTION;
    } else if (byte == SB) {
        subnegotiation_length_ = 0;
        input_ = Input::SUBNEGOTIATION;
    } else if (byte < LOWEST_COMMAND) {
        // No command has this code: the caller sent a 0xFF without doubling it. The 0xFF is
        // lost, the byte after it is not.
        data += static_cast<char>(byte);
    }
    // The commands without an argument (go-ahead, no-operation, interrupt, erase ...) mean
    // nothing to a door that reads single keys.
}

void TelnetCodec::negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies)
{
    const OptionPolicy& policy = policy_for(option);
    switch (verb) {
    case WILL:
        turn_on(caller_side_[option], policy.caller_does, option, DO, DONT, replies);
        break;
    case WONT:
        turn_off(caller_side_[option], option, DONT, replies);
        break;
    case DO:
        turn_on(door_side_[option], policy.door_does, option, WILL, WONT, replies);
        break;
    case DONT:
        turn_off(door_side_[option], option, WONT, replies);
        break;
    default:
        break;
    }
}

void TelnetCodec::turn_on(Side& side, bool supported, std::uint8_t option, std::uint8_t agree,
    std::uint8_t refuse, std::string& replies)
{
    switch (side.state) {
    case OptionState::OFF:
        if (supported) {
            side.state = OptionState::ON;
            append_negotiation(replies, agree, option);
        } else if (!side.refused) {
            side.refused = true;
            append_negotiation(replies, refuse, option);
        }
        break;
    case OptionState::ASKED_ON:
        side.state = OptionState::ON;
        break;
    case OptionState::ON:
        break;
    }
}

void TelnetCodec::turn_off(Side& side, std::uint8_t option, std::uint8_t confirm, std::string& replies)
{
    switch (side.state) {
    case OptionState::ON:
        side.state = OptionState::OFF;
        append_negotiation(replies, confirm, option);
        break;
    case OptionState::ASKED_ON:
        // The caller refused what the door asked for.
        side.state = OptionState::OFF;
        break;
    case OptionState::OFF:
        break;
    }
}

void TelnetCodec::encode(std::string_view in, std::string& out)
{
    out.reserve(out.size() + in.size());
    for (const char character : in) {
        out += character;
        if (static_cast<std::uint8_t>(character) == IAC)
            out += character;
    }
}

bool TelnetCodec::door_option_on(std::uint8_t option) const
{
    return door_side_[option].state == OptionState::ON;
}

bool TelnetCodec::caller_option_on(std::uint8_t option) const
{
    return caller_side_[option].state == OptionState::ON;
}

} // namespace drivers
