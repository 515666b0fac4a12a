// Random numbers: pages checked against the standard library's MT19937 as an
// independent oracle, the saveable index, scaling, the process-wide
// generator's seed, and passwords.
#include "tarn_libs/platform/code/random.h"
#include "tarn_libs/platform/code/platform.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    constexpr int32_t WIDE_SPAN = (1 << 30) - 1;  // the widest span in the contract

    // What a draw of the word y gives over [0, span]: floor(span * y / 2^31).
    int32_t scaled(uint32_t word, int32_t span)
    {
        // Also keeps the result below span: the largest y is 2^31 - 1. With span 1000, y = 2^30
        // gives 500.
        const uint32_t y = word & 0x7FFFFFFFu;  // the generator keeps 31 bits
        // The product needs up to 61 bits, so it is formed in 64 before the shift.
        return static_cast<int32_t>((uint64_t(span) * y) >> 31);
    }

    // The published inverse of MT19937's tempering, to recover a state word.
    uint32_t untemper(uint32_t y)
    {
        // A shift of 18 is more than half the word, so applying the same step twice cancels it.
        // The next step is its own inverse too, because the lowest set bit of its mask (17) moved
        // up by 15 leaves the word.
        y ^= y >> 18;
        y ^= (y << 15) & 0xEFC60000u;
        uint32_t x = y;
        // The low 7 bits of y are already right, and each round makes 7 more right: 14, 21, 28,
        // then all 32 after four rounds. The fifth changes nothing.
        for (int i = 0; i < 5; ++i)
            x = y ^ ((x << 7) & 0x9D2C5680u);
        y = x;
        x = y;
        // The same idea from the top, 11 bits at a time: 11 are right at the start, 22 after one
        // round and all 32 after two.
        for (int i = 0; i < 3; ++i)
            x = y ^ (x >> 11);
        return x;
    }

    std::vector<uint32_t> standard_page(uint32_t seed)
    {
        // 624 outputs are exactly one generation of the twister's state, so output i is the
        // tempered form of state word i. That is what lets the tests recover word 397 from
        // page[397].
        std::mt19937 oracle(seed);
        std::vector<uint32_t> outputs(624);
        for (uint32_t& word : outputs)
            word = oracle();
        return outputs;
    }
}

// The process-wide generator of a new process: earlier tests of this
// executable have drawn from this process's one, and forked children would
// share its state.
TEST(RandomGlobal, SeedComesFromTheKernelNotTheClock)
{
    auto child_index = [] {
        const hx_testing::CHILD_RESULT child =
            hx_testing::run_test_in_new_process("RandomGlobalChild.IndexOfANewProcess");
        const size_t at = child.output.find("index=");
        EXPECT_NE(at, std::string::npos) << child.output;
        // Without the marker the result is -1, whose low ten bits are all ones, so the position
        // checks below fail as well. The 6 skips the length of "index=".
        return at == std::string::npos ? -1 : static_cast<int32_t>(std::strtol(child.output.c_str() + at + 6, nullptr, 10));
    };
    const int32_t first = child_index();
    const int32_t second = child_index();
    EXPECT_EQ(first & 0x3FF, 0) << "a fresh generator stands at position 0";
    EXPECT_EQ(second & 0x3FF, 0);
    EXPECT_NE(first, second) << "two starts within the same second must not share a seed";
}

TEST(RandomGlobalChild, IndexOfANewProcess)
{
    // In an ordinary run of the whole suite this test only skips. It does its work when the test
    // above starts it by name.
    if (!hx_testing::in_new_test_process())
        GTEST_SKIP() << "runs in a process of its own, started by the test above";
    std::printf("index=%ld\n", static_cast<long>(get_random_index()));
    // Pushes the text out of the stdio buffer at once, so the parent can find it however this
    // process ends.
    std::fflush(stdout);
}

TEST(RandomSession, PagesAreStandardMt19937HandedOutFromTheTop)
{
    // The low ten bits of each seed are clear, because an index packs the seed above bit 9 and the
    // position, 0 to 623, below it.
    for (uint32_t seed : {0u, 1u << 10, 0x12345400u, 0xFFFFFC00u})
    {
        const std::vector<uint32_t> page = standard_page(seed);
        RANDOM_SESSION session;
        // Position 623 is the top of the page. Each draw hands out the word at the position and
        // steps down, so the loop below uses the whole page.
        session.set_random_index(static_cast<int32_t>(seed | 623));
        for (int position = 623; position >= 0; --position)
            ASSERT_EQ(session.get_random_number(0, WIDE_SPAN), scaled(page[position], WIDE_SPAN))
                << "seed " << seed << " position " << position;
        EXPECT_EQ(session.get_random_index(), -1) << "all ones once position 0 is handed out";

        // The next page is seeded from state word 397 of the used one.
        const uint32_t next_seed = untemper(page[397]) & ~0x3FFu;
        const std::vector<uint32_t> next = standard_page(next_seed);
        EXPECT_EQ(session.get_random_number(0, WIDE_SPAN), scaled(next[623], WIDE_SPAN)) << "seed " << seed;
        // The renewal starts at 623 and the draw above took that word, so 622 is next.
        EXPECT_EQ(static_cast<uint32_t>(session.get_random_index()), next_seed | 622);
    }
}

TEST(RandomSession, NewGeneratorHandsOutWordZeroThenRenews)
{
    const uint32_t seed = 0x00ABC000u;
    const std::vector<uint32_t> page = standard_page(seed);
    RANDOM_SESSION session;
    // Position 0 means one word is left. The first draw takes page[0], and the second must renew
    // the page and start from its top.
    session.set_random_index(static_cast<int32_t>(seed));
    EXPECT_EQ(session.get_random_number(0, WIDE_SPAN), scaled(page[0], WIDE_SPAN));
    EXPECT_EQ(session.get_random_index(), -1);
    const uint32_t next_seed = untemper(page[397]) & ~0x3FFu;
    EXPECT_EQ(session.get_random_number(0, WIDE_SPAN), scaled(standard_page(next_seed)[623], WIDE_SPAN));
}

TEST(RandomSession, IndexSavesAndRestoresTheGenerator)
{
    RANDOM_SESSION first;
    // Position 40 leaves 41 words (40 down to 0), so the 45 draws take 4 more from the renewed
    // page. The saved index then holds the new page's seed with position 619.
    first.set_random_index(0x5A5A5400 | 40);
    for (int i = 0; i < 45; ++i)  // across a page renewal
        first.get_random_number(0, 1000);
    const int32_t saved = first.get_random_index();
    std::vector<int32_t> expected;
    // These draws stay within the renewed page, so the saved seed and position are enough to
    // repeat them.
    for (int i = 0; i < 50; ++i)
        expected.push_back(first.get_random_number(0, 1000));

    RANDOM_SESSION second;
    second.set_random_index(saved);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(second.get_random_number(0, 1000), expected[i]) << i;

    RANDOM_SESSION limited;
    // 837 fits in the ten position bits but lies beyond the last word of a page.
    limited.set_random_index(0x00100000 | 837);
    EXPECT_EQ(limited.get_random_index(), 0x00100000 | 623) << "positions above 623 are limited";

    // The all-ones index after position 0 names another page entirely.
    RANDOM_SESSION used;
    used.set_random_index(0x00100000);
    used.get_random_number(0, WIDE_SPAN);
    ASSERT_EQ(used.get_random_index(), -1);
    RANDOM_SESSION restored;
    // Read as an index, -1 is seed 0xFFFFFC00 with position 1023, which is limited to 623. The
    // used generator instead renews from its own word 397, so saving at this point does not
    // preserve the sequence.
    restored.set_random_index(-1);
    EXPECT_EQ(restored.get_random_index(), static_cast<int32_t>(0xFFFFFC00u | 623));
    EXPECT_NE(restored.get_random_number(0, WIDE_SPAN), used.get_random_number(0, WIDE_SPAN));
}

TEST(RandomGlobal, RangesOfTheFreeFunctions)
{
    struct CASE
    {
        int32_t a;
        int32_t b;
        bool single;  // the one-argument form get_random_number(a)
        int32_t low;
        int32_t high;
        const char* why;
    } cases[] = {
        {10, 0, true, 0, 9, "n > 0: 0 .. n - 1"},
        {-10, 0, true, -10, -1, "n < 0: n .. -1"},
        {7, 3, false, 3, 6, "bounds in either order; the upper one is never returned"},
        {-2, 2, false, -2, 1, "across zero"},
    };
    for (const CASE& c : cases)
    {
        // 2000 draws over at most ten values leave practically no chance of missing one, so the
        // count below shows that both ends of the range are reached.
        std::set<int32_t> seen;
        for (int i = 0; i < 2000; ++i)
        {
            const int32_t value = c.single ? get_random_number(c.a) : get_random_number(c.a, c.b);
            ASSERT_GE(value, c.low) << c.why;
            ASSERT_LE(value, c.high) << c.why;
            seen.insert(value);
        }
        EXPECT_EQ(seen.size(), size_t(c.high - c.low + 1)) << c.why << ": every value turns up";
    }

    // Equal indexes before and after prove that no word was consumed, which the returned values
    // alone could not show.
    const int32_t index = get_random_index();
    EXPECT_EQ(get_random_number(0), 0);
    EXPECT_EQ(get_random_number(5, 5), 5);
    EXPECT_EQ(get_random_index(), index) << "nothing is drawn for n = 0 or equal bounds";

    // Outside the contract the offset is wrong, but the arithmetic stays
    // defined (the sanitizer build checks for signed overflow).
    get_random_number(INT32_MIN, INT32_MAX);
    get_random_number(INT32_MAX);
}

TEST(RandomGlobal, SetIndexReproducesTheFreeFunctions)
{
    set_random_index(0x13579800 | 300);
    const int32_t a = get_random_number(1000);
    const double b = get_random_double(1.0);
    // The same index is set again, so the integer and the double must be drawn in the same order
    // to match. Exact comparison is right here, since the same words go through the same
    // arithmetic.
    set_random_index(0x13579800 | 300);
    EXPECT_EQ(get_random_number(1000), a);
    EXPECT_EQ(get_random_double(1.0), b);
}

TEST(RandomGlobal, DoublesAreMillionths)
{
    for (int i = 0; i < 2000; ++i)
    {
        const double value = get_random_double(1.0);
        ASSERT_GE(value, 0.0);
        ASSERT_LE(value, 0.999999);
        const double millionths = value * 1000000.0;
        // The tolerance is needed because most multiples of 1/1000000 have no exact binary form.
        ASSERT_NEAR(millionths, std::round(millionths), 1e-6);

        const double ranged = get_random_double(2.0, 4.0);
        ASSERT_GE(ranged, 2.0);
        ASSERT_LT(ranged, 4.0);
    }
    RANDOM_SESSION session;
    session.set_random_index(0x77777400 | 10);
    const std::vector<uint32_t> page = standard_page(0x77777400u);
    // The same as floor(y * 1000000 / 2^31) for the 31-bit word y, so k runs from 0 to 999999. For
    // y = 2^30, k is 500000 and a limit of 250.0 would give 125.0. Position 10 in the index
    // selects page[10].
    const uint64_t k = (uint64_t(page[10] & 0x7FFFFFFFu) * 2000000u) >> 32;
    EXPECT_DOUBLE_EQ(session.get_random_double(250.0), double(k) * 250.0 / 1000000.0);
}

TEST(RandomPassword, RequestsAndTheTextsTheyGive)
{
    struct CASE
    {
        int16_t min_length;
        int16_t max_length;
        // As the checks below read them: 0x1 allows upper-case letters and 0x2 requires one, 0x4
        // allows digits and 0x8 requires one. A requirement without its permission is refused.
        uint8_t flags;
        bool valid;
        const char* why;
    } cases[] = {
        {4, 4, 0x3, true, "upper-case allowed and required"},
        {10, 12, 0x0, true, "lower-case only"},
        {8, 8, 0x4, true, "digits allowed"},
        {6, 9, 0xF, true, "both required"},
        {250, 400, 0x5, true, "max_length lowered to 256"},
        {3, 8, 0x0, false, "min_length of 3 or less"},
        {6, 5, 0x0, false, "min above max"},
        {4, 4, 0x8, false, "digits required but not allowed"},
        {4, 4, 0x2, false, "upper-case required but not allowed"},
        {300, 400, 0x0, false, "min above the lowered max"},
    };
    for (const CASE& c : cases)
    {
        // Lengths and characters are random, so a valid request is repeated. An invalid one is
        // tried once.
        for (int round = 0; round < 30; ++round)
        {
            // Room for the longest password, 256 characters, and its terminator.
            char target[300];
            const char* text = generate_random_password(c.min_length, c.max_length, c.flags, target);
            if (!c.valid)
            {
                EXPECT_EQ(text, nullptr) << c.why;
                break;
            }
            ASSERT_EQ(text, target) << c.why;
            const int length = static_cast<int>(std::strlen(text));
            const int max_length = c.max_length > 256 ? 256 : c.max_length;
            ASSERT_GE(length, c.min_length) << c.why;
            ASSERT_LE(length, max_length) << c.why;
            bool upper = false, digit = false;
            for (int i = 0; i < length; ++i)
            {
                const char ch = text[i];
                const bool is_lower = ch >= 'a' && ch <= 'z';
                const bool is_upper = ch >= 'A' && ch <= 'Z';
                const bool is_digit = ch >= '0' && ch <= '9';
                ASSERT_TRUE(is_lower || (is_upper && (c.flags & 0x1)) || (is_digit && (c.flags & 0x4)))
                    << c.why << ": '" << ch << "'";
                upper |= is_upper;
                digit |= is_digit;
            }
            // Only a required kind must appear; a kind that is merely allowed may be absent.
            EXPECT_TRUE(upper || !(c.flags & 0x2)) << c.why;
            EXPECT_TRUE(digit || !(c.flags & 0x8)) << c.why;
        }
    }
}

TEST(RandomPassword, WithoutATargetUsesTheSharedBufferAndVaries)
{
    const char* first = generate_random_password(12, 12, 0x5, nullptr);
    ASSERT_NE(first, nullptr);
    // Copied now, because the second call overwrites the buffer that first points to.
    const std::string kept = first;
    const char* second = generate_random_password(12, 12, 0x5, nullptr);
    EXPECT_EQ(first, second) << "the same buffer, overwritten";
    EXPECT_NE(kept, second);
}

TEST(RandomPassword, ClipboardOnlyWhenAsked)
{
    // A known text in the clipboard beforehand shows whether the quiet call touched it.
    set_clipboard_text("before");
    const char* quiet = generate_random_password(8, 8, 0x5, nullptr);
    ASSERT_NE(quiet, nullptr);
    char clipboard[64] = {};
    ASSERT_TRUE(get_clipboard_text(clipboard, sizeof clipboard));
    EXPECT_STREQ(clipboard, "before");

    // 0x15 is the 0x5 used above plus 0x10, the bit that asks for the copy to the clipboard.
    const char* copied = generate_random_password(8, 8, 0x15, nullptr);
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(get_clipboard_text(clipboard, sizeof clipboard));
    EXPECT_STREQ(clipboard, copied);
}
