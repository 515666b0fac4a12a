// A thread whose start fails. Kept out of the thread suites: it needs a
// forked child with a small address-space limit, which the sanitizers'
// shadow memory cannot live with.
#include "hxlibs/hxcore/generic/threads/thread.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>

namespace
{
    class IDLE_THREAD : public HXCORE::THREAD
    {
    public:
        explicit IDLE_THREAD(uint32_t stack_size) : THREAD(stack_size) {}
        void request_stop() override {}

    protected:
        HXCORE::RESULT thread_main() override { return HXCORE::RESULT(0); }
    };

    long virtual_memory_bytes()
    {
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm)
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        return pages * 4096;
    }
}

TEST(Thread, FailedStartIsReportedAndCannotBeJoined)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit breaks the sanitizer runtime";
#endif
    auto child = hx_testing::run_in_child([] {
        // Room for small allocations, none for a 2 GiB stack.
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(virtual_memory_bytes()) + (64 << 20);
        setrlimit(RLIMIT_AS, &limit);
        IDLE_THREAD thread(0x80000000u);
        const int32_t result = thread.run().get_value();
        std::printf("%s state=%d join=%d", result < 0 ? "failed" : "started", thread.get_state(),
                    thread.join() ? 1 : 0);
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "failed state=4 join=0");
}
