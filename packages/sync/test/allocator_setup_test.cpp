#include "sync/allocator_setup.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kuvra {
namespace {

// The app sets the allocator up at its start, and these checks read the state of every arena of
// the process: each runs in a process of its own, started afresh, so that what the other tests of
// this program allocated before it (on other threads' arenas too) cannot show in the counts, in
// whatever order the tests are registered.
class AllocatorSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpAllocator(); }
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "AddressSanitizer serves every allocation from an allocator of its own";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// What a check run in its own process reports: nothing, and exit code 0, when it holds.
[[noreturn]] void finish(const std::string &failure)
{
    std::fputs(failure.c_str(), stderr);
    std::exit(failure.empty() ? 0 : 1);
}

// A large answer let go: many small blocks freed, as a JSON tree of a directory frees them.
TEST_F(AllocatorSetup, SmallFreedBlocksAreMergedAsTheyAreFreed)
{
    EXPECT_EXIT(
        {
            {
                std::vector<std::unique_ptr<std::string>> blocks;
                blocks.reserve(100000);
                for (int i = 0; i < 100000; ++i)
                    blocks.push_back(std::make_unique<std::string>(40, char('a' + i % 26)));
            }
            // No block waits unmerged for a later request to merge it (and all the others) at once.
            const struct mallinfo2 info = mallinfo2();
            finish(info.smblks == 0 && info.fsmblks == 0
                       ? std::string()
                       : "unmerged blocks: " + std::to_string(info.smblks) + ", "
                             + std::to_string(info.fsmblks) + " bytes\n");
        },
        ::testing::ExitedWithCode(0), "");
}

// An answer's buffers of a MiB or two come from the heap and stay there for the next answer,
// whatever was freed before; a buffer of a large answer is mapped and handed back when freed.
TEST_F(AllocatorSetup, BuffersOfAnAnswerStayBigOnesGoBack)
{
    EXPECT_EXIT(
        {
            struct Case {
                std::size_t bytes;
                bool mapped;
            };
            std::string failures;
            for (const Case &c :
                 {Case{2 * 1024 * 1024, false}, Case{12 * 1024 * 1024, true}, Case{2 * 1024 * 1024, false}}) {
                const std::string which = std::to_string(c.bytes) + " bytes: ";
                const std::size_t mappedBefore = mallinfo2().hblkhd;
                void *block = std::malloc(c.bytes);
                if (!block)
                    finish(which + "not allocated\n");
                std::memset(block, 1, c.bytes);
                if ((mallinfo2().hblkhd > mappedBefore) != c.mapped)
                    failures += which + (c.mapped ? "not mapped\n" : "mapped\n");
                std::free(block);
                if (mallinfo2().hblkhd != mappedBefore)
                    failures += which + "still mapped after it was freed\n";
                if (!c.mapped && mallinfo2().keepcost < c.bytes) // kept at the top of the heap, not trimmed
                    failures += which + "trimmed from the top of the heap\n";
            }
            finish(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kuvra
