// The launcher object: the command line, the settings it reads and writes
// back, the program hooks' names, the data-generation mode and the rich
// text's link handling.
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "host/process.h"
#include "tarn_libs/modules/code/gui/text_box_markup.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

using launcher_testing::INSTALL;

namespace
{
    // A flag counts wherever it stands inside an argument, so "x--gendatax" turns data generation
    // on, while "--gen-data" and "-gendata" do not contain "--gendata" and change nothing. The two
    // modes are independent and can both be set.
    TEST(LauncherArguments, SubstringsOfLaterArgumentsChooseTheMode)
    {
        struct CASE
        {
            std::vector<const char*> argv;
            bool gendata;
            bool generate_3d;
        };
        const CASE cases[] = {
            {{"launcher"}, false, false},
            {{"launcher", "x--gendatax"}, true, false},
            {{"launcher", "--generate-3d"}, false, true},
            {{"launcher", "--generate-3d", "a", "--gendata"}, true, true},
            {{"--gendata --generate-3d"}, false, false},  // argv[0] is never looked at
            {{"launcher", "--gen-data", "-gendata"}, false, false},
        };
        for (const CASE& c : cases)
        {
            std::vector<char*> argv;
            for (const char* a : c.argv)
                argv.push_back(const_cast<char*>(a));
            // Both start as true, so a false result shows that scan_arguments writes its outputs
            // even when it finds no flag.
            bool gendata = true, generate_3d = true;
            LAUNCHER::scan_arguments(static_cast<int>(argv.size()), argv.data(), gendata, generate_3d);
            EXPECT_EQ(gendata, c.gendata) << c.argv.back();
            EXPECT_EQ(generate_3d, c.generate_3d) << c.argv.back();
        }
    }

    // The port is kept in 16 bits: 70000 - 65536 = 4464, and it is the reduced number that goes
    // back to the file. Keys missing from the input are added with the values the launcher holds,
    // such as AUTO_LAUNCH 0 and an empty APPLICATION_ABBREVIATED_NAME.
    TEST(LauncherSettings, QuittingWritesTheFiveKeysBackSortedAndKeepsTheOthers)
    {
        INSTALL install("write_back");
        install.write_config("HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t70000\nAPPLICATION_NAME\n\tTarnish\n"
                             "CLUSTER_ID\n\tabc\n");
        {
            // The inner block matters: the settings are written by the destructor, so the file can
            // be compared only after the closing brace.
            LAUNCHER launcher(false, false);
            EXPECT_STREQ(launcher.host_name, "127.0.0.1");
            EXPECT_EQ(launcher.port_number, 4464);
            EXPECT_EQ(launcher.auto_launch, 0);
        }
        EXPECT_EQ(install.read_config(), "APPLICATION_ABBREVIATED_NAME\n\t\n"
                                         "APPLICATION_NAME\n\tTarnish\n"
                                         "AUTO_LAUNCH\n\t0\n"
                                         "CLUSTER_ID\n\tabc\n"
                                         "HOST_NAME\n\t127.0.0.1\n"
                                         "PORT_NUMBER\n\t4464\n"
                                         "THREAD_STACK_SIZE\n\t4096\n");
        // The destructor also clears the static instance pointer, which the program hooks and the
        // worker's callback go through.
        EXPECT_EQ(LAUNCHER::instance.load(), nullptr);
    }

    // The settings go back only into a data folder that holds the
    // launcher's splash picture. The first "data" above an installation
    // whose own is gone is somebody else's: the launcher ends as it starts,
    // and that person's settings file stays as they wrote it (comments,
    // order and all), alone in its folder. A data folder whose picture goes
    // while the launcher runs is left alone the same way as it ends.
    TEST(LauncherSettings, NothingIsWrittenBackIntoADataFolderThatIsNotTheLaunchersOwn)
    {
        const std::string persons = "# my notes\nPORT_NUMBER\n\t7000\nHOST_NAME\n\tmine.example\n";
        {
            const std::string home = hx_testing::make_temp_dir("foreign_data");
            // The base folder has no "data" of its own. Going up from "game/launcher", the first
            // one met is the "data" in home, which has a settings file but no splash picture.
            const std::string base = home + "/game/launcher";
            std::filesystem::create_directories(base);
            std::filesystem::create_directories(home + "/data/config");
            hx_testing::write_file(home + "/data/config/launcher.cfg", persons);
            // The constructor is expected to end the process with status 1, so it runs in a child
            // and the test itself survives.
            const hx_testing::CHILD_RESULT result = hx_testing::run_in_child([&base] {
                // Standard error is joined to standard output, so that the message about the
                // corrupt installation is found in result.output.
                dup2(1, 2);
                DISK_MANAGER::set_base_folder_for_tests(base.c_str());
                LAUNCHER launcher(false, false);
                // Reached only if the constructor returns. Status 0 then fails the check for 1,
                // and _Exit skips the destructor, so no write-back happens on this path.
                std::_Exit(0);
            });
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(std::string(LAUNCHER::INSTANCE_TITLE) + ": " + LAUNCHER::CORRUPT_INSTALL_TEXT),
                      std::string::npos)
                << result.output;
            EXPECT_EQ(hx_testing::read_file(home + "/data/config/launcher.cfg"), persons);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(home + "/data/config"))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"launcher.cfg"}) << "nothing beside the person's file";
        }
        {
            INSTALL install("no_splash_picture");
            install.write_config(persons);
            {
                LAUNCHER launcher(false, false);
                // The picture was there for the constructor, so the launcher starts normally; it
                // is gone by the time the destructor decides whether to write. A write-back would
                // show, because it would sort the keys and add the missing ones.
                std::filesystem::remove(install.data + "/splash_screen.jpg");
            }
            EXPECT_EQ(install.read_config(), persons);
        }
    }

    // The number is cut to eight bits, not tested for being non-zero: 257 is 256 + 1 and gives 1,
    // while 256 gives 0 and leaves the option off.
    TEST(LauncherSettings, AutoLaunchKeepsItsLowByte)
    {
        struct CASE
        {
            const char* value;
            uint8_t expected;
        };
        for (const CASE& c : {CASE{"257", 1}, CASE{"1", 1}, CASE{"0", 0}, CASE{"256", 0}})
        {
            INSTALL install(std::string("auto_launch_") + c.value);
            install.write_config(std::string("AUTO_LAUNCH\n\t") + c.value + "\n");
            LAUNCHER launcher(false, false);
            EXPECT_EQ(launcher.auto_launch, c.expected) << c.value;
        }
    }

    TEST(LauncherSettings, AutoLaunchTickedOnTheWayIsWrittenBack)
    {
        // No settings file is written first, so this also covers a write-back that has to create
        // launcher.cfg from nothing.
        INSTALL install("auto_launch_ticked");
        {
            LAUNCHER launcher(false, false);
            launcher.auto_launch = 1;
        }
        EXPECT_NE(install.read_config().find("AUTO_LAUNCH\n\t1\n"), std::string::npos);
    }

    // A hand-edited file that names the server three times: the launcher
    // takes the first, and so does its next start after the write-back.
    TEST(LauncherSettings, ARepeatedKeyMeansItsFirstEntryAcrossTheWriteBack)
    {
        INSTALL install("repeated_key");
        install.write_config("HOST_NAME\n\t127.0.0.1\nHOST_NAME\n\tsecond.invalid\nHOST_NAME\n\tthird.invalid\n"
                             "PORT_NUMBER\n\t0\n");
        // The second start reads what the first one's destructor wrote. If the write-back had kept
        // a later entry in place of the first, only this second turn would show it.
        for (int start = 0; start < 2; ++start)
        {
            LAUNCHER launcher(false, false);
            EXPECT_STREQ(launcher.host_name, "127.0.0.1") << "start " << start + 1;
        }
    }

    // The identifier is a fixed prefix with the cluster id added at its end: "abc" gives
    // "Halvercroft.QNDabc". A key with an empty value counts as a missing one: the name falls back
    // to "Quendale" and the data folder is null, not an empty string.
    TEST(LauncherHooks, NamesComeFromTheSettingsReadOnce)
    {
        struct CASE
        {
            const char* config;
            const char* name;
            const char* folder;  // null: none
            const char* identifier;
        };
        const CASE cases[] = {
            {"", "Quendale", nullptr, "Halvercroft.QND"},
            {"APPLICATION_NAME\n\t\nCLUSTER_ID\n\t\n", "Quendale", nullptr, "Halvercroft.QND"},
            {"APPLICATION_NAME\n\tTarnish\nCLUSTER_ID\n\tabc\n", "Tarnish", "abc", "Halvercroft.QNDabc"},
            {"CLUSTER_ID\n\teu1\n", "Quendale", "eu1", "Halvercroft.QNDeu1"},
        };
        int n = 0;
        for (const CASE& c : cases)
        {
            // The counter gives each case a folder of its own, so the settings one launcher writes
            // back are not read by the next.
            INSTALL install("hooks_" + std::to_string(n++));
            install.write_config(c.config);
            LAUNCHER launcher(false, false);
            EXPECT_STREQ(TARN_APPLICATION::get_application_name(), c.name);
            const char* folder = TARN_APPLICATION::get_unique_data_folder();
            if (c.folder)
                EXPECT_STREQ(folder, c.folder);
            else
                EXPECT_EQ(folder, nullptr);
            EXPECT_STREQ(TARN_APPLICATION::get_unique_identifier(), c.identifier);
            EXPECT_STREQ(TARN_APPLICATION::get_instance_title(), "Quendale Launcher");
            EXPECT_TRUE(TARN_APPLICATION::should_close());
            EXPECT_TRUE(TARN_APPLICATION::only_allow_one_instance());
        }
        // No launcher object: the defaults.
        EXPECT_STREQ(TARN_APPLICATION::get_application_name(), "Quendale");
        // The last case had the cluster id "eu1". Null here, and the bare prefix below, show that
        // nothing of it outlives the launcher object.
        EXPECT_EQ(TARN_APPLICATION::get_unique_data_folder(), nullptr);
        EXPECT_STREQ(TARN_APPLICATION::get_unique_identifier(), "Halvercroft.QND");
    }

    // The application name and the cluster id are both levels of the per-user path, so launchers
    // that differ in either keep their clients apart.
    TEST(LauncherHooks, TheClientFolderIsMadeInThePerUserAddOnsFolder)
    {
        INSTALL install("client_folder");
        install.write_config("APPLICATION_NAME\n\tTarnish\nCLUSTER_ID\n\tabc\n");
        LAUNCHER launcher(false, false);
        DISK_MANAGER folder;
        ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
        EXPECT_NE(std::string(folder.location).find("Halvercroft/Tarnish/abc/add_ons"), std::string::npos)
            << folder.location;
        EXPECT_TRUE(folder.move_down("client", 0, 0));
    }

    // Shared by the tests below through record_generation. A test that checks the count sets it to
    // 0 before it makes the launcher, since the launcher's constructor may already ask for the
    // generation.
    int generated = 0;
    bool generated_3d = false;
    void record_generation(bool generate_3d)
    {
        ++generated;
        generated_3d = generate_3d;
        // The add-ons manager must exist by the time the list is asked for, because the generation
        // that this stands in for works on its records.
        EXPECT_NE(ADD_ONS_MANAGER::get_instance(), nullptr);
    }

    // The server-side list is not built: each request is counted, or
    // ignored.
    struct GENERATION : LAUNCHER_SEAMS
    {
        // Declare it before the launcher, so that it is there when the launcher asks for the
        // generation and is destroyed after it. With counted false the request is dropped, for
        // tests that look only at files.
        explicit GENERATION(bool counted) : counted(counted) {}
        void generate_data(bool generate_3d) override
        {
            if (counted)
                record_generation(generate_3d);
        }
        bool counted;
    };

    TEST(LauncherGendata, GeneratesOnceReadsAndWritesNoSettingsAndEndsOnTheFirstTick)
    {
        INSTALL install("gendata");
        // The local add-ons folder beside the base folder must exist.
        std::filesystem::create_directories(install.base + "/../add_ons");
        const std::string config = "AUTO_LAUNCH\n\t1\nHOST_NAME\n\tnowhere\nPORT_NUMBER\n\t5\n";
        install.write_config(config);
        generated = 0;
        {
            GENERATION seams(true);
            LAUNCHER launcher(true, true);
            // The file says 1, "nowhere" and 5. A zero here and an empty host name show that the
            // settings were not read at all, rather than read and then ignored.
            EXPECT_EQ(launcher.auto_launch, 0);
            EXPECT_STREQ(launcher.host_name, "");
            EXPECT_EQ(launcher.status_image, nullptr);
            // monitor() tests gendata before anything else and returns false, which ends the
            // program's loop on its first turn without touching windows, pages or the worker.
            EXPECT_FALSE(launcher.monitor());
            EXPECT_TRUE(hx_testing::path_exists(install.base + "/../add_ons/client"));
        }
        // A static that outlives the launcher. It is cleared so that later tests in this process
        // look for add-ons in the per-user folder again.
        DISK_MANAGER::use_local_add_ons_path = 0;
        EXPECT_EQ(generated, 1);
        EXPECT_TRUE(generated_3d);
        EXPECT_EQ(install.read_config(), config);
    }

    TEST(LauncherGendata, SkinGenerationWritesOnlyItsOwnKey)
    {
        INSTALL install("gendata_skin", true);
        std::filesystem::create_directories(install.base + "/../add_ons");
        // With the staged skin.bin gone, the file found after the run must have been generated by
        // it.
        std::filesystem::remove(install.data + "/skins/viredudi/skin.bin");
        const std::string config = "AUTO_LAUNCH\n\t1\nHOST_NAME\n\tnowhere\n";
        install.write_config(config);
        {
            GENERATION seams(false);
            LAUNCHER launcher(true, false);
        }
        DISK_MANAGER::use_local_add_ons_path = 0;
        EXPECT_TRUE(hx_testing::path_exists(install.data + "/skins/viredudi/skin.bin"));
        const std::string written = install.read_config();
        const size_t key = written.find("viredudi\n\t");
        ASSERT_NE(key, std::string::npos) << written;
        // The key with its newline and tab is 10 characters, 8 + 1 + 1, so the search starts at
        // the value and stops at the newline that ends it. Erasing from the key through that
        // newline takes out exactly this entry, and what is left must equal the original text,
        // unsorted and with AUTO_LAUNCH still 1.
        const size_t end = written.find('\n', key + 10);
        std::string without = written;
        without.erase(key, end + 1 - key);
        EXPECT_EQ(without, config);
    }

    // A skin that cannot be generated costs only the line that times it:
    // the add-on list is generated all the same. The lines are read from
    // the "main" stream's file.
    TEST(LauncherGendata, AFailedSkinGenerationStillGeneratesTheList)
    {
        // Without the skins folder the generation has nothing to read and fails. Both turns must
        // log the "Generating skin" line once and count one list; only the turn with the skin logs
        // the time taken.
        for (const bool with_skin : {true, false})
        {
            SCOPED_TRACE(with_skin ? "skin present" : "no skin");
            INSTALL install(with_skin ? "gendata_traces_skin" : "gendata_traces_none", with_skin);
            std::filesystem::create_directories(install.base + "/../add_ons");
            std::filesystem::create_directories(install.data + "/debug");
            // Has to be in place before the launcher is made, since the lines the test counts are
            // written while it is being constructed.
            hx_testing::write_file(install.data + "/debug/main_release.cfg", "write_to_file\n\t1\n");
            generated = 0;
            {
                GENERATION seams(true);
                LAUNCHER launcher(true, false);
            }
            DISK_MANAGER::use_local_add_ons_path = 0;
            EXPECT_EQ(generated, 1);
            const std::string log = hx_testing::read_file(install.data + "/debug/main.txt");
            EXPECT_EQ(hx_testing::count_of(log, "Generating skin (viredudi)\n"), 1) << log;
            EXPECT_EQ(hx_testing::count_of(log, "Skin generate took "), with_skin ? 1 : 0) << log;
            // Nothing of the windowed run was started, so nothing is stopped.
            EXPECT_EQ(hx_testing::count_of(log, "exiting threads"), 0) << log;
        }
    }

    // The other generation tests make "add_ons" beside the base folder; this one leaves it out on
    // purpose. The run must neither create it nor fall back to making "client" in the folder where
    // it stands.
    TEST(LauncherGendata, AMissingLocalAddOnsFolderMakesNoClientFolderInTheBase)
    {
        INSTALL install("gendata_no_add_ons");
        {
            GENERATION seams(false);
            LAUNCHER launcher(true, false);
        }
        DISK_MANAGER::use_local_add_ons_path = 0;
        EXPECT_FALSE(hx_testing::path_exists(install.base + "/client"));
        EXPECT_FALSE(hx_testing::path_exists(install.base + "/../add_ons"));
    }

    std::vector<host::SPAWN_REQUEST> spawned;
    // Put in place of the real spawner: it keeps a copy of the request and starts no process, so
    // the link tests open no browser.
    int record_spawn(const host::SPAWN_REQUEST& request)
    {
        spawned.push_back(request);
        return 4242;
    }

    TEST(LauncherTagLinks, OnlyUrlTagsOpenAndOnlySafeValues)
    {
        EXPECT_TRUE(LAUNCHER::is_link_tag("url"));
        EXPECT_TRUE(LAUNCHER::is_link_tag("URL"));
        EXPECT_TRUE(LAUNCHER::is_link_tag("Url"));
        EXPECT_FALSE(LAUNCHER::is_link_tag("urls"));
        EXPECT_FALSE(LAUNCHER::is_link_tag("b"));
        EXPECT_FALSE(LAUNCHER::is_link_tag(nullptr));

        struct CASE
        {
            intptr_t data1;
            const char* value;
            std::vector<std::string> argv;  // empty: nothing opened
        };
        const CASE cases[] = {
            {1, "example.com/a?b=c", {"xdg-open", "http://example.com/a?b=c"}},
            {1, "https://example.com/", {"xdg-open", "https://example.com/"}},
            {0, "example.com", {}},
            {2, "example.com", {}},
            {1, "example.com --help", {}},
            {1, "example.com\n-x", {}},
            {1, "a\tb", {}},
            {1, "", {}},
            {1, nullptr, {}},
        };
        // The spawner is one setting for the process, so the previous one is kept and put back
        // after the loop.
        host::SPAWNER previous = host::set_spawner(record_spawn);
        for (const CASE& c : cases)
        {
            // Emptied for each case, so that the size checked below counts this case's request
            // alone.
            spawned.clear();
            // The callback's second word is the text box's tag record.
            TEXT_BOX_TAG tag;
            std::snprintf(tag.type, sizeof tag.type, "url");
            if (c.value)
                std::snprintf(tag.value, sizeof tag.value, "%s", c.value);
            // The first word carries a plain number in a pointer, not an address. A case without a
            // value passes a null tag record, and the result is 0 whether or not a link was
            // opened.
            EXPECT_EQ(LAUNCHER::handle_tag_callback(nullptr, reinterpret_cast<void*>(c.data1), c.value ? &tag : nullptr),
                      0);
            if (c.argv.empty())
                EXPECT_TRUE(spawned.empty()) << (c.value ? c.value : "(null)");
            else
            {
                // An assertion rather than an expectation, because the next line reads the first
                // element, which does not exist if nothing was spawned.
                ASSERT_EQ(spawned.size(), 1u) << c.value;
                EXPECT_EQ(spawned[0].argv, c.argv);
            }
        }
        host::set_spawner(previous);
    }

    // The first colour takes the tag's colour whole, alpha included: 0x11223344 becomes
    // 0xC0102030. The second and third take only red, green and blue and keep their own alpha, so
    // 0x80AAAAAA becomes 0x80102030 and the fully transparent third stays transparent.
    TEST(LauncherTagLinks, TagColourTakesTheTextColoursKeepingTheirAlpha)
    {
        COLOUR first(0x11223344), second(0x80AAAAAA), third(0x00BBBBBB);
        LAUNCHER::apply_tag_colour(COLOUR(0xC0102030), first, second, third);
        EXPECT_EQ(first.argb, 0xC0102030u);
        EXPECT_EQ(second.argb, 0x80102030u);
        EXPECT_EQ(third.argb, 0x00102030u);

        // COLOUR_INVISIBLE means that the tag sets no colour: all three stay as they were, alpha
        // and the rest.
        COLOUR a(0x11223344), b(0x80AAAAAA), c(0x00BBBBBB);
        LAUNCHER::apply_tag_colour(COLOUR_INVISIBLE, a, b, c);
        EXPECT_EQ(a.argb, 0x11223344u);
        EXPECT_EQ(b.argb, 0x80AAAAAAu);
        EXPECT_EQ(c.argb, 0x00BBBBBBu);
    }
}

namespace
{
    // The built program, copied beside a data folder of its own and a
    // developer source tree, in data-generation mode: no window, no
    // network; the skin and the add-on records are generated and the run
    // ends on its first tick.
    struct GENDATA_INSTALL
    {
        // The local "add_ons" folder goes into root, one level above the program's folder "bin",
        // because the data-generation run looks for it beside its base folder. base is built from
        // root, so root must stay the first of the two members.
        explicit GENDATA_INSTALL(const std::string& name)
            : root(hx_testing::make_temp_dir(name)), base(root + "/bin")
        {
            std::filesystem::create_directories(base + "/data/config");
            std::filesystem::create_directories(root + "/add_ons");
            std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/skins", base + "/data/skins",
                                  std::filesystem::copy_options::recursive);
            // The staged copy may already hold a generated skin; it is removed so that the run has
            // to make its own.
            std::filesystem::remove(base + "/data/skins/viredudi/skin.bin");
            std::filesystem::copy_file(HX_LAUNCHER_PROGRAM, base + "/launcher");
            // The host lies in a range reserved for documentation, so no real server would be
            // reached even if a run did try to connect. The two keys also show whether the
            // settings survive the run.
            hx_testing::write_file(base + "/data/config/launcher.cfg", "HOST_NAME\n\t192.0.2.1\nPORT_NUMBER\n\t1\n");
            std::filesystem::create_directories(root + "/ostra/shared/code/europe/main");
            std::filesystem::create_directories(root + "/ostra/client/add_ons/skins/viredudi");
            // The source tree holds only what the run reads: the build number in version.h and the
            // skin's version in skin.cfg. The constructor writes a number that the run accepts.
            build_number("812");
            hx_testing::write_file(root + "/ostra/client/add_ons/skins/viredudi/skin.cfg", "internal_version\n\t3\n");
        }

        // Replaces the whole header, so a test can change the number between two runs of the same
        // installation.
        void build_number(const std::string& number) const
        {
            hx_testing::write_file(root + "/ostra/shared/code/europe/main/version.h",
                                   "#define BUILD_NUMBER " + number + "\n");
        }

        // The exit status; standard error goes to errors.txt in root.
        int run() const
        {
            // The shell empties errors.txt at each run, so after a second run it holds that run's
            // messages alone. The argument has the flag inside a longer word, which the launcher
            // accepts.
            const std::string command = "'" + base + "/launcher' x--gendatax 2>'" + root + "/errors.txt'";
            const int status = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status));
            // std::system returns a wait status, not the exit code. A program ended by a signal
            // has no exit code and gives -1, which equals none of the statuses the tests expect.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }

        std::string root;
        std::string base;
    };

    // Runs the real program with no seam in between, so unlike the tests above it also shows that
    // add_ons.bin is really written.
    TEST(LauncherProgram, GendataRunEndsAtOnceWithStatusZero)
    {
        const GENDATA_INSTALL install("program_gendata");
        const std::string& root = install.root;
        const std::string& base = install.base;
        EXPECT_EQ(install.run(), 0);
        EXPECT_TRUE(hx_testing::path_exists(root + "/add_ons/client"));
        EXPECT_TRUE(hx_testing::path_exists(root + "/add_ons/add_ons.bin"));
        EXPECT_TRUE(hx_testing::path_exists(base + "/data/skins/viredudi/skin.bin"));
        const std::string written = hx_testing::read_file(base + "/data/config/launcher.cfg");
        // A write-back on exit would have added AUTO_LAUNCH, so its absence shows that the
        // launcher's own settings were left alone and only the skin's key was added.
        EXPECT_EQ(written.find("AUTO_LAUNCH"), std::string::npos) << written;
        EXPECT_NE(written.find("viredudi\n\t"), std::string::npos) << written;
    }

    // Every entry below folder, relative to it, folders with a '/' after.
    std::set<std::string> entries_below(const std::string& folder)
    {
        std::set<std::string> found;
        // Paths are taken relative to the folder, so sets from different moments or places can be
        // compared directly. The final '/' tells a folder from a file of the same name.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            found.insert(entry.path().lexically_relative(folder).string() + (entry.is_directory() ? "/" : ""));
        return found;
    }

    // The generation is a developer's run: it writes what the README says
    // (skin.bin, launcher.cfg's skin key, add_ons.bin beside an empty
    // "client" folder) and nothing in the runner's home, its log going to
    // standard error. It made the installation's "temp" and documents
    // folders (naming a font's folder looked them up, and made them) and
    // its log's folder with the log.
    TEST(LauncherProgram, GendataRunWritesWhatItSaysAndNothingInTheHome)
    {
        const GENDATA_INSTALL install("program_gendata_home");
        const hx_testing::FRESH_HOME fresh;
        const std::string& home = fresh.home();
        const std::string documents = home + "/Documents";
        const std::string pictures = home + "/Pictures";
        // The program started by run() inherits these variables, so its lookups of the documents
        // and pictures folders stay inside the fresh home.
        const hx_testing::SCOPED_ENVIRONMENT user_folders{{"XDG_DOCUMENTS_DIR", documents.c_str()},
                                                          {"XDG_PICTURES_DIR", pictures.c_str()}};
        // The user's own folders stand already, as any start makes them
        // where they are missing: what the run would make inside shows.
        const std::set<std::string> user_base = {".cache/", ".config/", ".local/", ".local/share/", ".local/state/",
                                                 ".local/state/log/", "Documents/", "Pictures/"};
        // The set names every level, such as ".local/" and ".local/state/", because entries_below
        // lists parent folders too and the result is compared with the same set after the run.
        for (const std::string& folder : user_base)
            std::filesystem::create_directories(home + "/" + folder);
        // Taken after the installation is complete and before the run, so the difference below
        // holds only what the run added. It shows new entries, not changed ones; launcher.cfg,
        // which was there already, is compared by its content further down.
        const std::set<std::string> before = entries_below(install.root);

        EXPECT_EQ(install.run(), 0);
        EXPECT_EQ(entries_below(home), user_base);
        std::set<std::string> made;
        for (const std::string& entry : entries_below(install.root))
            if (!before.count(entry))
                made.insert(entry);
        // errors.txt comes from the shell's redirection in run(), not from the launcher.
        EXPECT_EQ(made, (std::set<std::string>{"add_ons/add_ons.bin", "add_ons/client/",
                                               "bin/data/skins/viredudi/skin.bin", "errors.txt"}));
        const std::string written = hx_testing::read_file(install.base + "/data/config/launcher.cfg");
        // The skin's value is not fixed here: it is taken from the file itself, as whatever
        // follows the last tab. The comparison therefore pins the rest, namely the two original
        // entries unchanged and in their order, then the one new key at the end.
        EXPECT_EQ(written, "HOST_NAME\n\t192.0.2.1\nPORT_NUMBER\n\t1\nviredudi\n\t" +
                               written.substr(written.rfind('\t') + 1));
        const std::string errors = hx_testing::read_file(install.root + "/errors.txt");
        EXPECT_NE(errors.find("launcher started "), std::string::npos) << errors;
        EXPECT_NE(errors.find(" to generate data\n"), std::string::npos) << errors;
        // No line speaks of a log file, since in this mode the log goes to standard error alone.
        EXPECT_EQ(errors.find("log file"), std::string::npos) << errors;
    }

    // A build number the record file cannot hold ends the run with status
    // 1 and the reason on standard error; the record file of the last good
    // run stays as it was.
    TEST(LauncherProgram, GendataRunRefusingAVersionEndsWithStatusOneAndKeepsTheRecords)
    {
        const GENDATA_INSTALL install("program_gendata_refused");
        // The first run has to succeed, or there would be no good record file for the refused run
        // to leave alone.
        ASSERT_EQ(install.run(), 0);
        const std::string before = hx_testing::read_file(install.root + "/add_ons/add_ons.bin");

        install.build_number("70000");
        EXPECT_EQ(install.run(), 1);
        // Holds the second run's messages only. The reason must name the header's full path and
        // the number as written there, so that a developer can find what to change.
        const std::string errors = hx_testing::read_file(install.root + "/errors.txt");
        EXPECT_NE(errors.find(install.root + "/ostra/shared/code/europe/main/version.h: BUILD_NUMBER \"70000\" "
                                             "cannot be recorded"),
                  std::string::npos)
            << errors;
        // The whole content is compared, so a file that was cut short or written anew with other
        // records would fail, not just a missing one.
        EXPECT_EQ(hx_testing::read_file(install.root + "/add_ons/add_ons.bin"), before);
    }
}
