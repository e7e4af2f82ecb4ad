// Typed keys and the pause after ESC, driven on a stopped clock: a lone ESC becomes a key only
// once the terminal has stayed quiet for the pause, a sequence typed within it is one key, and
// the event loop is always asked to wake when the pause ends, even after something else woke it
// first (or the ESC would wait for the next byte of any kind).
#include "platform/typed_keys.h"

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/pc_keys.h"
#include "support/stopped_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::TypedKeys;
using Keys = std::vector<std::uint16_t>;

constexpr std::int64_t PAUSE_US = TypedKeys::ESCAPE_PAUSE_US;

class TypedKeysOnTheLoop : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { platform::event_loop().reset(); }

    // A fresh reader on a loop whose only hook is its own, on the fixture's stopped clock.
    void start()
    {
        platform::event_loop().reset();
        typed = TypedKeys {};
        keys.clear();
        waits.clear();
        platform::event_loop().add_before_wait([this] { typed.before_wait(keys); });
        platform::event_loop().set_waiter(
            [this](std::vector<pollfd>&, std::int64_t now_us, std::int64_t wake_at_us) {
                waits.push_back(wake_at_us == INT64_MAX ? INT64_MAX : wake_at_us - now_us);
                return 0;
            });
        start_us = platform::clock().monotonic_us();
    }

    void type(std::string_view bytes)
    {
        typed.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), keys);
    }
    // Moves the clock to `at_us` after the start and makes one pass of the loop.
    void pass_at(std::int64_t at_us)
    {
        time.advance(start_us + at_us - platform::clock().monotonic_us());
        platform::event_loop().run_once(INT64_MAX);
    }
    // How long the last pass would have slept (INT64_MAX: until a descriptor or a signal).
    std::int64_t last_wait_us() const { return waits.empty() ? -1 : waits.back(); }

    test_support::StoppedTime time;
    TypedKeys typed;
    Keys keys;
    std::vector<std::int64_t> waits;
    std::int64_t start_us = 0;
};

TEST_F(TypedKeysOnTheLoop, ALoneEscapeIsAKeyOnlyAfterThePause)
{
    type("\x1b");
    EXPECT_EQ(keys, Keys {});
    pass_at(0);
    EXPECT_EQ(keys, Keys {}) << "at once";
    EXPECT_EQ(last_wait_us(), PAUSE_US) << "the loop sleeps no longer than the pause";
    pass_at(PAUSE_US - 1);
    EXPECT_EQ(keys, Keys {}) << "just before the pause ends";
    EXPECT_EQ(last_wait_us(), 1);
    pass_at(PAUSE_US);
    EXPECT_EQ(keys, Keys { platform::KEY_ESCAPE });
    EXPECT_LE(last_wait_us(), 0) << "the pass that found the key must not sleep on it";
    pass_at(PAUSE_US + 1);
    EXPECT_EQ(keys, Keys { platform::KEY_ESCAPE }) << "one ESC, once";
    EXPECT_EQ(last_wait_us(), INT64_MAX) << "nothing pending, nothing to wake for";
}

TEST_F(TypedKeysOnTheLoop, AWakeUpFromSomethingElseLeavesThePauseAsked)
{
    // A screen from the session wakes the loop a few times before the pause is over; every one
    // of those passes must still end its wait when the pause does.
    type("\x1b");
    for (const std::int64_t at_us : { std::int64_t { 0 }, PAUSE_US / 4, PAUSE_US / 2, PAUSE_US - 10 }) {
        SCOPED_TRACE("a pass " + std::to_string(at_us) + " us after the ESC");
        platform::event_loop().wake_no_later_than(0);
        pass_at(at_us);
        pass_at(at_us);
        EXPECT_EQ(last_wait_us(), PAUSE_US - at_us);
        EXPECT_EQ(keys, Keys {});
    }
    pass_at(PAUSE_US);
    EXPECT_EQ(keys, Keys { platform::KEY_ESCAPE });
}

struct TypingCase {
    const char* name;
    std::vector<std::string> writes; // each typed at the same moment, one write after another
    Keys keys_before_the_pause;
    Keys keys_after_it;
};

TEST_F(TypedKeysOnTheLoop, WhatIsTypedWithinThePauseIsOneKey)
{
    const TypingCase cases[] = {
        { "a cursor key in one write", { "\x1b[A" }, { platform::KEY_UP }, { platform::KEY_UP } },
        { "a cursor key split after ESC", { "\x1b", "[A" }, { platform::KEY_UP }, { platform::KEY_UP } },
        { "F5 byte by byte", { "\x1b", "[", "1", "5", "~" }, { platform::KEY_F5 }, { platform::KEY_F5 } },
        { "Alt-H", { "\x1b", "h" }, { platform::KEY_ALT_H }, { platform::KEY_ALT_H } },
        { "plain letters", { "ab" }, { 'a', 'b' }, { 'a', 'b' } },
    };
    for (const TypingCase& test : cases) {
        SCOPED_TRACE(test.name);
        start();
        for (const std::string& write : test.writes) {
            type(write);
            pass_at(0);
        }
        EXPECT_EQ(keys, test.keys_before_the_pause);
        pass_at(PAUSE_US);
        EXPECT_EQ(keys, test.keys_after_it);
    }
}

} // namespace
