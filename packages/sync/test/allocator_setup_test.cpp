#include "sync/allocator_setup.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kuvra {
namespace {

class AllocatorSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpAllocator(); }
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "AddressSanitizer serves every allocation from an allocator of its own";
#endif
    }
};

// A large answer let go: many small blocks freed, as a JSON tree of a directory frees them.
TEST_F(AllocatorSetup, SmallFreedBlocksAreMergedAsTheyAreFreed)
{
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

// An answer's buffers of a MiB or two come from the heap and stay there for the next answer,
// whatever was freed before; a buffer of a large answer is mapped and handed back when freed.
TEST_F(AllocatorSetup, BuffersOfAnAnswerStayBigOnesGoBack)
{
    struct Case {
        std::size_t bytes;
        bool mapped;
    };
    for (const Case &c : {Case{2 * 1024 * 1024, false}, Case{12 * 1024 * 1024, true}, Case{2 * 1024 * 1024, false}}) {
        SCOPED_TRACE(c.bytes);
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        void *block = std::malloc(c.bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, c.bytes);
        EXPECT_EQ(mallinfo2().hblkhd > mappedBefore, c.mapped);
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
        if (!c.mapped) { // kept at the top of the heap, not trimmed away
            EXPECT_GE(mallinfo2().keepcost, c.bytes);
        }
    }
}

} // namespace
} // namespace kuvra
