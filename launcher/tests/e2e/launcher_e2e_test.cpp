// The launcher end to end against the loopback patch server: each test one
// user's story, from the launcher's start to the game client's or to the
// launcher's own end, read from what the client reports, the launcher's
// exit status and what it left on disk.
#include "launcher/tests/e2e/e2e_fixture.h"

using namespace launcher_e2e;

namespace
{
    const std::string UNDER_SCRIPT = HX_LAUNCHER_UNDER_SCRIPT;

    bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // The script's report that a wait for the condition ended.
    std::string reached(int line, const std::string& condition)
    {
        return "script: line " + std::to_string(line) + ": until " + condition + " done";
    }

    class LauncherEndToEnd : public LAUNCHER_E2E
    {
    protected:
        // The engine alone installs what the server serves, as an earlier
        // launcher run would have.
        void install_with_engine()
        {
            CHILD& engine = start({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port", std::to_string(port),
                                   "--cluster", CLUSTER, "--timeout-s", std::to_string(RUN_LIMIT_S)});
            const RUN_RESULT run = engine.wait();
            ASSERT_EQ(run.status, 0) << describe(run);
            ASSERT_TRUE(fs::exists(add_ons() + "/client/app_7/autopatch.cfg"));
        }

        bool add_ons_lists_client() const
        {
            return contains(read_or_empty(add_ons() + "/add_ons.bin"), std::string("\x03" "app\0", 5));
        }
    };
}

TEST_F(LauncherEndToEnd, UpToDateClientStartsFromTheSplash)
{
    serve();
    install_with_engine();
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until page splash\nuntil page download\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_TRUE(contains(run.out, reached(1, "page splash"))) << run.out;
    EXPECT_FALSE(contains(run.out, reached(2, "page download"))) << "the main window was shown:\n" << run.out;
    EXPECT_FALSE(contains(run.out, "ended with status")) << "the process ends in the client's start";
}

TEST_F(LauncherEndToEnd, ServerDownStartsTheInstalledClient)
{
    serve();
    install_with_engine();
    stop_server();
    const std::string program = install();
    const RUN_RESULT run = run_once({program});
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
}

TEST_F(LauncherEndToEnd, MissingVersionFolderShowsErrorZeroAndDropsTheRecord)
{
    serve();
    install_with_engine();
    ASSERT_TRUE(add_ons_lists_client());
    fs::remove_all(add_ons() + "/client/app_7");
    // The server has nothing to send (an empty list): the launcher finds
    // the recorded version gone, without a patch error.
    serve("", R"({"validation": {"records": []}})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until error 0\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(1, "error 0"))) << run.out;
    EXPECT_FALSE(fs::exists(add_ons() + "/client/app_7"));
    EXPECT_FALSE(add_ons_lists_client()) << "the record of the missing version is left";
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LauncherEndToEnd, BrokenDownloadFallsBackToTheOldClientOrTheErrorPage)
{
    struct CASE
    {
        const char* why;
        const char* content;  // options for version 8
        const char* script;
        bool old_client;
    } cases[] = {
        {"every part of the client fails its CRC, version 7 installed", "--app-version 8",
         R"({"faults": [{"kind": "bad_part_crc", "times": -1, "path": "app"}]})", true},
        {"the client archive is cut short, version 7 installed", "--app-version 8 --truncate-client", "{}", true},
        {"every part of the client fails its CRC, nothing installed", "--app-version 8",
         R"({"faults": [{"kind": "bad_part_crc", "times": -1, "path": "app"}]})", false},
        {"the client archive is cut short, nothing installed", "--app-version 8 --truncate-client", "{}", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        if (c.old_client)
        {
            serve();
            install_with_engine();
        }
        serve(c.content, c.script);
        const std::string program = install(UNDER_SCRIPT);
        // The codes a broken download may end with: a part that fails its
        // check again and again, an archive that fails its CRC, one that
        // cannot be unpacked.
        const RUN_RESULT run =
            run_script(program, c.old_client ? "until page error\n" : "until page error\nafter 200\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        if (c.old_client)
        {
            expect_client_started("app_7");
            EXPECT_FALSE(contains(run.out, reached(1, "page error"))) << run.out;
        }
        else
        {
            EXPECT_TRUE(contains(run.out, reached(1, "page error"))) << run.out;
            EXPECT_FALSE(fs::exists(marker));
        }
        EXPECT_FALSE(fs::exists(add_ons() + "/client/app_8")) << "a broken version was installed";
        const std::string events = read_or_empty(work + "/server_events.jsonl");
        EXPECT_TRUE(contains(events, "\"id\": 1400")) << "the client was never asked for";
    }
}

TEST_F(LauncherEndToEnd, DownloadsCompleteInStreamAndPartMode)
{
    for (const char* script : {R"({"mode": "parts", "part_size": 4096, "chunk_size": 1024})",
                               R"({"mode": "stream"})"})
    {
        SCOPED_TRACE(script);
        fs::remove_all(root());
        serve("--client-bytes 40000", script);
        const std::string program = install(UNDER_SCRIPT);
        const RUN_RESULT run = run_script(program, "until page download\nuntil worker finished\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, reached(2, "worker finished"))) << run.out;
        EXPECT_EQ(read_or_empty(add_ons() + "/client/app_7/data/large.bin").size(), 40000u);
        for (const char* file : {"client/app_7/quendale", "skins/viredudi/skin.cfg", "match3d/anims/anims/part.bin",
                                 "match3d/textures/textures/part.bin", "match3d/meshes_pitch/meshes_pitch/part.bin"})
            EXPECT_TRUE(fs::exists(add_ons() + "/" + file)) << file;
        EXPECT_TRUE(add_ons_lists_client());
    }
}

TEST_F(LauncherEndToEnd, DisconnectMidStreamEndsWithErrorOne)
{
    serve("--client-bytes 40000",
          R"({"mode": "stream", "faults": [{"kind": "drop_after_bytes", "bytes": 5000, "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until error 1\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, reached(1, "error 1"))) << run.out;
    // A stream cannot resume (its CRC covers the whole archive): the engine
    // ends the run at the drop rather than connecting again.
    EXPECT_TRUE(contains(read_or_empty(work + "/server_events.jsonl"), "\"dropped\"")) << "no drop happened";
    EXPECT_FALSE(fs::exists(add_ons() + "/client/app_7"));
}

TEST_F(LauncherEndToEnd, ClientNameFromTheArchive)
{
    struct CASE
    {
        const char* why;
        const char* content;
        int status;
        const char* error;  // on stderr
    } cases[] = {
        {"no EXE_NAME: the default name", "--no-exe-name", 0, ""},
        {"EXE_NAME outside the version folder", "--exe-name ../x", 1, "unable to open"},
        {"the named executable is missing", "--no-exe", 1, "dos not exist"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(marker);
        serve(c.content);
        install_with_engine();
        const std::string program = install();
        const RUN_RESULT run = run_once({program});
        EXPECT_EQ(run.status, c.status) << describe(run);
        if (c.status == 0)
            expect_client_started();
        else
        {
            EXPECT_TRUE(contains(run.err, c.error)) << run.err;
            EXPECT_FALSE(fs::exists(marker));
        }
    }
}

TEST_F(LauncherEndToEnd, ArchiveEntriesOutsideTheAddOnsAreNotWritten)
{
    serve("--escape");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until worker finished\nafter 200\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    for (const std::string& file : files_outside_work())
        EXPECT_TRUE(file.rfind(add_ons() + "/", 0) == 0 || file.rfind(root() + "/temp/", 0) == 0 ||
                    file.find("/.") != std::string::npos)
            << file << " was written outside the add-ons folder";
    for (const std::string& file : files_outside_work())
        EXPECT_EQ(file.find("escaped_"), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LauncherEndToEnd, NoServerNameKeepsTheSplashUntilTerminated)
{
    serve();
    const std::string program = install(UNDER_SCRIPT, "");
    CHILD& child = start_script(program, "until page splash\nafter 1500\nnote waited\nuntil page download\n");
    ASSERT_TRUE(child.wait_for_output("note waited done")) << read_or_empty(work + "/run1.out");
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    const RUN_RESULT run = child.wait();
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(contains(run.out, reached(4, "page download"))) << run.out;
    EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
    // Written back at the clean end: the launcher's five keys and the
    // cluster id, each once, in sorted order.
    const auto entries = settings_entries(read_or_empty(config_path()));
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"APPLICATION_ABBREVIATED_NAME", "AUTO_LAUNCH", "CLUSTER_ID",
                                              "HOST_NAME", "PORT_NUMBER", "THREAD_STACK_SIZE"}))
        << read_or_empty(config_path());
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LauncherEndToEnd, DataGenerationOpensNoWindowAndNoSocket)
{
    serve();
    // A developer tree beside the installation: the launcher's base is
    // <work>/install, the tree's root <work>.
    fs::create_directories(work + "/ostra/shared/code/europe/main");
    fs::create_directories(work + "/ostra/client/add_ons/skins/viredudi");
    fs::create_directories(work + "/add_ons");
    hx_testing::write_file(work + "/ostra/shared/code/europe/main/version.h", "#define BUILD_NUMBER 812\n");
    hx_testing::write_file(work + "/ostra/client/add_ons/skins/viredudi/skin.cfg", "internal_version\n\t3\n");
    const std::string program = install(UNDER_SCRIPT);
    fs::remove(work + "/install/data/skins/viredudi/skin.bin");
    hx_testing::write_file(config_path(), "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) + "\n");
    const std::string script = work + "/gendata_script.txt";
    hx_testing::write_file(script, "until window 0\nuntil window 4\n");
    const RUN_RESULT run = run_once({program, "--script", script, "--gendata"});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(contains(run.out, "done")) << "a window was opened:\n" << run.out;
    EXPECT_TRUE(fs::exists(work + "/install/data/skins/viredudi/skin.bin"));
    EXPECT_TRUE(fs::exists(work + "/add_ons/add_ons.bin"));
    EXPECT_TRUE(fs::exists(work + "/add_ons/client"));
    const std::string settings = read_or_empty(config_path());
    EXPECT_TRUE(contains(settings, "viredudi\n\t")) << settings;
    EXPECT_FALSE(contains(settings, "AUTO_LAUNCH")) << settings;
    stop_server();
    EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
}

TEST_F(LauncherEndToEnd, StarterInstallsTheLauncherWhichStartsTheClient)
{
    serve();
    install_with_engine();
    // The game folder as shipped: the starter, and the launcher with its
    // data under data/launcher.
    const std::string game = work + "/game";
    fs::create_directories(game + "/data/config");
    fs::copy_file(HX_STARTER_PROGRAM, game + "/starter");
    const std::string staged = game + "/data/launcher";
    fs::create_directories(staged);
    fs::copy_file(HX_LAUNCHER_PROGRAM, staged + "/launcher");
    fs::copy(LAUNCHER_DATA_PATH, staged + "/data", fs::copy_options::recursive);
    fs::remove_all(staged + "/data/config");
    fs::create_directories(staged + "/data/config");
    hx_testing::write_file(staged + "/data/config/launcher.cfg",
                           "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) + "\nCLUSTER_ID\n\t" +
                               CLUSTER + "\nAUTO_LAUNCH\n\t0\n");
    hx_testing::write_file(game + "/data/config/starter.cfg",
                           std::string("BINARY_NAME\n\tlauncher\nCLUSTER_ID\n\t") + CLUSTER + "\n");

    const RUN_RESULT run = run_once({game + "/starter"});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(fs::exists(root() + "/launcher"));
    EXPECT_TRUE(fs::exists(root() + "/data/skins/viredudi/skin.bin"));
    expect_client_started();
}
