// The auto-patch engine's start-up, connection, validation and errors, driven
// pass by pass on the test thread against the loopback patch server.
#include "autopatch/shared/code/autopatch_system.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/tests/add_on_fixtures.h"
#include "autopatch/shared/tests/patch_server_fixture.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tcpip.h"
#include "testing/held_port.h"
#include "testing/said_once.h"
#include "testing/test_support.h"
#include "testing/told_refusals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace
{
    using namespace autopatch_test;
    using hx_testing::HELD_PORT;

    // The engine as the launcher starts it; shut down with the test.
    struct ENGINE
    {
        ENGINE(const char* host, uint16_t port)
        {
            AUTOPATCH_SYSTEM::startup(0);
            AUTOPATCH_SYSTEM::internal_startup(1, host, port);
            system = AUTOPATCH_SYSTEM::get_instance();
        }
        ~ENGINE()
        {
            AUTOPATCH_SYSTEM::shutdown();
            AUTOPATCH_SYSTEM::set_clock_for_tests(nullptr);
            AUTOPATCH_SYSTEM::set_connect_retry_longest(AUTOPATCH_SYSTEM::CONNECT_RETRY_LONGEST_MS);
        }
        void pass() { system->monitor(); }
        bool validated() const { return system->get_progress().validated != 0; }
        AUTOPATCH_SYSTEM* system = nullptr;
    };

    TEST(AutopatchErrors, TextsAndSupportLinks)
    {
        struct CASE
        {
            int32_t code;
            const char* text_start;
            int article;
        } const cases[] = {
            {0, "Everything is working as expected.", 81},
            {1, "Unable to connect to the Quendale auto download server.", 73},
            {2, "Unable to allocate enough memory.", 74},
            {3, "The downloaded file appears to be corrupt.", 80},
            {4, "Unzipping the new version failed.", 75},
            {5, "Opening the new version package failed.", 76},
            {6, "Extracting the new files failed.", 77},
            {7, "The autopatch configuration file is missing from the new version.", 78},
            {8, "The server has reported an unknown error. Please restart and try again.", 79},
            {9, "An unknown internal error has occurred. Please restart and try again.", 81},
            {42, "An unknown internal error has occurred.", 81},
            {-1, "An unknown internal error has occurred.", 81},
        };
        AUTOPATCH_SYSTEM::set_support_host("help.example.org");
        for (const CASE& c : cases)
        {
            EXPECT_EQ(std::string(AUTOPATCH_SYSTEM::get_error_str(c.code)).rfind(c.text_start, 0), 0u) << c.code;
            EXPECT_EQ(std::string(AUTOPATCH_SYSTEM::get_error_url(c.code)),
                      "help.example.org/index.php?_m=knowledgebase&_a=viewarticle&kbarticleid=" +
                          std::to_string(c.article) + "&nav=0,4")
                << c.code;
        }
    }

    TEST(AutopatchVersions, SplitFilename)
    {
        char prefix[64];
        uint32_t number = 1;
        EXPECT_TRUE(AUTOPATCH_SYSTEM::split_filename("app_4294967295", prefix, number));
        EXPECT_STREQ(prefix, "app");
        EXPECT_EQ(number, 4294967295u);
        EXPECT_TRUE(AUTOPATCH_SYSTEM::split_filename("my_app_12", prefix, number));
        EXPECT_STREQ(prefix, "my");
        EXPECT_EQ(number, 0u) << "the number follows the first underscore";
        EXPECT_FALSE(AUTOPATCH_SYSTEM::split_filename("app", prefix, number));
        EXPECT_FALSE(AUTOPATCH_SYSTEM::split_filename(nullptr, prefix, number));
    }

    // The install's client version folder: its archive's files and the
    // install's mark.
    void put_client_version(const std::string& client, const std::string& name)
    {
        put_file(client + "/" + name + "/autopatch.cfg", "x");
        uint16_t version = 0;
        if (install_names::client_folder_version(name.c_str(), version))
            put_file(client + "/" + name + "/.installed", "0 " + std::to_string(version) + " app\n");
    }

    // Start-up keeps the two newest client folders by their number.
    TEST(AutopatchVersions, StartUpKeepsTheTwoNewestClients)
    {
        struct CASE
        {
            std::vector<std::string> folders;
            std::vector<std::string> kept;
            // A person's copies of a version's files (autopatch.cfg, not
            // the hidden mark), as "cp app_7/* app_60/" makes them.
            std::vector<std::string> copies = {};
        } const cases[] = {
            {{"app_7", "app_12", "app_9", "app_10"}, {"app_10", "app_12"}},
            {{"app_99", "app_100", "app_101"}, {"app_100", "app_101"}},
            // Far apart: a difference cut to 16 bits would put 40000 first.
            {{"app_1", "app_2", "app_40000"}, {"app_2", "app_40000"}},
            {{"app_3", "readme", "app_1", "app_2"}, {"app_2", "app_3", "readme"}},
            {{"app_5"}, {"app_5"}},
            // A person's folders are no versions, whatever their "_" and
            // number: "holiday_2021" sorted above "app_7", which went.
            {{"app_7", "holiday_2019", "holiday_2020", "holiday_2021", "work_files", "tax_2023", "notes", "app_6",
              "app_5"},
             {"app_6", "app_7", "holiday_2019", "holiday_2020", "holiday_2021", "notes", "tax_2023", "work_files"}},
            // Nor is any name the install never writes.
            {{"app_07", "app_7x", "app_", "app_70000", "app_1", "app_2", "app_3"},
             {"app_", "app_07", "app_2", "app_3", "app_70000", "app_7x"}},
            // Nor is a copy of a version's files at a higher version's
            // name: counted, the two copies left no version of the client.
            {{"app_5", "app_7"}, {"app_5", "app_60", "app_61", "app_7"}, {"app_60", "app_61"}},
        };
        for (const CASE& c : cases)
        {
            const std::string client = add_ons_root() + "/client";
            std::system(("rm -rf '" + client + "'").c_str());
            for (const std::string& name : c.folders)
                put_client_version(client, name);
            for (const std::string& name : c.copies)
                put_file(client + "/" + name + "/autopatch.cfg", "x");
            ENGINE engine("", 0);
            std::vector<std::string> kept = folder_names(client);
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(kept, c.kept) << c.folders[0];
        }
    }

    // A file where the client's versions go, met by the start-up's clean-up
    // of the older versions: it returned without a word, and the file
    // stayed until an install cleared it. It is the program's own folder
    // name: the file, holding what someone wrote, is set aside and said,
    // and the folder made, whether or not anything is installed.
    TEST(AutopatchVersions, AFileWhereTheClientsVersionsGoIsSetAsideAtStartUp)
    {
        const std::string client = add_ons_root() + "/client";
        std::system(("rm -rf '" + add_ons_root() + "'").c_str());
        put_file(client, "someone's notes");
        hx_testing::TOLD_REFUSALS told;
        {
            ENGINE engine("", 0);
        }
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(client)));
        EXPECT_EQ(hx_testing::read_file(client + ".moved-aside"), "someone's notes");
        EXPECT_EQ(told.take(), std::vector<std::string>{"moved " + client + " aside to " + client +
                                                        ".moved-aside: a file stood where the folder of the "
                                                        "client's versions goes"});
        std::system(("rm -rf '" + add_ons_root() + "'").c_str());
    }

    // A recorded client version whose folder is gone is deleted from the
    // disk and from add_ons.bin, so the next start falls back to the newest
    // client folder that remains; deleting another version keeps the record.
    TEST(AutopatchVersions, DeletingAVersionDropsItsRecordToo)
    {
        struct CASE
        {
            const char* deleted;
            const char* recorded_after;
        } const cases[] = {
            {"app_3", ""},
            {"app_1", "app_3"},
            {"readme", "app_3"},
        };
        for (const CASE& c : cases)
        {
            const std::string client = add_ons_root() + "/client";
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            for (const char* name : {"app_1", "app_2", "app_3"})
                put_client_version(client, name);
            ADD_ONS_MANAGER::startup(0);
            ADD_ONS_MANAGER::get_instance()->set_add_on(
                addon_fixtures::make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 3).get(), 0);
            ADD_ONS_MANAGER::shutdown();
            std::system(("rm -rf '" + client + "/app_3'").c_str());
            {
                ENGINE engine("", 0);
                ASSERT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), "app_3");
                engine.system->delete_version(c.deleted);
                EXPECT_FALSE(hx_testing::path_exists(client + "/" + c.deleted)) << c.deleted;
                EXPECT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), c.recorded_after) << c.deleted;
            }
            // What the next start reads back from add_ons.bin.
            ENGINE next("", 0);
            EXPECT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), c.recorded_after) << c.deleted;
            const std::vector<std::string> left = folder_names(client);
            ASSERT_FALSE(left.empty());
            EXPECT_EQ(*std::max_element(left.begin(), left.end()), "app_2") << "the newest folder left";
        }
        std::system(("rm -rf '" + add_ons_root() + "'").c_str());
    }

    // Only an archive whose identity checks out is kept for a resume; a
    // stray archive and a link go, and the link is not followed.
    TEST(AutopatchStartUp, EmptiesTheDownloadsFolderWithoutFollowingLinks)
    {
        const std::string outside = hx_testing::make_temp_dir("outside");
        hx_testing::write_file(outside + "/keep.txt", "keep");
        put_file(downloads_folder() + "/old.tar.gz", "partial");
        ASSERT_EQ(symlink(outside.c_str(), (downloads_folder() + "/link").c_str()), 0);
        ENGINE engine("", 0);
        EXPECT_FALSE(hx_testing::path_exists(downloads_folder() + "/old.tar.gz"));
        EXPECT_EQ(hx_testing::read_file(outside + "/keep.txt"), "keep");
    }

    // What an install cut short (a crash, a kill) leaves beside the folders
    // it replaces: start-up removes the half-unpacked folders, puts back an
    // old folder that had been moved aside but not yet replaced, and never
    // follows a link. Each removal and each folder put back is said in the
    // log, with what stood there. A name is the install's only in the form
    // it writes there and where the folder holds the mark of that add-on
    // (the install writes it into its unpacking folder first): a person's
    // folders, files and links at such names are left and said once (the
    // repair deleted a person's "client/.notes.staging" and renamed
    // ".photos.old" to "photos"), and folders no record names are never
    // entered.
    TEST(AutopatchStartUp, RemovesWhatAnInstallCutShortLeft)
    {
        // The log as a framework keeps it, the disk manager's lines with it.
        std::string log;
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
        DISK_MANAGER::set_refusal_teller([](const char* line) { BASE_APPLICATION_FRAMEWORK::output_trace("%s", line); });
        const std::string root = add_ons_root();
        std::system(("rm -rf '" + root + "'").c_str());
        const std::string outside = hx_testing::make_temp_dir("outside_staging");
        hx_testing::write_file(outside + "/keep.txt", "keep");
        put_file(outside + "/.x.staging/keep.txt", "keep");
        // The record names the composite "match3d": its folder is the
        // install's. "mystuff" is a person's folder no record names.
        {
            ADD_ONS_MANAGER::startup(0);
            auto composite = addon_fixtures::make_misc("match3d", 1);
            addon_fixtures::add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1);
            addon_fixtures::add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "textures", 1);
            ADD_ONS_MANAGER::get_instance()->set_add_on(composite.get(), 0);
            ADD_ONS_MANAGER::shutdown();
        }

        enum class AFTER
        {
            DELETED,  // the install's: deleted, said
            LEFT,     // a person's at a name of the install's form: left, said once
            UNTOUCHED,  // no name of the install's, or in no folder of the install's: left, not said
        };
        struct CASE
        {
            std::string path;  // planted with a file "f" inside
            const char* mark;  // the install's mark in it, or null
            AFTER after;
            std::string said;  // what it is, in the line
            const char* purpose;
        } const cases[] = {
            {"client/.app_7.staging", "0 7 app", AFTER::DELETED, "a folder holding 2 items",
             "the unpacking folder of app version 7"},
            {"skins/.viredudi.staging", "2 3 viredudi", AFTER::DELETED, "a folder holding 2 items",
             "the unpacking folder of viredudi"},
            {".match3d.staging", "1 1 match3d", AFTER::DELETED, "a folder holding 2 items",
             "the unpacking folder of match3d"},
            {"match3d/.anims.staging", "1 1 anims", AFTER::DELETED, "a folder holding 2 items",
             "the unpacking folder of anims"},
            // The new one is in place.
            {"skins/.viredudi.old", "2 3 viredudi", AFTER::DELETED, "a folder holding 2 items",
             "the set-aside folder of viredudi"},
            {"skins/.viredudi.leftover-2", "2 2 viredudi", AFTER::DELETED, "a folder holding 2 items", "viredudi"},
            {"client/.app_5.leftover", "0 5 app", AFTER::DELETED, "a folder holding 2 items", "app version 5"},
            {"client/.app_8.staging", nullptr, AFTER::LEFT,
             "a folder holding 1 item (it holds no mark of the install)",
             "unpacking folder of app version 8"},
            {"client/.app_7.old", "0 6 app", AFTER::LEFT,
             "a folder holding 2 items (it holds the mark of app version 6: a copy of another install)",
             "set-aside folder of app version 7"},
            {"skins/.viredudi.leftover", nullptr, AFTER::LEFT,
             "a folder holding 1 item (it holds no mark of the install)",
             "leftover of viredudi"},
            {"client/.notes.staging", nullptr, AFTER::UNTOUCHED, "", ""},
            {"client/.music.leftover", nullptr, AFTER::UNTOUCHED, "", ""},
            {"client/.photos.old", nullptr, AFTER::UNTOUCHED, "", ""},
            {"skins/viredudi", "2 3 viredudi", AFTER::UNTOUCHED, "", ""},
            {"skins/.hidden", nullptr, AFTER::UNTOUCHED, "", ""},
            {"skins/plain.staging", nullptr, AFTER::UNTOUCHED, "", ""},
            {"skins/.staging", nullptr, AFTER::UNTOUCHED, "", ""},
            {"client/app_7", "0 7 app", AFTER::UNTOUCHED, "", ""},
            // Not entered, the install's marks or not.
            {"mystuff/.draft.staging", "1 1 draft", AFTER::UNTOUCHED, "", ""},
            {"mystuff/.book.old", "1 1 book", AFTER::UNTOUCHED, "", ""},
        };
        for (const CASE& c : cases)
        {
            put_file(root + "/" + c.path + "/f", c.path);
            if (c.mark)
                put_file(root + "/" + c.path + "/.installed", std::string(c.mark) + "\n");
        }
        // Moved aside, then cut short before the new folder took its place.
        put_file(root + "/match3d/.textures.old/defaults.cfg", "version\n\t1\n");
        put_file(root + "/match3d/.textures.old/.installed", "1 1 textures\n");
        // Links and a file at the install's names: a person's, left as they
        // are, never followed.
        struct PERSONS
        {
            const char* path;
            std::string what;
            const char* purpose;
        } const persons[] = {
            {"skins/.linked.staging", "a link to " + outside, "unpacking folder of linked"},
            {"skins/.linked_old.old", "a link to " + outside, "set-aside folder of linked_old"},
            {"skins/.nothing.staging", "a link to " + outside + "/gone, which does not exist,",
             "unpacking folder of nothing"},
            {"client/.app_9.old", "a link to " + outside + "/gone, which does not exist,",
             "set-aside folder of app version 9"},
            {"client/.app_6.old", "a file", "set-aside folder of app version 6"},
        };
        ASSERT_EQ(symlink(outside.c_str(), (root + "/skins/.linked.staging").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (root + "/skins/.linked_old.old").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/gone").c_str(), (root + "/skins/.nothing.staging").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/gone").c_str(), (root + "/client/.app_9.old").c_str()), 0);
        put_file(root + "/client/.app_6.old", "a file");
        ASSERT_EQ(symlink(outside.c_str(), (root + "/elsewhere").c_str()), 0);

        {
            ENGINE engine("", 0);
        }
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
        DISK_MANAGER::set_refusal_teller(nullptr);
        int deleted = 0, left = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.path);
            const std::string at = root + "/" + c.path;
            EXPECT_EQ(hx_testing::path_exists(at), c.after != AFTER::DELETED);
            if (c.after != AFTER::DELETED)
            {
                EXPECT_EQ(hx_testing::read_file(at + "/f"), c.path);
            }
            if (c.after == AFTER::DELETED)
            {
                ++deleted;
                // A leftover is said as what it holds of its add-on.
                const std::string line =
                    c.path.find(".leftover") != std::string::npos
                        ? "deleted " + at + ": what was left of " + c.purpose +
                              " when it could not be deleted whole (" + c.said + ")\n"
                        : "deleted " + at + ": " + c.said + " stood where " + c.purpose + " goes\n";
                EXPECT_EQ(hx_testing::count_of(log, line), 1) << log;
            }
            if (c.after == AFTER::LEFT)
            {
                ++left;
                EXPECT_EQ(hx_testing::count_of(log, at + " is " + c.said + ": it is no " + c.purpose +
                                                        ", and is left as it is\n"),
                          1)
                    << log;
            }
            if (c.after == AFTER::UNTOUCHED)
            {
                EXPECT_EQ(hx_testing::count_of(log, at), 0) << log;
            }
        }
        for (const PERSONS& p : persons)
        {
            const std::string at = root + "/" + p.path;
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at))) << at;
            EXPECT_EQ(hx_testing::count_of(log, at + " is " + p.what + " and the install never makes one there: it "
                                                     "is no " + p.purpose + ", and is left as it is\n"),
                      1)
                << log;
        }
        EXPECT_EQ(hx_testing::count_of(log, "put " + root + "/match3d/.textures.old back as " + root +
                                                "/match3d/textures: the install that set it aside was cut short\n"),
                  1)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "deleted " + root + "/"), deleted) << log;
        EXPECT_EQ(hx_testing::count_of(log, ", and is left as it is\n"),
                  left + static_cast<int>(std::size(persons)))
            << log;
        EXPECT_EQ(hx_testing::read_file(root + "/match3d/textures/defaults.cfg"), "version\n\t1\n");
        EXPECT_FALSE(hx_testing::path_exists(root + "/match3d/.textures.old"));
        EXPECT_FALSE(hx_testing::path_exists(root + "/client/photos"));
        EXPECT_FALSE(hx_testing::path_exists(root + "/mystuff/book"));
        EXPECT_EQ(hx_testing::read_file(outside + "/keep.txt"), "keep");
        EXPECT_EQ(hx_testing::read_file(outside + "/.x.staging/keep.txt"), "keep") << "a link was followed";
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // A refused port: the first attempt at once, then one after 0.5, 1, 2
    // and 4 s and every 4 s after that (a pass before the time makes
    // none), so that the ten cover about half a minute; after the tenth
    // the connection error, without an eleventh.
    TEST(AutopatchConnect, TenRefusedAttemptsSpacedOverHalfAMinuteThenError)
    {
        fake_now = 5000;
        AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
        const HELD_PORT refused;
        ASSERT_NE(refused.port, 0);
        ENGINE engine("127.0.0.1", refused.port);
        engine.pass();
        EXPECT_EQ(engine.system->get_progress().connect_attempts, 1) << "the first attempt waits for nothing";
        const uint32_t waits[] = {500, 1000, 2000, 4000, 4000, 4000, 4000, 4000, 4000};
        for (uint32_t i = 0; i < std::size(waits); ++i)
        {
            SCOPED_TRACE(i + 2);
            fake_now += waits[i] - 1;
            engine.pass();
            engine.pass();
            EXPECT_EQ(engine.system->get_progress().connect_attempts, i + 1) << "an attempt before its time";
            EXPECT_EQ(engine.system->get_progress().status, AUTOPATCH_STATUS_CONNECTING);
            fake_now += 1;
            engine.pass();
            EXPECT_EQ(engine.system->get_progress().connect_attempts, i + 2);
            EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
        }
        engine.pass();
        fake_now += 60000;
        engine.pass();
        EXPECT_EQ(engine.system->get_progress().connect_attempts, 10);
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_CONNECT);
    }

    // A configuration that names no server can never connect: the first
    // pass reports the connection failure, so that the launcher shows its
    // error page instead of a splash that waits for ever.
    TEST(AutopatchConnect, NoHostOrPortIsAConnectionFailureAtOnce)
    {
        struct CASE
        {
            const char* host;
            uint16_t port;
        } const cases[] = {{"", 4000}, {"127.0.0.1", 0}, {"", 0}};
        for (const CASE& c : cases)
        {
            ENGINE engine(c.host, c.port);
            engine.pass();
            EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_CONNECT) << c.host << ":" << c.port;
            EXPECT_EQ(engine.system->get_progress().connect_attempts, 0) << "no attempt is made";
            EXPECT_EQ(engine.system->get_progress().status, AUTOPATCH_STATUS_CONNECTING);
            EXPECT_FALSE(engine.system->is_connected());
        }
    }

    // A connect that hangs (a peer that never answers) is given up as soon
    // as the program ends, not after the 60 s time-out.
    TEST(AutopatchConnect, ShutDownCancelsABlockedConnect)
    {
        // A listener whose queue is full leaves further connects waiting.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        ASSERT_EQ(listen(listener, 0), 0);
        std::vector<int> fillers;
        for (int i = 0; i < 8; ++i)
        {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }

        ENGINE engine("127.0.0.1", ntohs(address.sin_port));
        std::thread canceller([] {
            tarn_sleep(300);
            AUTOPATCH_SYSTEM::internal_shutdown();
        });
        const uint32_t start = get_ms_count();
        engine.pass();
        const uint32_t took = get_ms_count() - start;
        canceller.join();
        // Half the connect time-out: a busy machine may take a while to
        // get the cancelling thread going.
        EXPECT_LT(took, 30000u) << "the pass sat out the connect time-out";
        for (int fd : fillers)
            close(fd);
        close(listener);
    }

    // Validation marking, on the records of a 1300 read against an
    // installed list.
    class AutopatchMarking : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AUTOPATCH_SYSTEM::startup(0);
            AUTOPATCH_SYSTEM::internal_startup(1, "", 0);
            system = AUTOPATCH_SYSTEM::get_instance();
            manager = ADD_ONS_MANAGER::get_instance();
        }
        void TearDown() override { AUTOPATCH_SYSTEM::shutdown(); }

        ADD_ON* required(int index) { return static_cast<ADD_ON*>(manager->available_add_ons[index]); }

        bool respond(const std::vector<const ADD_ON*>& records)
        {
            NETWORK_MESSAGE message;
            message << static_cast<uint32_t>(records.size());
            for (const ADD_ON* record : records)
                record->put_to_data_device(AUTOPATCH_VERSION, message);
            message.set_pos(0, 0);
            return system->handle_validate_response(AUTOPATCH_VERSION, message);
        }

        AUTOPATCH_SYSTEM* system = nullptr;
        ADD_ONS_MANAGER* manager = nullptr;
    };

    TEST_F(AutopatchMarking, InstalledVersionsAgainstRequiredMinimums)
    {
        using addon_fixtures::make;
        struct CASE
        {
            uint16_t installed_version;
            uint16_t minimum;
            uint8_t server_invalid;
            uint16_t required_version;
            bool marked;
        } const cases[] = {
            {5, 6, 0, 6, true},   // installed below the minimum
            {5, 5, 0, 6, false},  // good enough, flag clear
            {5, 5, 1, 6, true},   // the server flags it
            {5, 0, 0, 0, true},   // version 0 is never valid
        };
        for (const CASE& c : cases)
        {
            manager->clear_installed();
            auto installed = make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", c.installed_version);
            manager->set_add_on(installed.get(), 1);
            auto record = make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", c.required_version, c.minimum, c.server_invalid);
            ASSERT_TRUE(respond({record.get()}));
            EXPECT_EQ(required(0)->invalid != 0, c.marked) << c.minimum << " " << int(c.server_invalid);
        }
    }

    TEST_F(AutopatchMarking, OnlyTheComponentsThatNeedIt)
    {
        using addon_fixtures::add_child;
        using addon_fixtures::make_misc;
        auto installed = make_misc("match3d", 2);
        add_child(*installed, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1);
        add_child(*installed, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "textures", 1);
        manager->set_add_on(installed.get(), 1);

        auto record = make_misc("match3d", 2);
        ADD_ON* anims = add_child(*record, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 2);
        anims->minimum_version = 2;
        ADD_ON* textures = add_child(*record, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "textures", 1);
        textures->minimum_version = 1;
        ADD_ON* meshes = add_child(*record, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "meshes_pitch", 1);
        meshes->minimum_version = 1;
        ASSERT_TRUE(respond({record.get()}));

        const ADD_ON* got = required(0);
        EXPECT_EQ(got->invalid, 0) << "the composite itself is fine";
        EXPECT_NE(got->get_child(0)->invalid, 0) << "anims: installed 1, minimum 2";
        EXPECT_EQ(got->get_child(1)->invalid, 0) << "textures is up to date";
        EXPECT_EQ(got->get_child(2)->invalid, 0) << "not installed: left as the server sent it";
        EXPECT_EQ(system->get_progress().download_count, 1);
        EXPECT_EQ(system->get_progress().status, AUTOPATCH_STATUS_VALIDATED);
        EXPECT_EQ(system->get_progress().validated, 1);
    }

    TEST_F(AutopatchMarking, CurrentVersionNamesTheInstalledClientFolder)
    {
        using addon_fixtures::make;
        EXPECT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), "");
        auto unversioned = make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 0);
        manager->set_add_on(unversioned.get(), 1);
        EXPECT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), "");
        manager->clear_installed();
        auto client = make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 65535);
        manager->set_add_on(client.get(), 1);
        EXPECT_STREQ(AUTOPATCH_SYSTEM::get_current_version(), "app_65535");
    }

    TEST_F(AutopatchMarking, AFailedReadLeavesTheListEmpty)
    {
        NETWORK_MESSAGE message;
        message << uint32_t(1001);
        message.set_pos(0, 0);
        EXPECT_FALSE(system->handle_validate_response(AUTOPATCH_VERSION, message));
        EXPECT_EQ(manager->available_add_ons.count, 0);
        EXPECT_EQ(system->get_progress().validated, 0);
    }

    // ---- against the patch server

    using AutopatchServer = SERVED_CONTENT;

    TEST_F(AutopatchServer, AnEmptyListCompletesInTheSameHandling)
    {
        PATCH_SERVER server(content, R"({"validation": {"records": []}})");
        ASSERT_NE(server.port, 0);
        ENGINE engine("127.0.0.1", server.port);
        ASSERT_TRUE(pump_until([&] { return engine.validated(); }, [&] { engine.pass(); }));
        EXPECT_EQ(engine.system->get_progress().status, AUTOPATCH_STATUS_COMPLETE);
        EXPECT_EQ(engine.system->get_progress().download_count, 0);
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
        const std::vector<std::string> requests = server.events("message", 1200);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(field(requests[0], "byte_order"), "1");
        EXPECT_EQ(field(requests[0], "version"), "1620");
    }

    // The pass that sent the validation request waits for the answer, but
    // once the answer is handled nothing more is due: with nothing to
    // download the pass ends there rather than wait on the socket again.
    TEST_F(AutopatchServer, TheHandledAnswerEndsThePassWithoutAnotherWait)
    {
        PATCH_SERVER server(content, R"({"validation": {"records": []}})");
        ASSERT_NE(server.port, 0);
        ENGINE engine("127.0.0.1", server.port);
        ASSERT_TRUE(pump_until([&] { return engine.validated(); }, [&] { engine.pass(); }));
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
        // How many waits the answer took depends on when it arrived (none
        // when it was there before the pass looked, several on a slow
        // machine); once it is handled, nothing is under way.
        const auto waits = engine.system->socket_waits();
        engine.pass();
        engine.pass();
        EXPECT_EQ(engine.system->socket_waits(), waits) << "a pass with nothing under way does not wait";
    }

    // Bodies in either byte order, with or without the version word.
    TEST_F(AutopatchServer, ReadsTheListInEveryBodyForm)
    {
        struct CASE
        {
            const char* script;
        } const cases[] = {
            {R"({"byte_order": 0})"},
            {R"({"version": 1100})"},
            {R"({"version": 1100, "byte_order": 0})"},
        };
        for (const CASE& c : cases)
        {
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            ENGINE engine("127.0.0.1", server.port);
            ASSERT_TRUE(pump_until([&] { return engine.validated(); }, [&] { engine.pass(); })) << c.script;
            EXPECT_EQ(engine.system->get_progress().download_count, 3) << c.script;
            ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
            ASSERT_EQ(manager->available_add_ons.count, 3);
            EXPECT_STREQ(static_cast<ADD_ON*>(manager->available_add_ons[0])->path, "app") << c.script;
            EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
        }
    }

    TEST_F(AutopatchServer, AnUnknownMessageIsAServerErrorThatKeepsTheConnection)
    {
        PATCH_SERVER server(content, R"({"actions": [{"on": "1200", "replace": true, "send": {"id": 1600}}]})");
        ASSERT_NE(server.port, 0);
        ENGINE engine("127.0.0.1", server.port);
        ASSERT_TRUE(pump_until([&] { return engine.system->get_progress().error_code != 0; }, [&] { engine.pass(); }));
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_SERVER);
        EXPECT_EQ(engine.system->get_progress().connect_attempts, 1);
        for (int pass = 0; pass < 20; ++pass)
            engine.pass();
        EXPECT_TRUE(engine.system->is_connected());
        EXPECT_EQ(server.events("disconnect").size(), 0u);
    }

    // An error is the run's end only where it stands at the end of a pass:
    // the pass hook sees it at the next pass's start.
    std::atomic<bool> error_stood_at_a_pass_end{false};
    void note_standing_error(AUTOPATCH_SYSTEM& system)
    {
        if (system.get_progress().error_code != AUTOPATCH_ERROR_NONE)
            error_stood_at_a_pass_end = true;
    }

    // A message no request asks for between an archive's request and its
    // last part: the error it sets is undone when that part passes its
    // check, and the run installs. The log says which error went and why,
    // and the stop holds neither its code nor its cause (it kept the cause
    // with code 0); a line the start-up held for a later install (a
    // person's folder at the skin's unpacking name) waits for that install,
    // which sets the folder aside and says so (the error's step said it was
    // left as it is). The server sends the 1600 and the part together once
    // the request is in, and the pass after that reads both; the test goes
    // on passing whatever the error, so the part always comes.
    TEST_F(AutopatchServer, AnErrorThatAnArchivesLastPartUndoesIsSaidUndone)
    {
        const std::string go = hx_testing::temp_home() + "/send_1600";
        PATCH_SERVER server(content, R"({"validation": {"records": [{"path": "app", "type": "app", "version": 7},
                                         {"path": "viredudi", "type": "skin", "version": 3}]},
                                         "actions": [{"on": "1400", "until_file": ")" +
                                         go + R"(", "send": {"id": 1600}}]})");
        ASSERT_NE(server.port, 0);
        const std::string persons = add_ons_root() + "/skins/.viredudi.staging";
        put_file(persons + "/notes.txt", "mine");
        std::string log;
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(add_log_line, &log);
        error_stood_at_a_pass_end = false;
        AUTOPATCH_SYSTEM::set_pass_hook_for_tests(note_standing_error);
        AUTOPATCH_STOP stop;
        AUTOPATCH_ATTEMPT attempt;
        {
            ENGINE engine("127.0.0.1", server.port);
            engine.system->set_download_allowed(true);
            EXPECT_TRUE(pump_until([&] { return !server.events("action_waiting").empty(); }, [&] { engine.pass(); }));
            hx_testing::write_file(go, "");
            auto last_part_sent = [&] {
                for (const std::string& sent : server.events("sent", 1500))
                    if (field(sent, "remaining") == "0")
                        return true;
                return false;
            };
            EXPECT_TRUE(pump_until(last_part_sent, [] {}));
            EXPECT_TRUE(pump_until([&] { return engine.system->get_progress().all_downloaded(); },
                                   [&] { engine.pass(); }));
            stop = engine.system->get_stop();
            attempt = engine.system->last_failed_attempt();
        }
        AUTOPATCH_SYSTEM::set_pass_hook_for_tests(nullptr);
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);

        const std::string error = "error 8 (The server has reported an unknown error. Please restart and try again.)";
        const std::string cause = "downloading app version 7 failed: the server sent message 1600, which no request "
                                  "asks for";
        // The error's line names it; its cause is said once, where it is
        // undone.
        EXPECT_EQ(hx_testing::count_of(log, "downloading app version 7 failed with " + error + "\n"), 1) << log;
        EXPECT_EQ(hx_testing::lines_holding(log, "the server sent message 1600, which no request asks for"), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, error + " is undone, the run goes on: the last part of app version 7 "
                                                 "has arrived since and passed its check; it was: " +
                                                 cause + "\n"),
                  1)
            << log;
        EXPECT_EQ(stop.code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(stop.cause, "");
        // The message cost one attempt, and the connection stayed.
        EXPECT_EQ(attempt.number, 1);
        EXPECT_TRUE(attempt.connected);
        EXPECT_EQ(attempt.cause, "the server sent message 1600, which no request asks for");
        EXPECT_EQ(server.events("connect").size(), 1u);
        EXPECT_EQ(installed_version("app"), 7);
        EXPECT_EQ(installed_version("viredudi"), 3);
        EXPECT_EQ(hx_testing::read_file(persons + ".moved-aside/notes.txt"), "mine");
        EXPECT_EQ(hx_testing::count_of(log, "moved " + persons + " aside"), 1) << log;
        // Where the 1600 was read a pass before its part (a machine so busy
        // that the part's bytes came after the pass's read), the error stood
        // at that pass's end, where a run ends: what was held is said there.
        if (!error_stood_at_a_pass_end)
        {
            EXPECT_EQ(hx_testing::count_of(log, "left as it is"), 0) << log;
        }
    }

    // An answer to the validation request that cannot be read is asked for
    // again on the next connection until the attempts are used: the run
    // then ends with the connection error (never by the ten-minute traffic
    // limit, which cannot pass here), and the console says what was wrong.
    // Each answer refused costs one attempt, as each connection the network
    // manager drops does: the server sees ten connections (the engine's own
    // refusals counted twice, five), and the stop's cause names the last.
    TEST_F(AutopatchServer, AnUnreadableValidationAnswerEndsTheRunAndSaysWhy)
    {
        const std::string long_path = R"(["u16", 1], ["u16", 1], ["u16", 0], ["u8", 1], ["u32", 200], ["hex", ")" +
                                      std::string(400, '6') + R"("])";
        struct CASE
        {
            const char* name;
            std::string script;
            std::string reason;
            std::string last;  // the stop's cause after "; the last: " ("" for the connection's end)
        } const cases[] = {
            {"1001 records",
             R"({"validation": {"fields": [["u32", 1001], ["repeat", 1001, [["record", {"path": "x"}]]]]}})",
             "1001 records", "the server's validation answer was refused: it lists 1001 records, more than 1000"},
            {"a path too long in the second record",
             R"({"validation": {"fields": [["u32", 2], ["record", {"path": "x"}], )" + long_path + "]}}",
             "record 2 of 2: path length 200",
             "the server's validation answer was refused: record 2 of 2: path length 200 is outside 1 to 127"},
            {"an echoed reply token",
             R"({"actions": [{"on": "1200", "replace": true, "times": -1,
                "send": {"id": 1300, "records": [], "echoed_token": "00000001"}}]})",
             "Message ID = 1300", ""},
            {"an oversize frame",
             R"({"actions": [{"on": "1200", "replace": true, "times": -1, "send": {"frame_length": 10485760}}]})",
             "frame", ""},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            fake_now = 5000;
            AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
            // The clock stands still: the attempts follow one another.
            AUTOPATCH_SYSTEM::set_connect_retry_longest(0);
            PATCH_SERVER server(content, c.script);
            ASSERT_NE(server.port, 0);
            testing::internal::CaptureStdout();
            bool ended = false;
            AUTOPATCH_STOP stop;
            {
                ENGINE engine("127.0.0.1", server.port);
                ended = pump_until([&] { return engine.system->get_progress().error_code != AUTOPATCH_ERROR_NONE; },
                                   [&] { engine.pass(); }, 60000);
                EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_CONNECT);
                EXPECT_FALSE(engine.validated());
                EXPECT_EQ(engine.system->get_progress().connect_attempts, AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS);
                stop = engine.system->get_stop();
            }
            const std::string console = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(ended);
            EXPECT_EQ(server.events("connect").size(), size_t{AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS});
            EXPECT_EQ(server.events("message", 1200).size(), size_t{AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS})
                << "asked again after each reconnection";
            EXPECT_NE(console.find(c.reason), std::string::npos) << console;
            const std::string last =
                c.last.empty() ? "the connection to 127.0.0.1 port " + std::to_string(server.port) + " ended" : c.last;
            EXPECT_EQ(stop.cause, "the patch run failed: giving up: 10 connection attempts failed; the last: " + last);
        }
    }

    // Lists the server sends after validation would replace the records the
    // downloads point into: they are ignored.
    TEST_F(AutopatchServer, UnaskedListsAfterValidationAreIgnored)
    {
        PATCH_SERVER server(content, R"({"actions": [
            {"on": "after_1300", "send": {"id": 1300, "records": []}},
            {"on": "after_1300", "send": {"id": 1100, "records": []}}]})");
        ASSERT_NE(server.port, 0);
        ENGINE engine("127.0.0.1", server.port);
        ASSERT_TRUE(pump_until([&] { return engine.validated(); }, [&] { engine.pass(); }));
        ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
        const void* first = manager->available_add_ons[0];
        for (int pass = 0; pass < 100; ++pass)
            engine.pass();
        EXPECT_EQ(manager->available_add_ons.count, 3);
        EXPECT_EQ(manager->available_add_ons[0], first);
        EXPECT_EQ(engine.system->get_progress().download_count, 3);
        EXPECT_TRUE(engine.system->is_connected()) << "an 1100 would have disconnected";
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
    }

    // The progress each required record ends with, whatever the archive
    // before it: a small skin after a large client, a composite whose own
    // archive is never fetched; in parts and in a raw stream. Read at each
    // check the unpack makes: the last is at the archive's end, once all its
    // bytes have been counted.
    std::vector<int16_t> progress_at_unpack;
    void note_progress(uint32_t)
    {
        const AUTOPATCH_PROGRESS seen = AUTOPATCH_SYSTEM::get_instance()->get_progress();
        const uint16_t index = seen.download_index;
        progress_at_unpack.resize(std::max<size_t>(progress_at_unpack.size(), index + 1u), -1);
        progress_at_unpack[index] = seen.download_progress;
    }

    TEST_F(AutopatchServer, EveryRecordsProgressRunsFromZeroToTheEnd)
    {
        const std::string archive = make_archive(
            "app", {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"client.bin", random_bytes(60000, 7)}});
        const std::string served = R"("archives": {"app": {"file": ")" + archive + R"("}})";
        for (const std::string& script : {R"({"part_size": 16384, "chunk_size": 4096, )" + served + "}",
                                          R"({"mode": "stream", )" + served + "}"})
        {
            std::system(("rm -rf '" + add_ons_root() + "'").c_str());
            PATCH_SERVER server(content, script);
            ASSERT_NE(server.port, 0);
            progress_at_unpack.clear();
            AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(note_progress);
            ENGINE engine("127.0.0.1", server.port);
            engine.system->set_download_allowed(true);
            auto over = [&] {
                const AUTOPATCH_PROGRESS seen = engine.system->get_progress();
                return seen.all_downloaded() || seen.error_code != AUTOPATCH_ERROR_NONE;
            };
            const bool ended = pump_until(over, [&] { engine.pass(); }, 30000);
            AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(nullptr);
            ASSERT_TRUE(ended) << script;
            EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE) << script;
            EXPECT_EQ(progress_at_unpack, (std::vector<int16_t>{100, 100, 100})) << script;
        }
    }

    // A server that comes up while the attempts are spaced is reached: the
    // run goes on to its validation.
    TEST_F(AutopatchServer, AServerThatComesUpLaterIsReached)
    {
        fake_now = 5000;
        AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
        HELD_PORT refused;
        const uint16_t port = refused.port;
        ASSERT_NE(port, 0);
        ENGINE engine("127.0.0.1", port);
        engine.pass();
        fake_now += 500;
        engine.pass();
        ASSERT_EQ(engine.system->get_progress().connect_attempts, 2);
        // Only this test's server is let in.
        ASSERT_TRUE(refused.share(true));
        PATCH_SERVER server(content, "", port);
        ASSERT_TRUE(refused.share(false));
        ASSERT_EQ(server.port, port);
        fake_now += 1000;
        ASSERT_TRUE(pump_until([&] { return engine.validated(); }, [&] { engine.pass(); }));
        EXPECT_EQ(engine.system->get_progress().connect_attempts, 2);
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
    }

    TEST_F(AutopatchServer, TenMinutesWithoutTrafficEndTheRun)
    {
        fake_now = 5000;
        AUTOPATCH_SYSTEM::set_clock_for_tests(fake_clock);
        PATCH_SERVER server(content, "");
        ASSERT_NE(server.port, 0);
        ENGINE engine("127.0.0.1", server.port);
        ASSERT_TRUE(pump_until([&] { return engine.validated(); }, [&] { engine.pass(); }));
        // Downloads are not allowed: nothing more is asked or received.
        fake_now += AUTOPATCH_SYSTEM::TRAFFIC_TIMEOUT_MS;
        engine.pass();
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
        fake_now += 1;
        engine.pass();
        EXPECT_EQ(engine.system->get_progress().error_code, AUTOPATCH_ERROR_CONNECT);
        EXPECT_FALSE(engine.system->is_connected());
        const size_t connects = server.events("connect").size();
        for (int pass = 0; pass < 20; ++pass)
            engine.pass();
        EXPECT_EQ(server.events("connect").size(), connects) << "no retry after the time-out";
    }
}

namespace
{
    // The percentage the download page shows, from offsets in bytes and a
    // total in tenths, including totals too small for a divisor of total / 100.
    TEST(AutopatchProgress, PercentOfTheTotal)
    {
        struct CASE
        {
            uint32_t total;
            std::vector<uint32_t> offsets;
            int16_t percent;
        } const cases[] = {
            {0, {5}, 100},
            {5, {30}, 60},
            {5, {30, 100}, 100},  // beyond the total: clamped
            {1000, {2500, 5000}, 50},
            {1000, {5000, 100}, 50},  // a lower offset adds nothing
            {400000000, {2000000000u}, 50},  // no 32-bit overflow of done * 100
        };
        for (const CASE& c : cases)
        {
            AUTOPATCH_SYSTEM::startup(0);
            AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
            system->set_progress_total_for_tests(c.total);
            for (uint32_t offset : c.offsets)
                system->set_progress_bar(offset);
            EXPECT_EQ(system->get_current_download_progress(), c.percent) << c.total;
            AUTOPATCH_SYSTEM::shutdown();
        }
    }

    // What the launcher shows, copied in one call: every published value,
    // and the two questions it asks of them.
    TEST(AutopatchProgress, TheSnapshotCopiesEveryPublishedValue)
    {
        AUTOPATCH_SYSTEM::startup(0);
        AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
        const AUTOPATCH_PROGRESS fresh = system->get_progress();
        EXPECT_EQ(fresh.validated, 0);
        EXPECT_EQ(fresh.download_count, 0);
        EXPECT_EQ(fresh.current_add_on, nullptr);
        EXPECT_EQ(fresh.error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(fresh.status, AUTOPATCH_STATUS_CONNECTING);

        ADD_ON record;
        AUTOPATCH_PROGRESS published;
        published.validated = 1;
        published.download_index = 2;
        published.download_count = 5;
        published.download_progress = 42;
        published.download_rate = 12.3;
        published.current_add_on = &record;
        published.error_code = AUTOPATCH_ERROR_UNZIP;
        published.status = AUTOPATCH_STATUS_DOWNLOADING;
        published.connect_attempts = 3;
        system->publish_for_tests(published);
        const AUTOPATCH_PROGRESS seen = system->get_progress();
        EXPECT_EQ(seen.validated, 1);
        EXPECT_EQ(seen.download_index, 2);
        EXPECT_EQ(seen.download_count, 5);
        EXPECT_EQ(seen.download_progress, 42);
        EXPECT_EQ(seen.download_rate, 12.3);
        EXPECT_EQ(seen.current_add_on, &record);
        EXPECT_EQ(seen.error_code, AUTOPATCH_ERROR_UNZIP);
        EXPECT_EQ(seen.status, AUTOPATCH_STATUS_DOWNLOADING);
        EXPECT_EQ(seen.connect_attempts, 3);
        published.current_add_on = nullptr;
        system->publish_for_tests(published);
        AUTOPATCH_SYSTEM::shutdown();

        struct CASE
        {
            uint8_t validated;
            uint16_t index, count;
            bool pending, all_downloaded;
            const char* why;
        } const cases[] = {
            {0, 0, 0, false, false, "before validation nothing is downloaded"},
            {1, 0, 0, false, true, "validated with an empty list"},
            {1, 0, 3, true, false, "the first of three"},
            {1, 2, 3, true, false, "the last of three"},
            {1, 3, 3, false, true, "all three in"},
        };
        for (const CASE& c : cases)
        {
            AUTOPATCH_PROGRESS progress;
            progress.validated = c.validated;
            progress.download_index = c.index;
            progress.download_count = c.count;
            EXPECT_EQ(progress.downloads_pending(), c.pending) << c.why;
            EXPECT_EQ(progress.all_downloaded(), c.all_downloaded) << c.why;
        }
    }
}

namespace
{
    using namespace autopatch_test;

    // The add-on list asked for on its own, without a validation: the
    // server's whole list becomes the required list, the connection is
    // closed, and the callback hears of it once, with its word.
    struct LIST_CALLS
    {
        int calls = 0;
        void* word = nullptr;
    };
    void note_list(void* word)
    {
        LIST_CALLS* seen = static_cast<LIST_CALLS*>(word);
        ++seen->calls;
        seen->word = word;
    }

    TEST_F(AutopatchServer, TheListRequestTakesTheServedListAndCloses)
    {
        PATCH_SERVER server(content, "{}");
        ASSERT_NE(server.port, 0);
        struct LIST_ENGINE
        {
            explicit LIST_ENGINE(uint16_t port)
            {
                AUTOPATCH_SYSTEM::startup(0);
                AUTOPATCH_SYSTEM::internal_startup(0, "127.0.0.1", port);  // no validation is sent
            }
            ~LIST_ENGINE() { AUTOPATCH_SYSTEM::shutdown(); }
        } engine(server.port);
        AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
        LIST_CALLS seen;
        ASSERT_TRUE(system->send_available_list_request(note_list, &seen));
        ASSERT_TRUE(pump_until([&] { return seen.calls != 0; }, [&] { system->monitor(); }));
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.word, &seen);
        EXPECT_FALSE(system->is_connected()) << "the connection is released";
        EXPECT_TRUE(pump_until([&] { return !server.events("disconnect").empty(); }, [] {}))
            << "the server saw no close";
        EXPECT_EQ(system->get_progress().error_code, AUTOPATCH_ERROR_NONE);
        EXPECT_EQ(server.events("message", 1000).size(), 1u);
        EXPECT_EQ(server.events("message", 1200).size(), 0u);

        // What make_content serves, in its order.
        struct RECORD
        {
            const char* path;
            int type;
            uint16_t version;
            std::vector<std::string> children;
        } const served[] = {
            {"app", ADD_ON::ADD_ON_TYPE_APPLICATION, 7, {}},
            {"viredudi", ADD_ON::ADD_ON_TYPE_SKIN, 3, {}},
            {"match3d", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 2, {"anims", "meshes_pitch", "textures"}},
        };
        ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->available_add_ons.count, static_cast<int32_t>(std::size(served)));
        for (size_t i = 0; i < std::size(served); ++i)
        {
            const ADD_ON& record = *static_cast<const ADD_ON*>(manager->available_add_ons[static_cast<int32_t>(i)]);
            EXPECT_STREQ(record.path, served[i].path);
            EXPECT_EQ(static_cast<int>(record.type), served[i].type) << served[i].path;
            EXPECT_EQ(record.version, served[i].version) << served[i].path;
            std::vector<std::string> children;
            for (int32_t c = 0; c < record.get_child_count(); ++c)
                children.push_back(record.get_child(c)->path);
            EXPECT_EQ(children, served[i].children) << served[i].path;
        }
        EXPECT_EQ(manager->installed_add_ons.count, 0) << "the list installs nothing";
    }
}
