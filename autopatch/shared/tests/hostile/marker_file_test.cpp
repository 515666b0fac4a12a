// An installed add-on whose marker file (the client's autopatch.cfg, a
// skin's skin.cfg, a component's defaults.cfg: the file the next start reads
// it by) is empty, as a power cut before it reached the disk left it, or
// missing: the next start of the driver fetches it again and says why in
// one line on its console (and in the log), with the folder and the cause.
// Such an add-on was fetched again without a word, or, for an emptied
// autopatch.cfg, with the program it did not name as the cause, in the log
// alone.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    TEST(MarkerFile, AnAddOnWhoseMarkerFileIsEmptyOrMissingIsFetchedAgainAndSaid)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        PATCH_SERVER server(content, "");
        ASSERT_NE(server.port, 0);
        const std::string installed = "marker_installed";
        {
            DRIVER driver(server.port, installed, 0, DRIVER_LIMIT_S);
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(installed) + ".log");
        }
        struct CASE
        {
            const char* folder;  // below "add_ons"
            const char* marker;
            bool emptied;        // else removed
            const char* path;    // the add-on's, as the server names it
            const char* named;   // as the line names it
            std::string said;    // why, as the line ends
        };
        const std::string cluster = "marker";
        const std::string add_ons = driver_add_ons(cluster);
        const CASE cases[] = {
            {"client/app_7", "autopatch.cfg", true, "app", "client app version 7",
             "its autopatch.cfg is empty: it names no program, and " + add_ons + "/client/app_7/qnd.exe is missing"},
            {"client/app_7", "autopatch.cfg", false, "app", "client app version 7", "its autopatch.cfg is missing"},
            {"skins/viredudi", "skin.cfg", true, "viredudi", "skin viredudi version 3", "its skin.cfg is empty"},
            {"match3d/anims", "defaults.cfg", false, "anims", "add-on anims version 1", "its defaults.cfg is missing"},
        };
        for (const CASE& c : cases)
        {
            const std::string marker = add_ons + "/" + c.folder + "/" + c.marker;
            SCOPED_TRACE(marker + (c.emptied ? " emptied" : " removed"));
            const std::string root = driver_root(cluster);
            fs::remove_all(root);
            fs::remove(root + ".log");
            fs::copy(driver_root(installed), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            const std::string whole = hx_testing::read_file(marker);
            ASSERT_FALSE(whole.empty());
            if (c.emptied)
                hx_testing::write_file(marker, "");
            else
                fs::remove(marker);

            const size_t asked = server.events("message", 1400).size();
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: the installed " + std::string(c.named) + " in " +
                                                    add_ons + "/" + c.folder +
                                                    " counts as not installed and is fetched again: " + c.said + "\n"),
                      1)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, "fetched again"), 1) << log;
            EXPECT_EQ(hx_testing::read_file(marker), whole);
            const std::vector<std::string> requests = server.events("message", 1400);
            ASSERT_GT(requests.size(), asked);
            for (size_t r = asked; r < requests.size(); ++r)
                EXPECT_EQ(field(requests[r], "path"), "\"" + std::string(c.path) + "\"");
        }
    }
}
