// Result codes and the allocator, including its fatal end.
#include "hxlibs/hxcore/generic/memory/memory.h"
#include "hxlibs/hxcore/services/results/posix/result_posix.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

using HXCORE::MEMORY_LIBC;
using HXCORE::RESULT;

// Any value other than 0 counts as a failure, whatever its sign. four_cc puts the first character
// in the highest byte, so "sned" is 0x736E6564, a positive number, and it still holds against the
// -2 added later.
TEST(Result, PlusEqualsKeepsTheFirstFailure)
{
    struct CASE
    {
        int32_t start;
        int32_t added;
        int32_t expected;
        const char* why;
    } cases[] = {
        {0, 0, 0, "success stays success"},
        {0, -43, -43, "the first failure is taken"},
        {-43, 1, -43, "a later failure does not replace it"},
        {-43, 0, -43, "success does not clear it"},
        {HXCORE::four_cc("sned"), -2, 0x736E6564, "four-character codes are failures like any other"},
    };
    for (const CASE& c : cases)
    {
        RESULT result(c.start);
        result += RESULT(c.added);
        EXPECT_EQ(result.get_value(), c.expected) << c.why;
    }
}

// A status equal to the expected one becomes 0, as with -39 and -39. Any other status passes
// through unchanged, so -39 with -43 expected stays -39.
TEST(Result, CheckResultExcludingFiltersOnlyTheExpectedStatus)
{
    EXPECT_EQ(HXCORE::RESULT_POSIX::check_result_excluding(-39, -39).get_value(), 0);
    EXPECT_EQ(HXCORE::RESULT_POSIX::check_result_excluding(-39, -43).get_value(), -39);
    // The second argument has no part in the value: -5 comes back as it went in.
    EXPECT_EQ(HXCORE::RESULT_POSIX::check_result_dont_log(-5, 7).get_value(), -5);
}

TEST(Memory, ClearFlagZeroFillsAllocateAndWholeReallocatedBlock)
{
    auto* block = static_cast<unsigned char*>(MEMORY_LIBC::allocate(64, MEMORY_LIBC::FLAG_CLEAR));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0);
    // The block is made dirty first, so the zeros in bytes 0 to 63 below must come from the
    // reallocation. With FLAG_CLEAR a caller therefore loses the old contents.
    std::memset(block, 0xAB, 64);
    block = static_cast<unsigned char*>(MEMORY_LIBC::reallocate(block, 200, MEMORY_LIBC::FLAG_CLEAR));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(block[i], 0) << "the old contents are cleared too, at " << i;
    MEMORY_LIBC::free(block, 200);
}

// A null block makes reallocate allocate, and growing from 4 to 4096 bytes keeps the first 4. Size
// 0 frees the block and answers null, so no free follows at the end.
TEST(Memory, ReallocateKeepsContentsAndSizeZeroFrees)
{
    auto* block = static_cast<char*>(MEMORY_LIBC::reallocate(nullptr, 4));
    std::memcpy(block, "abcd", 4);
    block = static_cast<char*>(MEMORY_LIBC::reallocate(block, 4096));
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    EXPECT_EQ(MEMORY_LIBC::reallocate(block, 0), nullptr);
}

// A request for 0 bytes gives a block that is not null and has to be freed like any other. Freeing
// null is accepted.
TEST(Memory, ZeroSizedAllocationIsAUsableBlock)
{
    void* block = MEMORY_LIBC::allocate(0);
    EXPECT_NE(block, nullptr);
    MEMORY_LIBC::free(block);
    MEMORY_LIBC::free(nullptr);
}

TEST(Memory, CopyHelpers)
{
    char text[] = "abcdef";
    // Source and target overlap: "abcd" at 0 goes to 1. A plain copy from the front would read
    // bytes it had just written and give "aaaaaf".
    MEMORY_LIBC::copy_overlapped(text + 1, text, 4);
    EXPECT_STREQ(text, "aabcdf");
    // 0x141 cut to its low byte is 0x41, the letter A.
    MEMORY_LIBC::set(text, 0x141, 2);  // only the low byte counts
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[1], 'A');
    EXPECT_LT(MEMORY_LIBC::compare("abc", "abd", 3), 0);
    // A count of 0 compares nothing, so differing texts are equal.
    EXPECT_EQ(MEMORY_LIBC::compare("abc", "abd", 0), 0);
}

namespace
{
    // More than any machine has, so the C heap answers null.
    constexpr size_t IMPOSSIBLE = SIZE_MAX / 4;

    class COUNTING_HANDLER : public HXCORE::MEMORY_HANDLER
    {
    public:
        // The handler returns without freeing anything, so the repeated attempt fails as well and
        // the count goes up.
        void handle_failure(size_t size, int attempt) override
        {
            // Printing a word in place of the size keeps the expected text independent of the
            // width of size_t.
            std::printf("%d:%s ", attempt, size == IMPOSSIBLE ? "same" : "other");
        }
    };
}

// The failure ends the process, so the call runs in a child. The exit status keeps 8 bits: 'omem'
// is 0x6F6D656D, and its low byte 0x6D is 109.
TEST(Memory, WithoutAHandlerTheFirstFailureEndsTheProcessWithOmem)
{
    auto child = hx_testing::run_in_child([] { MEMORY_LIBC::allocate(IMPOSSIBLE); });
    EXPECT_EQ(child.status, 109) << "'omem' keeps its low byte 0x6D";
    EXPECT_EQ(child.output, "a memory allocation has failed");
}

TEST(Memory, AFailureOnAWorkerThreadEndsWithoutRunningStaticDestructors)
{
    // The main thread is still at work (here: waiting for the worker), so
    // static objects must not be torn down under it.
    auto child = hx_testing::run_in_child([] {
        struct MARK
        {
            ~MARK() { std::printf(" and static destructors ran"); }
        };
        // The static is constructed before the worker starts, so an ordinary exit would run its
        // destructor and add its text to the output compared below.
        static MARK mark;
        std::thread([] { MEMORY_LIBC::allocate(IMPOSSIBLE); }).join();
    });
    EXPECT_EQ(child.status, 109);
    EXPECT_EQ(child.output, "a memory allocation has failed") << "the text is flushed, nothing runs after it";
}

TEST(Memory, HandlerIsCalled31TimesThenTheProcessEnds)
{
    auto child = hx_testing::run_in_child([] {
        static COUNTING_HANDLER handler;
        // The handler is installed in the child, so the test process itself still has none, which
        // the first expectation of the next test relies on.
        HXCORE::MEMORY_BASE::set_memory_handler(&handler);
        MEMORY_LIBC::reallocate(nullptr, IMPOSSIBLE);
    });
    std::string expected;
    // Attempts are numbered from 1 and each call gets the size asked for. After the 31st call the
    // process ends with the same text and status as without a handler.
    for (int attempt = 1; attempt <= 31; ++attempt)
        expected += std::to_string(attempt) + ":same ";
    expected += "a memory allocation has failed";
    EXPECT_EQ(child.status, 109);
    EXPECT_EQ(child.output, expected);
}

TEST(Memory, SetMemoryHandlerReturnsThePreviousOne)
{
    COUNTING_HANDLER first, second;
    EXPECT_EQ(HXCORE::MEMORY_BASE::set_memory_handler(&first), nullptr);
    EXPECT_EQ(HXCORE::MEMORY_BASE::set_memory_handler(&second), &first);
    // Setting null also removes the pointer to second, which goes away with this test.
    EXPECT_EQ(HXCORE::MEMORY_BASE::set_memory_handler(nullptr), &second);
}
