// Telnet on a raw connection: commands and option negotiation taken out of what the caller
// sends, 0xFF doubled in what the door sends, and the few options that make the caller's
// terminal send each key as it is typed, leave the echo to the door and pass all eight bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drivers {

namespace telnet {
inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t SE = 240;
// The lowest byte that is a command after IAC (EOF of the line mode option).
inline constexpr std::uint8_t LOWEST_COMMAND = 236;

inline constexpr std::uint8_t OPTION_BINARY = 0;
inline constexpr std::uint8_t OPTION_ECHO = 1;
inline constexpr std::uint8_t OPTION_SUPPRESS_GO_AHEAD = 3;

// A subnegotiation that runs this long without its IAC SE has lost it: what follows is read
// as data again. Longer than any the door could be sent by a sane peer, since it takes up no
// option that has one.
inline constexpr std::size_t LONGEST_SUBNEGOTIATION = 512;
} // namespace telnet

class TelnetCodec {
public:
    // The door's opening negotiation, appended to `out` to be sent once when the line opens:
    // the door will echo, will suppress go-ahead and asks the caller to do the same, and both
    // sides go binary. The caller's answers then end the exchange without a reply.
    void start(std::string& out);

    // Takes the bytes as they arrived, in pieces split anywhere: the caller's data is appended
    // to `data`, the answers the door owes the caller's negotiation to `replies`.
    void decode(std::string_view in, std::string& data, std::string& replies);

    // The door's bytes as telnet data: every 0xFF doubled.
    static void encode(std::string_view in, std::string& out);

    // Whether the option is in effect on the door's side and on the caller's side.
    bool door_option_on(std::uint8_t option) const;
    bool caller_option_on(std::uint8_t option) const;

private:
    enum class Input : std::uint8_t {
        DATA,
        COMMAND, // after an IAC
        OPTION, // after IAC and one of WILL, WONT, DO, DONT
        SUBNEGOTIATION, // after IAC SB, until IAC SE
        SUBNEGOTIATION_COMMAND, // after an IAC inside a subnegotiation
    };
    // Each side of each option, after the "Q method" that keeps two parties from negotiating
    // for ever: a side changes only on a request it can grant, and an answer to a request of
    // the door's own is never answered again. The door never asks to turn an option off.
    enum class OptionState : std::uint8_t {
        OFF,
        ON,
        ASKED_ON, // the door asked for it and waits for the answer
    };
    struct Side {
        OptionState state = OptionState::OFF;
        // A refused offer is refused once: a peer that keeps offering gets no more replies.
        bool refused = false;
    };

    void take_command(std::uint8_t byte, std::string& data);
    void negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
    // An offer or request to turn the side on (WILL or DO) and one to turn it off (WONT or DONT).
    static void turn_on(Side& side, bool supported, std::uint8_t option, std::uint8_t agree,
        std::uint8_t refuse, std::string& replies);
    static void turn_off(Side& side, std::uint8_t option, std::uint8_t confirm, std::string& replies);

    Input input_ = Input::DATA;
    std::uint8_t verb_ = 0;
    std::size_t subnegotiation_length_ = 0;
    std::array<Side, 256> door_side_ {};
    std::array<Side, 256> caller_side_ {};
};

} // namespace drivers
