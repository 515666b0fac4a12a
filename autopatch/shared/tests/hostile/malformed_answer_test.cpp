// Answers a server may send that the driver must refuse and say why: counts
// and lengths below zero, and records that can never be installed (an add-on
// named like the launcher's own files, the client at version 0).
// Whole headless runs of the driver against the scripted patch server, read
// as a person reads them.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;

    // A refused answer is asked for again on the next connection until the
    // attempts run out; the server's idle limit drops a connection left
    // waiting.
    const std::string DROP_IDLE = R"("ping_interval_ms": 0, "idle_timeout_ms": 300)";

    // The fields of a skin record "viredudi" version 3, split where a case
    // puts its own field.
    const std::string HEAD = R"(["u16", 2], ["u16", 3], ["u16", 3], ["u8", 1], ["text", "viredudi"])";
    const std::string TITLE = R"(["text", "Viredudi"])";
    const std::string LOGO = R"(["u8", 1], ["i16", 0], ["i16", 0])";
    // Size (none given), child count, invalid flag.
    const std::string TAIL = R"(["u32", 0], ["i32", 0], ["u8", 1])";

    struct CASE
    {
        const char* name;
        std::string script;
        std::string refusal;  // the console's line, after "the validation answer was refused: "
    };

    std::string one_record(const std::string& fields, const std::string& options = "")
    {
        return "{" + DROP_IDLE + options + R"(, "validation": {"fields": [["u32", 1], )" + fields + "]}}";
    }

    // Each case but the record count is a whole record that read, before,
    // as one with no children or an empty text, and was installed; and the
    // record count read as a list of no records, nothing required. A count
    // or length of the protocol is never below zero: such an answer is
    // malformed, refused as one of 1001 records is, with its cause. Each
    // refusal is one of the ten attempts, each on a connection of its own
    // (each used to count twice: five connections), said once as what it
    // was, never as "no connection", and the run's cause names the last.
    TEST(MalformedAnswer, ACountOrLengthBelowZeroIsRefusedWithItsCause)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string record = "record 1 of 1: \"viredudi\": ";
        const CASE cases[] = {
            {"record count", "{" + DROP_IDLE + R"(, "validation": {"fields": [["i32", -1]]}})",
             "its record count is -1, below zero"},
            {"child count",
             one_record(HEAD + ", " + TITLE + R"(, ["u16", 0], )" + LOGO + R"(, ["u32", 0], ["i32", -1], ["u8", 1])"),
             record + "child count -1 is below zero"},
            {"title length", one_record(HEAD + R"(, ["i32", -1], ["u16", 0], )" + LOGO + ", " + TAIL),
             record + "title length -1 is below zero"},
            {"description line length",
             one_record(HEAD + ", " + TITLE + R"(, ["u16", 1], ["i32", -2147483648], )" + LOGO + ", " + TAIL),
             record + "description line 1 has the length -2147483648, below zero"},
            // The old form (no version word) carries one description text
            // and ends at the logo.
            {"old form's description length",
             one_record(HEAD + ", " + TITLE + R"(, ["i32", -1], )" + LOGO, R"(, "version": 1000)"),
             record + "description length -1 is below zero"},
            // Refused before as well.
            {"path length",
             one_record(R"(["u16", 2], ["u16", 3], ["u16", 3], ["u8", 1], ["i32", -1], ["hex", "6162"])"),
             "record 1 of 1: path length -1 is outside 1 to 127"},
        };
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string cluster = "below_zero" + std::to_string(++run);
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster);
            EXPECT_EQ(driver.wait().exit_status, AUTOPATCH_ERROR_CONNECT);
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_TRUE(cause_said_once(log));
            // Each refusal said once, in the engine's line.
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the validation answer was refused: " + c.refusal +
                                                    "\n"),
                      AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS)
                << log;
            EXPECT_NE(log.find("Result: " + std::string(AUTOPATCH_SYSTEM::get_error_str(AUTOPATCH_ERROR_CONNECT))),
                      std::string::npos)
                << log;
            const std::string refused = "the server's validation answer was refused: " + c.refusal;
            EXPECT_NE(log.find("\nCause: the patch run failed: giving up: 10 connection attempts failed; the last: " +
                               refused + "\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(server.events("connect").size(), size_t{AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS});
            EXPECT_EQ(server.events("message", 1200).size(), size_t{AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS});
            for (const char* unsaid : {"Nothing to download", "to download:", "Everything is working as expected",
                                       "No connection to the patch server", "Attempt "})
                EXPECT_EQ(log.find(unsaid), std::string::npos) << unsaid << " said in:\n" << log;
            EXPECT_FALSE(hx_testing::path_exists(driver_add_ons(cluster) + "/skins/viredudi"));
            EXPECT_TRUE(server.events("message", 1400).empty());
        }
    }

    // Records that can never be installed are refused with error 6 before
    // their archive is asked for, the cause naming why. A miscellaneous
    // add-on named like the add-ons root's own files would replace the
    // client, every skin or the record (and the cause said "its bytes could
    // not be unpacked"); the client at version 0 was fetched and installed
    // as "app_0" at every start, which the launcher takes for no version
    // folder. Nothing is fetched for them; the skin listed after them is
    // not reached either, as after any error.
    TEST(MalformedAnswer, ARecordThatCanNeverBeInstalledIsRefusedWithItsReason)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::string reserved = "\" is reserved for the launcher's own files in the add-ons folder";
        const struct
        {
            std::string path;
            const char* type;
            int version;
            std::string marker;  // the file its archive holds
            std::string reason;
        } cases[] = {
            {"client", "misc", 1, "defaults.cfg", "its name \"client" + reserved},
            {"skins", "misc", 1, "defaults.cfg", "its name \"skins" + reserved},
            {"add_ons.bin", "misc", 1, "defaults.cfg", "its name \"add_ons.bin" + reserved},
            {"add_ons.bin.tmp", "misc", 1, "defaults.cfg", "its name \"add_ons.bin.tmp" + reserved},
            {"app", "app", 0, "autopatch.cfg",
             "the client's folder name cannot carry version 0: app_0 is no version folder (versions start at 1), "
             "and no client would be started from it"},
        };
        int run = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path + " version " + std::to_string(c.version));
            const std::string cluster = "never" + std::to_string(++run);
            const std::string archive = make_archive(c.path, {{c.marker, "version\n\t1\n"}});
            PATCH_SERVER server(content, R"({"validation": {"records": [{"path": ")" + c.path + R"(", "type": ")" +
                                             c.type + R"(", "version": )" + std::to_string(c.version) + R"(},
                                             {"path": "viredudi", "type": "skin", "version": 3}]},
                                             "archives": {")" + c.path + R"(": {"file": ")" + archive + R"("}}})");
            ASSERT_NE(server.port, 0);
            DRIVER driver(server.port, cluster);
            EXPECT_EQ(driver.wait().exit_status, AUTOPATCH_ERROR_EXTRACT);
            const std::string log = hx_testing::read_file(driver_root(cluster) + ".log");
            EXPECT_TRUE(cause_said_once(log));
            EXPECT_NE(log.find("\nCause: preparing the download of " + c.path + " version " +
                               std::to_string(c.version) + " failed: " + c.reason + "\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("could not be unpacked"), std::string::npos) << log;
            EXPECT_TRUE(server.events("message", 1400).empty());
            // Only the empty record file and the folders every start makes.
            EXPECT_EQ(folder_names(driver_add_ons(cluster)), (std::vector<std::string>{"add_ons.bin", "client"}));
            EXPECT_EQ(folder_names(driver_add_ons(cluster) + "/client"), std::vector<std::string>{});
        }
    }
}
