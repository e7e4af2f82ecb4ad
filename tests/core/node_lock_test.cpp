// Where an all-nodes session's locks lie: the node read from the drop file's node text, and the
// caller's place from the name, alike for the names a BBS may write for one caller.
#include "core/node_lock.h"

#include <gtest/gtest.h>

namespace {

TEST(NodeLockPlaces, TheNodeIsTheNodeTextsNumberAndAnythingElseIsNodeZero)
{
    const struct {
        const char* text;
        int node;
    } cases[] = {
        { "1", 1 },
        { "  3", 3 },
        { "12 ", 12 },
        { "999", 999 },
        { "", 0 },
        { "   ", 0 },
        { "A", 0 },
        { "1A", 0 },
        { "-2", 0 },
        { "1 2", 0 },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(core::node_number(entry.text), entry.node) << '"' << entry.text << '"';
}

TEST(NodeLockPlaces, OneCallerHasOnePlaceWhateverTheCapitalsAndOuterSpaces)
{
    const long long ann = core::caller_slot("Ann Player");
    EXPECT_EQ(core::caller_slot("ANN PLAYER"), ann);
    EXPECT_EQ(core::caller_slot("  ann player "), ann);
    // Places lie past every node's byte, and other names fall elsewhere.
    EXPECT_GT(ann, 999);
    for (const char* other : { "Ann Playe", "Ann  Player", "Bob Player", "Ann Player2", "" })
        EXPECT_NE(core::caller_slot(other), ann) << other;
}

} // namespace
