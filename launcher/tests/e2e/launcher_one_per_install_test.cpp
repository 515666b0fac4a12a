// One launcher per installation, and a server that is not there yet: a
// second start (a double click on the icon, or autopatch_run beside the
// launcher) says that the launcher is already running and ends at once,
// leaving the first one's download to finish; a first launcher that
// crashed blocks nothing; a server that comes up a moment after the
// launcher is still reached.
#include "launcher/tests/e2e/e2e_fixture.h"
#include "launcher/tests/e2e/virtual_display.h"

#include <map>
#include <string>

using namespace launcher_e2e;

namespace
{
    const std::string ALREADY_RUNNING = "The launcher is already running.";

    class LauncherOnePerInstall : public LAUNCHER_E2E
    {
    protected:
        // Every file under folder (relative path) with its bytes.
        static std::map<std::string, std::string> tree_of(const std::string& folder)
        {
            std::map<std::string, std::string> files;
            for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
                if (it->is_regular_file())
                    files[it->path().string().substr(folder.size() + 1)] = read_or_empty(it->path().string());
            return files;
        }

        // Waits until the file holds text; false when it does not within
        // the run limit.
        static bool wait_for_text(const std::string& path, const std::string& text)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S);
            while (std::chrono::steady_clock::now() < end)
            {
                if (contains(read_or_empty(path), text))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        }
    };
}

// While the first launcher downloads, a second one (the shipped program)
// and autopatch_run end at once with status 0 and the message, writing
// nothing into the first one's log; the first then installs what a run
// alone installs.
TEST_F(LauncherOnePerInstall, ASecondStartEndsAtOnceAndTheFirstInstallsEverything)
{
    // The first's download holds still part way until the second starts
    // are done, so that they come while it is in the middle of it.
    const std::string go = work + "/second_starts_done";
    serve("--client-bytes 200000", R"({"mode": "parts", "part_size": 16384, "faults": [)"
                                   R"({"kind": "stall_part", "after": 50000, "until_file": ")" +
                                       go + R"("}]})");
    const std::string shipped = install();
    const std::string program = install(UNDER_SCRIPT);
    CHILD& first = start_script(program, "until page download\nnote downloading\nuntil file " + go +
                                             "\nuntil worker finished\nquit\n");
    ASSERT_TRUE(first.wait_for_output("note downloading done")) << read_or_empty(work + "/run1.out");
    ASSERT_TRUE(fs::exists(root() + "/temp/downloads")) << "the first is not downloading";

    const RUN_RESULT second = run_once({shipped});
    const RUN_RESULT engine = run_once({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port", std::to_string(port),
                                        "--cluster", CLUSTER});
    hx_testing::write_file(go, "");
    EXPECT_EQ(second.status, 0) << describe(second);
    EXPECT_TRUE(contains(second.err, "Quendale Launcher: " + ALREADY_RUNNING + "\n")) << second.err;
    EXPECT_FALSE(contains(second.err, "launcher: log file")) << second.err;
    EXPECT_EQ(engine.status, 0) << describe(engine);
    EXPECT_EQ(engine.err, ALREADY_RUNNING + "\n");
    EXPECT_EQ(engine.out, "") << "it went on to connect";

    const RUN_RESULT run = first.wait();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(contains(run.out, "script: error page")) << run.out;
    const std::string log = read_or_empty(log_path());
    EXPECT_EQ(hx_testing::count_of(log, "launcher started"), 1) << log;
    EXPECT_TRUE(fs::is_empty(root() + "/temp/downloads"));

    // What a run alone installs, by the engine into another installation.
    const std::map<std::string, std::string> installed = tree_of(add_ons());
    const std::string alone_cluster = std::string(CLUSTER) + "_alone";
    const RUN_RESULT alone = run_once({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port", std::to_string(port),
                                       "--cluster", alone_cluster});
    ASSERT_EQ(alone.status, 0) << describe(alone);
    const std::map<std::string, std::string> expected = tree_of(root() + "_alone/add_ons");
    ASSERT_TRUE(expected.count("client/app_7/autopatch.cfg"));
    EXPECT_EQ(installed.size(), expected.size());
    for (const auto& [name, bytes] : expected)
    {
        // The record file holds what the user was shown: only its
        // presence is compared.
        if (name == "add_ons.bin")
            EXPECT_TRUE(installed.count(name));
        else
            EXPECT_TRUE(installed.count(name) && installed.at(name) == bytes) << name;
    }
}

// On a display the second start says it in a box (reported by the script
// in place of the box); a first launcher killed without warning leaves a
// lock that the kernel has let go, and the next start runs as usual.
TEST_F(LauncherOnePerInstall, TheSecondStartSaysItInABoxAndACrashedFirstBlocksNothing)
{
    HX_REQUIRE_TOOLS("Xvfb");
    serve("", R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    CHILD& first = start_script(program, "until page download\nnote holding\nuntil page error\n");
    ASSERT_TRUE(first.wait_for_output("note holding done")) << read_or_empty(work + "/run1.out");

    RUN_RESULT second;
    {
        VIRTUAL_DISPLAY display(work + "/xvfb.log");
        ASSERT_TRUE(display.error.empty()) << display.error;
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
        const SCOPED_ENVIRONMENT environment{{"DISPLAY", display.display.c_str()},
                                             {"WAYLAND_DISPLAY", nullptr},
                                             {"TARN_HEADLESS", nullptr},
                                             {"SDL_VIDEODRIVER", nullptr},
                                             {"ASAN_OPTIONS", asan_options.c_str()}};
        second = run_script(program, "until page splash\nnote shown\n");
    }
    EXPECT_EQ(second.status, 0) << describe(second);
    EXPECT_TRUE(contains(second.out, "script: alert [Quendale Launcher] [" + ALREADY_RUNNING + "]")) << second.out;
    EXPECT_FALSE(contains(second.out, "note shown")) << second.out;

    ASSERT_EQ(kill(first.pid, SIGKILL), 0);
    EXPECT_EQ(first.wait().signal, SIGKILL);
    const RUN_RESULT next = run_script(program, "until page download\nquit\n");
    EXPECT_EQ(next.status, 0) << describe(next);
    EXPECT_TRUE(contains(next.out, reached(1, "page download"))) << next.out;
    EXPECT_FALSE(contains(next.err, ALREADY_RUNNING)) << next.err;
}

// The server comes up two seconds after the launcher's first attempt:
// the spaced attempts reach it and the run installs everything, where ten
// attempts back to back were spent before it was there.
TEST_F(LauncherOnePerInstall, AServerThatComesUpTwoSecondsLateIsReached)
{
    const SCOPED_ENVIRONMENT shipped_waits{{RETRY_VARIABLE, nullptr}};
    write_content();
    port = closed_port();
    const uint16_t late_port = port;
    const std::string program = install(UNDER_SCRIPT);
    CHILD& launcher = start_script(program, "until page download\nuntil worker finished\nquit\n");
    ASSERT_TRUE(wait_for_text(log_path(), "attempt 1 of 10")) << read_or_empty(log_path());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    start_server("{}", late_port);
    ASSERT_EQ(port, late_port);
    const RUN_RESULT run = launcher.wait();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(1, "page download"))) << run.out;
    EXPECT_FALSE(contains(run.out, "script: error page")) << run.out;
    const std::string log = read_or_empty(log_path());
    EXPECT_TRUE(contains(log, "connected to 127.0.0.1 port " + std::to_string(late_port))) << log;
    EXPECT_TRUE(contains(log, "the next connection attempt in 500 ms")) << log;
    EXPECT_TRUE(fs::exists(add_ons() + "/client/app_7/autopatch.cfg"));
}
