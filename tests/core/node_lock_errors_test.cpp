// The node lock's file errors, in this process over a scratch directory: a lock file that is
// there and cannot be opened is a file error that names the file and the system's reason, the
// same while other all-nodes sessions play; it is never taken for another node's session. And a
// move of another node is never taken for a file error.
#include "core/node_lock.h"
#include "platform/data_files.h"
#include "platform/fault_point.h"
#include "support/scratch_directory.h"
#include "support/working_directory.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using core::NodeLockResult;

class NodeLockErrors : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::reset_fault_point();
        core::RELEASE_NODE_LOCK();
    }
    test_support::ScratchDirectory directory;
    test_support::WorkingDirectory inside { directory.path() };
};

TEST_F(NodeLockErrors, ALockFileThatCannotBeOpenedIsAFileErrorNotABusyNode)
{
    struct Case {
        const char* what;
        int failed_open; // counted from the start of the try
        const char* file;
    };
    const Case cases[] = {
        { "doorbusy.fil, which other sessions hold", 1, core::NODE_LOCK_FILE },
        { "vpoker.nodes, once doorbusy.fil is held", 2, core::NODE_SLOTS_FILE },
    };
    for (const Case& c : cases) {
        for (int error : { EIO, EACCES }) {
            SCOPED_TRACE(std::string(c.what) + " " + std::strerror(error));
            ASSERT_TRUE(inside.entered());
            // The lock file of the sessions that play; which process holds it does not matter,
            // since the open fails before any lock is asked for.
            ASSERT_TRUE(directory.write_file(core::NODE_LOCK_FILE, ""));
            platform::reset_fault_point();
            platform::fault_point().fail_kind = platform::FileCall::open;
            platform::fault_point().fail_call = c.failed_open;
            platform::fault_point().error = error;
            const NodeLockResult result = core::try_node_lock({ true, "2", "Ann" });
            EXPECT_TRUE(platform::fault_point().fired);
            platform::reset_fault_point();
            EXPECT_EQ(result, NodeLockResult::FAILED);
            const core::NodeLockFailure failure = core::node_lock_failure();
            EXPECT_EQ(failure.file, c.file);
            EXPECT_FALSE(failure.creating);
            EXPECT_EQ(failure.error, error);
            core::RELEASE_NODE_LOCK();
        }
    }
}

// A node making doorbusy.fil can lose its private name to a node that has just taken the lock and
// clears away what killed makers left: its link then finds no file. That is another node's
// move, not a file error: it looks again and plays (or finds the node busy).
TEST_F(NodeLockErrors, AMakerWhosePrivateNameWasTakenAwayLooksAgain)
{
    ASSERT_TRUE(inside.entered());
    platform::fault_point().fail_kind = platform::FileCall::link;
    platform::fault_point().fail_call = 1;
    platform::fault_point().error = ENOENT;
    EXPECT_EQ(core::try_node_lock({ false, "1", "Ann" }), NodeLockResult::TAKEN);
    EXPECT_TRUE(platform::fault_point().fired);
    platform::reset_fault_point();
    EXPECT_TRUE(directory.exists(core::NODE_LOCK_FILE));
    EXPECT_EQ(platform::names_in_working_directory("doorbusy.", ".tmp"), std::vector<std::string> {})
        << "no private name is left";
}

} // namespace
