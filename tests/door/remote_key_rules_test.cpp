// The keys that bytes from the line give: the extended-key prefix as it always was, and the
// NUL or LF that a telnet client sends after the CR of Enter, which is part of that Enter
// however the bytes are split into reads, and must not eat the next key.
#include "door/key_input.h"
#include "door/remote_key_rules.h"
#include "drivers/serial_driver.h"
#include "support/door_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::uint16_t>;

// Bytes as they arrive, one string per read from the line, and the key each byte gives.
struct KeysCase {
    const char* what;
    std::vector<std::string> arrivals;
    Keys keys;
};

const std::string NUL(1, '\0');

// clang-format off
const KeysCase KEYS_CASES[] = {
    // The extended-key rule.
    { "plain bytes",                        { "ab\r" },                     { 'a', 'b', 13 } },
    { "NUL then 72",                        { NUL + "H" },                  { 0, 13 } },
    { "NUL, 14, 65",                        { NUL + "\x0e" "A" },           { 0, 0, 13 } },
    { "NUL then CR: a key of scan code 13, and no padding may follow it",
                                            { NUL + "\r" + NUL + "a" },     { 0, 13, 0, 13 } },
    // Enter from a telnet client, CR NUL or CR LF, whatever the read boundaries: the byte after
    // the CR belongs to the Enter.
    { "CR NUL then a key",                  { "\r" + NUL + "a" },           { 13, 0, 'a' } },
    { "CR NUL, the next key in a later read",
                                            { "\r" + NUL, "a" },            { 13, 0, 'a' } },
    { "CR, then NUL, then a key, each in a read of its own",
                                            { "\r", NUL, "i" },             { 13, 0, 'i' } },
    { "CR NUL twice",                       { "\r" + NUL + "\r" + NUL + "P" },
                                                                            { 13, 0, 13, 0, 'P' } },
    { "CR LF then a key",                   { "\r\na" },                    { 13, 0, 'a' } },
    { "CR, then LF, then a key, each in a read of its own",
                                            { "\r", "\n", "a" },            { 13, 0, 'a' } },
    { "CR LF twice, split after each CR",   { "\r", "\n\r", "\n" },          { 13, 0, 13, 0 } },
    { "a lone LF is a key",                 { "a\n", "\n" },                { 'a', 10, 10 } },
    { "an LF after CR NUL is a key",        { "\r" + NUL + "\n" },          { 13, 0, 10 } },
    { "only the first LF after a CR is its",
                                            { "\r\n\n" },                   { 13, 0, 10 } },
    // Only one NUL is padding: the next opens a key.
    { "CR NUL NUL 72",                      { "\r" + NUL + NUL + "H" },     { 13, 0, 0, 13 } },
    { "CR NUL then an extended key",        { "\r" + NUL, NUL + "H" },      { 13, 0, 0, 13 } },
    { "a NUL not after a CR",               { "a" + NUL + "H" },            { 'a', 0, 13 } },
    { "the second half of an extended key is no CR", { NUL + "\r", "\n" }, { 0, 13, 10 } },
};
// clang-format on

TEST(RemoteKeyRules, BytesGiveKeys)
{
    for (const KeysCase& c : KEYS_CASES) {
        door::RemoteKeyState state;
        Keys keys;
        for (const std::string& arrival : c.arrivals) {
            for (std::size_t index = 0; index < arrival.size(); ++index) {
                const auto byte = static_cast<std::uint8_t>(arrival[index]);
                keys.push_back(door::remote_key_for_byte(state, byte));
            }
        }
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

// The same cases through READ_REMOTE_KEY and the serial driver's receive queue, read until the
// queue is empty after each arrival, as the door's key polls do.
TEST(RemoteKeyRules, ReadRemoteKeyFollowsThem)
{
    for (const KeysCase& c : KEYS_CASES) {
        test_support::reset_door_state(true);
        Keys keys;
        for (const std::string& arrival : c.arrivals) {
            test_support::caller_types(arrival);
            while (drivers::SERIAL_BYTES_WAITING() != 0)
                keys.push_back(door::READ_REMOTE_KEY());
            EXPECT_EQ(door::READ_REMOTE_KEY(), 0) << c.what << ": nothing waits";
        }
        EXPECT_EQ(keys, c.keys) << c.what;
    }
    test_support::reset_door_state(false);
}

} // namespace
