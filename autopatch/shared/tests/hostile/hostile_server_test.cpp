// Whole headless runs of the driver program against a patch server scripted
// to be hostile: each run must end with its error code, without a crash,
// without a file outside the driver's add-ons and temporary folders, and
// with bounded memory.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;

    // Peak resident memory a run may reach: the engine holds one receive
    // buffer of 1 MB, never an archive or a message body whole. Sanitizers
    // keep freed memory aside and add their shadow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr long PEAK_LIMIT_KB = 256 * 1024;
#else
    constexpr long PEAK_LIMIT_KB = 64 * 1024;
#endif

    // A skin is the smallest download of the content folder.
    const std::string SKIN = R"({"path": "viredudi", "type": "skin", "version": 3})";
    // A validation answer that cannot be read is refused and asked for
    // again on the next connection until the attempts run out; the server's
    // idle limit drops a connection left waiting.
    const std::string DROP_IDLE = R"("ping_interval_ms": 0, "idle_timeout_ms": 300)";

    std::string validation_fields(const std::string& fields)
    {
        return "{" + DROP_IDLE + R"(, "validation": {"fields": )" + fields + "}}";
    }
    // A composite record with this many components.
    std::string composite(int children)
    {
        std::string record = R"({"path": "m", "type": "misc", "children": [)";
        for (int i = 0; i < children; ++i)
            record += std::string(i ? ", " : "") + R"({"path": "c)" + std::to_string(i) + R"("})";
        return record + "]}";
    }
    // The skin is required and its 1400 is answered with this 1500 body.
    std::string part_fields(const std::string& fields, int times = 1)
    {
        return R"({"validation": {"records": [)" + SKIN + R"(]}, "actions": [{"on": "1400", "replace": true, "times": )" +
               std::to_string(times) + R"(, "send": {"id": 1500, "fields": )" + fields + "}}]}";
    }
    // The skin is required and served as these bytes.
    std::string skin_archive(const std::string& archive)
    {
        return R"({"validation": {"records": [)" + SKIN + R"(]}, "archives": {"viredudi": )" + archive + "}}";
    }
    std::string tar_entries(const std::string& escaping_name)
    {
        return skin_archive(R"({"tar_gz": [{"name": "skin.cfg", "text": "internal_version\n\t3\n"},
            {"name": ")" + escaping_name + R"(", "text": "escaped"}]})");
    }

    struct CASE
    {
        const char* name;
        std::string script;
        int32_t error;
    };

    // One CTest test per case, so that the cases run side by side and each
    // has the whole time-out to itself.
    std::vector<CASE> hostile_cases()
    {
        return {
            {"1300 of 1001 records",
             validation_fields(R"([["u32", 1001], ["repeat", 1001, [["record", {"path": "x"}]]]])"),
             AUTOPATCH_ERROR_CONNECT},
            {"1300 count far beyond the message", validation_fields(R"([["u32", 2147483647]])"), AUTOPATCH_ERROR_CONNECT},
            // No list of no records: a server that means none says 0.
            {"1300 negative count", validation_fields(R"([["i32", -1]])"), AUTOPATCH_ERROR_CONNECT},
            {"1300 path longer than the message",
             validation_fields(R"([["u32", 1], ["u16", 0], ["u16", 1], ["u16", 1], ["u8", 1], ["u32", 100000],
                 ["hex", "6162"]])"),
             AUTOPATCH_ERROR_CONNECT},
            {"1300 negative path length",
             validation_fields(R"([["u32", 1], ["u16", 0], ["u16", 1], ["u16", 1], ["u8", 1], ["i32", -1],
                 ["hex", "6162"]])"),
             AUTOPATCH_ERROR_CONNECT},
            {"1300 record of 1001 children", validation_fields(R"([["u32", 1], ["record", )" + composite(1001) + "]]"),
             AUTOPATCH_ERROR_CONNECT},
            {"oversize frame",
             "{" + DROP_IDLE + R"(, "actions": [{"on": "1200", "replace": true, "times": -1,
                 "send": {"frame_length": 10485760, "payload_hex": "00"}}]})",
             AUTOPATCH_ERROR_CONNECT},
            // The list is asked for again on the next connection.
            {"one oversize frame, then a good answer",
             "{" + DROP_IDLE + R"(, "actions": [{"on": "1200", "replace": true,
                 "send": {"frame_length": 10485760, "payload_hex": "00"}}]})",
             AUTOPATCH_ERROR_NONE},
            {"1500 chunk longer than the message", part_fields(R"([["u32", 0], ["u32", 100000], ["hex", "6162"]])"),
             AUTOPATCH_ERROR_EXTRACT},
            {"1500 negative chunk length", part_fields(R"([["u32", 0], ["i32", -1], ["hex", "6162"]])"),
             AUTOPATCH_ERROR_EXTRACT},
            // More than the archive in the list: refused at once.
            {"1500 negative remaining, again and again",
             part_fields(R"([["i32", -1], ["u32", 2], ["hex", "6162"], ["u8", 0], ["u32", 0]])", -1),
             AUTOPATCH_ERROR_SERVER},
            {"parts from byte 0 whatever the offset",
             R"({"part_size": 64, "chunk_size": 64, "validation": {"records": [)" + SKIN +
                 R"(]}, "faults": [{"kind": "parts_from_start", "times": -1}]})",
             AUTOPATCH_ERROR_SERVER},
            {"parts of no bytes",
             R"({"validation": {"records": [)" + SKIN + R"(]}, "faults": [{"kind": "empty_parts", "times": -1}]})",
             AUTOPATCH_ERROR_SERVER},
            {"tar entry climbing out", tar_entries("../../../../escaped.txt"), AUTOPATCH_ERROR_EXTRACT},
            {"tar entry with an absolute path", tar_entries("/tmp/escaped.txt"), AUTOPATCH_ERROR_EXTRACT},
            {"tar entry climbing out inside a folder", tar_entries("sub/../../../../../escaped.txt"),
             AUTOPATCH_ERROR_EXTRACT},
            {"gzip bomb", skin_archive(R"({"gzip_bomb": 1073741824})"), AUTOPATCH_ERROR_UNZIP},
            {"endless stream",
             R"({"mode": "stream", "validation": {"records": [)" + SKIN +
                 R"(]}, "faults": [{"kind": "endless_stream", "size": 3000000}]})",
             AUTOPATCH_ERROR_SERVER},
            {"endless stream of 4 GB",
             R"({"mode": "stream", "validation": {"records": [)" + SKIN +
                 R"(]}, "faults": [{"kind": "endless_stream", "times": -1}]})",
             AUTOPATCH_ERROR_SERVER},
            // An old server's record gives no size to hold the stream to:
            // the archive's check at the end still fails.
            {"endless stream, no size in the list",
             R"({"mode": "stream", "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3, "size": 0}]},
                 "faults": [{"kind": "endless_stream", "size": 3000000}]})",
             AUTOPATCH_ERROR_CORRUPT_DOWNLOAD},
            // After the first part, chunks of no bytes that say more follows,
            // without end: they keep the connection from ever being idle.
            {"a part that never ends",
             R"({"part_size": 64, "chunk_size": 64, "validation": {"records": [)" + SKIN +
                 R"(]}, "faults": [{"kind": "endless_part", "times": -1}]})",
             AUTOPATCH_ERROR_SERVER},
        };
    }

    class HostileServer : public ::testing::TestWithParam<CASE>
    {
    };

    TEST_P(HostileServer, EndsWithItsErrorInsideItsFolders)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const CASE& c = GetParam();
        const std::string cluster = "hostile";
        const std::set<std::string> before = files_under(hx_testing::temp_home());
        DRIVER_RESULT result;
        {
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster);
            result = driver.wait();
        }
        std::printf("[ hostile ] %-42s exit %d signal %d peak %ld kB %u ms\n", c.name, result.exit_status,
                    result.signal, result.peak_kb, result.elapsed_ms);
        std::fflush(stdout);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_status, c.error);
        EXPECT_GT(result.peak_kb, 0);
        EXPECT_LT(result.peak_kb, PEAK_LIMIT_KB);
        // The driver's log and the server's files are the test's own; the
        // installation's lock file is the driver's one file beside its
        // folders.
        for (const std::string& path : files_under(hx_testing::temp_home()))
        {
            if (before.count(path) || path == driver_root(cluster) + ".log" ||
                path == driver_root(cluster) + "/" + AUTOPATCH_SYSTEM::LOCK_FILE_NAME ||
                path.rfind(hx_testing::temp_home() + "/server", 0) == 0)
                continue;
            EXPECT_TRUE(is_inside(path, driver_add_ons(cluster)) || is_inside(path, driver_temp(cluster))) << path;
            // An escaping entry may not land beside the skin either.
            if (path.size() >= 12 && path.compare(path.size() - 12, 12, "/escaped.txt") == 0)
            {
                EXPECT_TRUE(is_inside(path, driver_add_ons(cluster) + "/skins/viredudi")) << path;
            }
        }
        EXPECT_FALSE(hx_testing::path_exists("/tmp/escaped.txt"));
    }

    // The case's name, as CTest names the test (words joined by '_').
    void PrintTo(const CASE& c, std::ostream* out)
    {
        for (const char* p = c.name; *p; ++p)
            *out << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    }

    INSTANTIATE_TEST_SUITE_P(Cases, HostileServer, ::testing::ValuesIn(hostile_cases()));
}
