// A stress of resumed downloads whose kept bytes belong to another build of
// the same archive (same version and size, other bytes): every run must
// fetch the archive again from its first byte and install all three
// add-ons of the loopback server's list, in parts of 1 MB and as a stream,
// at the launcher's tick and with passes back to back. No pass may begin
// with the download stranded (no live connection, no attempt to come, no
// error). A run that stalls is reported with its log.
//
// Two resumes per mode and tick by default (a few seconds, so every run of
// the suites has it); HX_RESUME_STRESS_RUNS=N runs N, the stress proper
// (N in the hundreds takes minutes).
#include "autopatch/shared/code/autopatch_system.h"
#include "autopatch/shared/code/download_resume.h"
#include "autopatch/shared/tests/patch_server_fixture.h"
#include "autopatch/shared/tools/autopatch_runner.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
    using namespace autopatch_test;

    constexpr uint32_t PART_SIZE = 1048576;
    constexpr size_t CLIENT_BYTES = 3 * PART_SIZE + 12345;
    constexpr uint32_t STALL_LIMIT_MS = 60000;

    std::mutex log_lock;
    std::string run_log;

    void keep_line(const char*, const char* message, void*)
    {
        std::lock_guard<std::mutex> hold(log_lock);
        run_log += std::string(message) + "\n";
    }

    std::atomic<int> stranded_passes{0};

    void check_the_way_on(AUTOPATCH_SYSTEM& system)
    {
        if (system.stranded_download())
            ++stranded_passes;
    }

    class ResumeStress : public SERVED_CONTENT
    {
    };

    TEST_F(ResumeStress, KeptBytesOfAnotherBuildNeverStallARun)
    {
        const char* asked = std::getenv("HX_RESUME_STRESS_RUNS");
        const int runs = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 2;
        const std::string served = make_archive(
            "app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(CLIENT_BYTES, 7)}});
        const std::string other = hx_testing::read_file(make_archive(
            "app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(CLIENT_BYTES, 8)}}));
        const uint32_t size = static_cast<uint32_t>(hx_testing::read_file(served).size());
        ASSERT_GT(size, 3 * PART_SIZE);
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(keep_line, nullptr);
        AUTOPATCH_SYSTEM::set_pass_hook_for_tests(check_the_way_on);
        stranded_passes = 0;
        uint32_t seed = 12345;
        int stalled = 0;
        for (const std::string mode : {"parts", "stream"})
        {
            PATCH_SERVER server(content, R"({"mode": ")" + mode + R"(", "part_size": )" + std::to_string(PART_SIZE) +
                                             R"(, "chunk_size": 65536, "archives": {"app": {"file": ")" + served +
                                             R"("}}})");
            ASSERT_NE(server.port, 0);
            for (const uint32_t tick : {15u, 0u})
                for (int run = 0; run < runs; ++run)
                {
                    seed = seed * 1103515245u + 12345u;
                    const size_t cut = 1 + (seed >> 8) % std::min<size_t>(size, other.size());
                    SCOPED_TRACE(mode + " tick " + std::to_string(tick) + " cut at " + std::to_string(cut));
                    clear_add_ons_and_downloads();
                    put_file(downloads_folder() + "/app.tar.gz", other.substr(0, cut));
                    download_files::IDENTITY identity;
                    identity.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
                    identity.version = 7;
                    identity.size = size;
                    identity.path = "app";
                    put_file(downloads_folder() + "/app.tar.gz.id", download_files::encode_identity(identity));
                    {
                        std::lock_guard<std::mutex> hold(log_lock);
                        run_log.clear();
                    }
                    AUTOPATCH_RUNNER runner("127.0.0.1", server.port, tick, true);
                    const bool ended = runner.wait(STALL_LIMIT_MS);
                    const AUTOPATCH_RUNNER::SNAPSHOT seen = runner.snapshot();
                    if (!ended || seen.error_code != AUTOPATCH_ERROR_NONE || !seen.all_downloaded())
                    {
                        ++stalled;
                        std::lock_guard<std::mutex> hold(log_lock);
                        ADD_FAILURE() << "ended " << ended << ", error " << seen.error_code << ", status "
                                      << seen.status << ", " << seen.download_index << " of " << seen.download_count
                                      << " at " << seen.download_progress << "%\n"
                                      << run_log;
                    }
                }
        }
        AUTOPATCH_SYSTEM::set_pass_hook_for_tests(nullptr);
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
        EXPECT_EQ(stalled, 0);
        EXPECT_EQ(stranded_passes, 0);
    }
}
