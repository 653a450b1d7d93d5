#include "sync/allocator_setup.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace kuvra {
namespace {

// A large answer let go: many small blocks freed, as a JSON tree of a directory frees them.
TEST(AllocatorSetup, SmallFreedBlocksAreMergedAsTheyAreFreed)
{
    setUpAllocator();
    {
        std::vector<std::unique_ptr<std::string>> blocks;
        blocks.reserve(100000);
        for (int i = 0; i < 100000; ++i)
            blocks.push_back(std::make_unique<std::string>(40, char('a' + i % 26)));
    }
    // No block waits unmerged for a later request to merge it (and all the others) at once.
    const struct mallinfo2 info = mallinfo2();
    EXPECT_EQ(info.smblks, 0u);
    EXPECT_EQ(info.fsmblks, 0u);
}

} // namespace
} // namespace kuvra
