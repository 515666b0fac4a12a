// Tick conversions, the processor description, call stacks and the
// debugger break.
#include "hxlibs/hxcore/generic/debugging/debugger.h"
#include "hxlibs/hxcore/generic/system/processor.h"
#include "hxlibs/hxcore/generic/timing/timing.h"
#include "hxlibs/hxcore/generic/strings/string.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>

using namespace HXCORE;

namespace
{
    // Copies the name into a std::string, so the result does not depend on the temporary objects
    // that hold the text.
    std::string routine_name(const void* address)
    {
        return DEBUGGER::get_routine_name(address).get_buffer().as_c8();
    }
}

TEST(Ticks, ConversionsRoundTrip)
{
    // Conversions must work before the timing service has been started.
    const TICKS ms(MILLISECONDS(2500));
    EXPECT_EQ(static_cast<MILLISECONDS>(ms), 2500);
    EXPECT_DOUBLE_EQ(static_cast<SECONDS>(ms), 2.5);
    EXPECT_EQ(static_cast<MICROSECONDS>(ms).count, 2500000);
    EXPECT_EQ(static_cast<NANOSECONDS>(ms).count, 2500000000LL);

    ASSERT_EQ(TIMING::initialise().get_value(), 0);
    // Every case is compared in nanoseconds, the finest unit here. 1.2345678905 s is 1234567890.5
    // ns, and the half is dropped rather than rounded up.
    struct CASE
    {
        const char* what;
        TICKS ticks;
        int64_t nanoseconds;
    } cases[] = {
        {"seconds truncate toward zero", TICKS(SECONDS(1.2345678905)), 1234567890},
        {"milliseconds", TICKS(MILLISECONDS(-7)), -7000000},
        {"microseconds", TICKS(MICROSECONDS(1500)), 1500000},
        {"nanoseconds", TICKS(NANOSECONDS(42)), 42},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(static_cast<NANOSECONDS>(c.ticks).count, c.nanoseconds) << c.what;
    EXPECT_DOUBLE_EQ(TICKS::get_ticks_ratio(TICKS(MILLISECONDS(3)), TICKS(MILLISECONDS(12))), 0.25);
    TIMING::shutdown();
}

TEST(Ticks, MillisecondsKeepTheLow32Bits)
{
    // 2^31 + 5 ms does not fit a signed 32-bit count; 2^32 + 7 wraps to 7.
    const int64_t past_int32 = (int64_t(1) << 31) + 5;
    EXPECT_EQ(static_cast<MILLISECONDS>(TICKS::from_raw(past_int32 * TICKS::ticks_per_millisecond)),
              static_cast<int32_t>(static_cast<uint32_t>(past_int32)));
    const int64_t past_uint32 = (int64_t(1) << 32) + 7;
    EXPECT_EQ(static_cast<MILLISECONDS>(TICKS::from_raw(past_uint32 * TICKS::ticks_per_millisecond)), 7);
}

TEST(Ticks, AllKindsReadOneForwardClock)
{
    const SYSTEM_TICKS first = TIMING::get_system_ticks();
    const PROCESS_TICKS process = TIMING::get_process_ticks();
    const THREAD_TICKS thread = TIMING::get_thread_ticks();
    usleep(2000);
    SYSTEM_TICKS last;
    SYSTEM_TICKS::get_current_value(last);
    // The raw values of different tick kinds can be compared only because all of them read the
    // same clock. The readings were taken in this order, so none may be below the one before it.
    EXPECT_LE(first.get_raw(), process.get_raw());
    EXPECT_LE(process.get_raw(), thread.get_raw());
    EXPECT_GE(static_cast<MILLISECONDS>(last - first), 2);
}

TEST(Processor, DescribesThisMachine)
{
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(PROCESSOR::get_kind(), 2u);
#elif defined(__powerpc__)
    EXPECT_EQ(PROCESSOR::get_kind(), 3u);
#else
    EXPECT_EQ(PROCESSOR::get_kind(), 0u);
#endif
    // A second query must give the same answer as the first.
    EXPECT_EQ(PROCESSOR::get_kind(), PROCESSOR::get_kind());
    EXPECT_EQ(PROCESSOR::get_max_threads(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_CONF)));
    // Current counts may be below the maximum, for example when a configured processor is offline,
    // so only the bounds are checked.
    EXPECT_GE(PROCESSOR::get_current_threads(), 1u);
    EXPECT_LE(PROCESSOR::get_current_threads(), PROCESSOR::get_max_threads());
    // Some containers hide the topology; where it is shown, cores never
    // outnumber logical processors.
    EXPECT_LE(PROCESSOR::get_current_cores(), PROCESSOR::get_max_cores());
    EXPECT_LE(PROCESSOR::get_max_cores(), PROCESSOR::get_max_threads());
    EXPECT_GE(PROCESSOR::get_speed_mhz(), 0.0);
}

TEST(Debugger, PrintAddsNothingAndPauseWithoutDebuggerReturns)
{
    // Runs in a child process so that its output can be compared as a whole and a fatal signal
    // shows up in its status instead of ending the test program.
    auto child = hx_testing::run_in_child([] {
        DEBUGGER::print("internal ");
        DEBUGGER::pause();  // an unattended SIGTRAP would end the child here
        DEBUGGER::print("error");
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "internal error");
}

// The probes have external linkage so that -rdynamic exports their names.
namespace stack_probe
{
    // Inlining would merge this frame into its caller and remove it from the captured stack, so
    // each probe is noinline.
    [[gnu::noinline]] int32_t innermost(CALL_STACK& stack, int32_t skip, int32_t max)
    {
        const int32_t found = DEBUGGER::get_current_stack(stack, skip, max);
        asm volatile("" ::: "memory");  // no tail call: this frame must stay
        return found;
    }

    // The unused double gives this probe a parameter list of its own, so the expected names also
    // check that parameter types are printed.
    [[gnu::noinline]] int32_t middle(CALL_STACK& stack, int32_t skip, int32_t max, double)
    {
        const int32_t found = innermost(stack, skip, max);
        asm volatile("" ::: "memory");
        return found;
    }

    [[gnu::noinline]] int32_t outer(CALL_STACK& stack, int32_t skip, int32_t max, const char*)
    {
        const int32_t found = middle(stack, skip, max, 0.5);
        asm volatile("" ::: "memory");
        return found;
    }

    [[gnu::noinline]] void* current_routine()
    {
        // The address is kept in a local and returned after the barrier, so the query is a real
        // call made from this frame and not a tail call.
        void* routine = DEBUGGER::get_current_routine();
        asm volatile("" ::: "memory");
        return routine;
    }
}

namespace
{
    void not_exported() {}
}

TEST(CallStack, CapturesTheCallersInOrderWithTheirNames)
{
    CALL_STACK stack;
    // With skip 1 the first stored routine is innermost, so the one frame dropped lies inside the
    // capture call itself.
    const int32_t found = stack_probe::outer(stack, 1, 57, "x");
    // The return value counts frames before skip is applied, while the stack stores only the rest.
    // More than 4 frames are needed here so that the calls below, limited to 3 and 4, really reach
    // their limits.
    ASSERT_GT(found, 4);
    ASSERT_EQ(stack.get_routine_count(), found - 1);
    // Innermost first. The names are demangled, which is why int32_t appears as int.
    const char* expected[] = {
        "stack_probe::innermost(HXCORE::CALL_STACK&, int, int)",
        "stack_probe::middle(HXCORE::CALL_STACK&, int, int, double)",
        "stack_probe::outer(HXCORE::CALL_STACK&, int, int, char const*)",
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(stack.get_routine_name(i).get_buffer().as_c8()), expected[i]) << "routine " << i;

    // max limits the frames found; skip drops the innermost ones.
    EXPECT_EQ(stack_probe::outer(stack, 3, 3, "x"), 3);
    EXPECT_EQ(stack.get_routine_count(), 0) << "nothing is left when n is not above skip";
    // Of the 4 frames found (the capture call, innermost, middle, outer) the first 2 are skipped.
    // Two remain, and slot 0 holds middle, which is expected[1].
    EXPECT_EQ(stack_probe::outer(stack, 2, 4, "x"), 4);
    ASSERT_EQ(stack.get_routine_count(), 2);
    EXPECT_EQ(routine_name(stack.get_routine(0)), expected[1]);
    EXPECT_EQ(stack.get_routine(2), nullptr) << "indices past the count read null";

    // An address inside the routine that asked.
    EXPECT_EQ(routine_name(stack_probe::current_routine()), "stack_probe::current_routine()");
}

TEST(CallStack, NamesOfAddressesWithoutSymbols)
{
    EXPECT_EQ(routine_name(reinterpret_cast<void*>(0x1)), "") << "no image holds it";
    // A routine with internal linkage has no exported symbol: the image's
    // path stands in for it.
    const std::string image = routine_name(reinterpret_cast<void*>(&not_exported));
    // Only part of the path is compared, because the directory depends on where the tests were
    // built.
    EXPECT_NE(image.find("hxcore_tests"), std::string::npos) << image;
}

TEST(CallStack, SetupAndReset)
{
    CALL_STACK stack;
    stack.setup(4);
    EXPECT_EQ(stack.get_routine_count(), 4);
    EXPECT_EQ(stack.get_routine(3), nullptr) << "new slots are zero";
    // Any non-null address will do, as the slot is only stored and read back. Slot 3 is the last
    // of the four, so the next line tests the first index outside.
    stack.set_routine(3, &stack);
    stack.set_routine(4, &stack);  // outside: ignored
    EXPECT_EQ(stack.get_routine(3), &stack);
    stack.setup(0);
    EXPECT_EQ(stack.get_routine_count(), 0);
    // Resetting a stack that is already empty must leave it empty.
    stack.reset();
    EXPECT_EQ(stack.get_routine_count(), 0);
}
