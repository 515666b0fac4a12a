// A shut-down while a part is being unpacked and the next one is on its
// way: the unpack stops, the part that still arrives is not kept in a part
// file, the archive keeps its checked bytes with its identity, and the
// next start asks for the archive from the size it holds.
#include "autopatch/shared/code/autopatch_system.h"
#include "autopatch/shared/tests/patch_server_fixture.h"
#include "autopatch/shared/tools/autopatch_runner.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;

    // Only for a run that hangs.
    constexpr uint32_t RUN_LIMIT_MS = 240000;
    // Parts larger than the receive buffer, so that a part in flight goes
    // on in its part file.
    constexpr uint32_t PART_SIZE = AUTOPATCH_SYSTEM::RECEIVE_BUFFER_SIZE * 3 / 2;
    constexpr size_t CLIENT_SIZE = 4 * PART_SIZE;

    // The shut-down, made from the unpack's first check (on the unpack's
    // own thread) once the server holds the next part half-sent and the
    // engine keeps it in its part file.
    struct SHUTDOWN_PLAN
    {
        const PATCH_SERVER* server = nullptr;
        std::string part_file;
        std::atomic<uint32_t> cancelled_at{0};
        std::atomic<bool> part_file_seen{false};
        std::atomic<bool> stalled_at_cancel{false};
    };
    SHUTDOWN_PLAN* shutdown_plan = nullptr;

    void shut_down_while_unpacking(uint32_t check)
    {
        SHUTDOWN_PLAN& plan = *shutdown_plan;
        if (plan.cancelled_at != 0)
            return;
        plan.part_file_seen = pump_until(
            [&] { return !plan.server->events("part_stalled").empty() && hx_testing::path_exists(plan.part_file); },
            [] {}, RUN_LIMIT_MS);
        plan.stalled_at_cancel = plan.server->events("part_resumed").empty();
        // As the launcher's main thread does when the player quits.
        AUTOPATCH_SYSTEM::internal_shutdown();
        plan.cancelled_at = check;
    }

    class AutopatchShutDown : public SERVED_CONTENT
    {
    };

    TEST_F(AutopatchShutDown, DuringAPartsUnpackKeepsTheArchiveForTheNextStart)
    {
        const std::string client = random_bytes(CLIENT_SIZE, 11);
        const std::string archive =
            make_archive("app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", client}});
        const std::string served = hx_testing::read_file(archive);
        ASSERT_GT(served.size(), 2u * PART_SIZE);
        const std::string common = R"("part_size": )" + std::to_string(PART_SIZE) + R"(, "chunk_size": 65536,
            "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}})";
        const std::string downloads = downloads_folder();
        const std::string staging = add_ons_root() + "/client/.app_7.staging";

        uint64_t kept = 0;
        {
            // The second part stops in its chunk after the one that passed
            // the receive buffer's size, so its part file exists, and goes
            // on after the shut-down has stopped the unpack of the first.
            const uint32_t stall_after = PART_SIZE + AUTOPATCH_SYSTEM::RECEIVE_BUFFER_SIZE + 2 * 65536;
            PATCH_SERVER server(content, "{" + common + R"(, "faults": [{"kind": "stall_part", "after": )" +
                                             std::to_string(stall_after) + R"(, "for_ms": 2000}]})");
            ASSERT_NE(server.port, 0);
            SHUTDOWN_PLAN plan;
            plan.server = &server;
            plan.part_file = downloads + "/app.tar.gz.part";
            shutdown_plan = &plan;
            AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(shut_down_while_unpacking);
            {
                AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
                ASSERT_TRUE(pump_until([&] { return plan.cancelled_at != 0; }, [] {}, RUN_LIMIT_MS));
                EXPECT_TRUE(plan.part_file_seen) << "the second part was not in its part file";
                EXPECT_TRUE(plan.stalled_at_cancel) << "the shut-down came after the second part went on";
                // The rest of the second part arrives after the stop: the
                // unpack and its staging folder are dropped then, while the
                // engine still runs.
                EXPECT_TRUE(pump_until([&] { return !server.events("part_resumed").empty(); }, [] {}, RUN_LIMIT_MS));
                EXPECT_TRUE(pump_until([&] { return !hx_testing::path_exists(staging); }, [] {}, RUN_LIMIT_MS))
                    << "the stopped unpack was not dropped";
                EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE) << "a shut-down is no failure";
                EXPECT_EQ(runner.snapshot().download_index, 0);
            }
            AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(nullptr);
            shutdown_plan = nullptr;
            EXPECT_EQ(server.events("message", 1400).size(), 2u) << "nothing is asked for after the shut-down";

            // The part file is gone; the archive stays with what names it,
            // holding checked bytes only: the first part and more.
            EXPECT_EQ(folder_names(downloads), (std::vector<std::string>{"app.tar.gz", "app.tar.gz.id"}));
            const std::string held = hx_testing::read_file(downloads + "/app.tar.gz");
            kept = held.size();
            EXPECT_GE(kept, PART_SIZE);
            EXPECT_LT(kept, served.size());
            EXPECT_TRUE(served.compare(0, held.size(), held) == 0) << "the archive holds bytes that were not served";
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/client/app_7"));
            EXPECT_EQ(installed_version("app"), -1);
        }

        // The next start asks from the size held and installs the whole.
        PATCH_SERVER server(content, "{" + common + "}");
        ASSERT_NE(server.port, 0);
        AUTOPATCH_RUNNER runner("127.0.0.1", server.port, 0, true);
        ASSERT_TRUE(runner.wait(RUN_LIMIT_MS)) << "the run did not end";
        EXPECT_EQ(runner.snapshot().error_code, AUTOPATCH_ERROR_NONE);
        const std::vector<std::string> requests = server.events("message", 1400);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(field(requests[0], "offset"), std::to_string(kept));
        EXPECT_EQ(hx_testing::read_file(add_ons_root() + "/client/app_7/client.bin"), client);
        EXPECT_EQ(installed_version("app"), 7);
        EXPECT_EQ(folder_names(downloads), std::vector<std::string>{});
    }
}
