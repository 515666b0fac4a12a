// The add-ons manager's developer tools: the data-generation mode's record
// file from a developer source tree, and the server's list from a folder of
// packed add-ons, checked also against what the Python patch server reads
// from the same folder.
#include "autopatch/shared/code/add_ons_manager.h"

#include "autopatch/shared/tests/add_on_fixtures.h"
#include "autopatch/shared/tests/patch_server_fixture.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/fake_application.h"
#include "testing/image_test_support.h"
#include "testing/test_support.h"
#include "testing/trace_capture.h"
#include "testing/version_values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using addon_fixtures::make_misc;
using autopatch_test::put_file;
using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    // Names the temporary folder of each fixture, so that tests do not share a tree. gtest gives
    // no current test outside a running one, so call this only from SetUp(), a test body or
    // TearDown().
    std::string test_name()
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // "id\n\tvalue\n" per entry, as the settings files are written.
    std::string settings(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // Entries are written in the order given, and nothing is escaped: {{"version", "9"}}
        // becomes "version\n\t9\n". Values with odd blanks or a missing line end are therefore
        // written as plain text by the tests that need them.
        std::string text;
        for (const auto& [id, value] : entries)
            text += id + "\n\t" + value + "\n";
        return text;
    }

    // The instance is fetched anew on each call, so the helper stays usable after reread() has
    // shut one manager down and started the next. Do not keep the reference across a shutdown.
    ADD_ONS_MANAGER& manager()
    {
        return *ADD_ONS_MANAGER::get_instance();
    }

    // The list holds untyped pointers and the index is not checked here, so a test asserts the
    // list's length or contents before it asks for a record.
    ADD_ON* installed(int32_t i)
    {
        return static_cast<ADD_ON*>(manager().installed_add_ons[i]);
    }

    // Copies the paths out as strings, so that gtest compares and prints whole lists, order
    // included, and the result does not depend on the records staying alive.
    std::vector<std::string> paths(const PTRARRAY& list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count; ++i)
            out.emplace_back(static_cast<const ADD_ON*>(list[i])->path);
        return out;
    }

    // Direct children only; a grandchild shows up in the list of its own parent.
    std::vector<std::string> child_paths(const ADD_ON& record)
    {
        return paths(record.children);
    }

    using hx_testing::TRACE_CAPTURE;

    // ---- data generation

    // A developer tree in a folder of its own: the source tree "ostra"
    // beside the build's folder, whose "bin" is the base folder and whose
    // "add_ons" the data-generation mode writes into.
    class GenerateData : public ::testing::Test
    {
    protected:
        // The folders are made first, then the process-wide settings are pointed at them, and only
        // then is the source tree filled. No manager is started here: each test decides whether
        // one runs in this process or in a child.
        void SetUp() override
        {
            fake_application::application_name = "Quendale";
            fake_application::unique_data_folder = nullptr;
            tree = hx_testing::make_temp_dir("gendata_" + test_name());
            std::filesystem::create_directories(tree + "/build/bin");
            std::filesystem::create_directories(tree + "/build/add_ons");
            DISK_MANAGER::set_base_folder_for_tests((tree + "/build/bin").c_str());
            DISK_MANAGER::use_local_add_ons_path = 1;
            write_tree();
        }

        // The manager goes down while the base folder still points at this test's tree; the
        // process-wide settings are put back afterwards, or the next test would inherit them.
        // Several tests have already shut the manager down by now, so shutdown() must accept being
        // called again.
        void TearDown() override
        {
            ADD_ONS_MANAGER::shutdown();
            DISK_MANAGER::use_local_add_ons_path = 0;
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
        }

        // The whole source tree: build 812, skin 3, the 3D view 2 with its
        // six components 11 to 16.
        void write_tree() const
        {
            // Tests with several cases call this again before each one to put back files that the
            // last case overwrote or removed. It overwrites the files it names and deletes
            // nothing.
            source("shared/code/europe/main/version.h", "// the build\n#define BUILD_NUMBER 812\n");
            source("client/add_ons/skins/viredudi/skin.cfg",
                   settings({{"name", "Viredudi"}, {"internal_version", "3"}}));
            source("client/add_ons/match3d/defaults.cfg", settings({{"version", "2"}}));
            for (const auto& [name, version] : components)
                source("client/add_ons/match3d/" + name + "/defaults.cfg", settings({{"version", version}}));
        }

        // SetUp() makes only the build's two folders, so the folders of the source tree come into
        // being through put_file().
        void source(const std::string& relative, const std::string& bytes) const
        {
            put_file(tree + "/ostra/" + relative, bytes);
        }
        // Relative to the folder that holds the source tree and the build.
        void remove(const std::string& relative) const { std::filesystem::remove_all(tree + "/" + relative); }

        // The launcher's data-generation mode.
        static void generate(bool generate_3d)
        {
            // Leaves the manager running, with the records of the generation in memory. A caller
            // that wants to see what reached the disk follows with reread() or reads record_file()
            // itself, and a loop shuts the manager down before its next round.
            ADD_ONS_MANAGER::startup(0);
            ADD_ONS_MANAGER::generate_data(generate_3d);
        }

        // The record file as a new start reads it.
        static void reread()
        {
            // Without the restart a test would look at the records generate_data() left in memory
            // and would not notice a wrong file. It also serves after a child process has done the
            // generating, when no manager runs here yet.
            ADD_ONS_MANAGER::shutdown();
            ADD_ONS_MANAGER::startup(0);
        }

        // The raw bytes, taken before and after a refused run to show that the file was not
        // touched.
        std::string record_file() const { return hx_testing::read_file(tree + "/build/add_ons/add_ons.bin"); }

        // The order is the one in which the console lines and the children are expected, and the
        // version is 11 plus the index, which The3DViewHoldsItsComponentsEnabledAndInstalled
        // relies on. A change here must be carried into that test.
        const std::vector<std::pair<std::string, std::string>> components = {
            {"anims", "11"},          {"meshes_misc", "12"},    {"meshes_people", "13"},
            {"meshes_pitch", "14"},   {"meshes_stadium", "15"}, {"textures", "16"}};
        std::string tree;
    };

    // Pins the record file byte for byte, so a change of the format or of a default value shows
    // here first.
    TEST_F(GenerateData, WritesTheClientAndTheDefaultSkinInPlaceOfEveryEarlierRecord)
    {
        // An earlier record of the folder goes: the file describes the tree.
        ADD_ONS_MANAGER::startup(0);
        // Gives the manager a record the source tree knows nothing of. The expected bytes below
        // have no room for it, so they prove that generation replaces the records and does not add
        // to them.
        manager().set_add_on(make_misc("old", 5).get(), 0);
        ADD_ONS_MANAGER::shutdown();

        generate(false);
        // Build 812 (0x032C) and skin 3; enabled, not invalid, no minimum,
        // no description line, empty logo, size 0, no children.
        const std::string expected = hex_bytes(
            "01 0654 00000002"
            "  0000 032C 0000 01 00000003 617070 0000000B 4170706C69636174696F6E 0000 01 0000 0000"
            "  00000000 00000000 00"
            "  0002 0003 0000 01 00000008 7669726564756469 00000008 7669726564756469 0000 01 0000 0000"
            "  00000000 00000000 00"
            "00000000");
        EXPECT_EQ(to_hex(record_file()), to_hex(expected));
        // A successful run must not leave the temporary file beside the finished one.
        EXPECT_FALSE(hx_testing::path_exists(tree + "/build/add_ons/add_ons.bin.tmp"));
        // Nothing of the per-user folders was made.
        EXPECT_FALSE(hx_testing::path_exists(tree + "/build/bin/add_ons"));
    }

    // Each case replaces the whole version.h, generates, and reads the number back from the record
    // file. A file without a usable line gives version 0 and the run still succeeds, unlike a
    // missing file, which ends the process.
    TEST_F(GenerateData, BuildNumberIsTheFirstThatIsNotZero)
    {
        // In the second case the 0 is passed over, 604 is taken and the 9 after it no longer
        // counts. In the fifth, BUILD_NUMBERS fails because a letter stands where the blank should
        // be, and the other line fails because it begins with a space. 65535 is the largest value
        // the 16 bits can hold.
        const struct
        {
            const char* version_h;
            uint16_t build;
            const char* why;
        } cases[] = {
            {"#define BUILD_NUMBER 57\n", 57, "a plain line"},
            {"#define BUILD_NUMBER 0\n#define BUILD_NUMBER 604\n#define BUILD_NUMBER 9\n", 604, "0 is passed over"},
            {"// none\n#define VERSION 3\n", 0, "no build-number line: version 0"},
            {"", 0, "an empty file"},
            {"#define BUILD_NUMBERS 8\n #define BUILD_NUMBER 8\n", 0, "the line must start with the whole prefix"},
            {"#define BUILD_NUMBER 33", 33, "last line without an end"},
            {"#define BUILD_NUMBER \t 65535 \t\r\n", 65535, "blanks around the number, a CR line end"},
            {"#define BUILD_NUMBER 0 \n#define BUILD_NUMBER 1\n", 1, "a 0 with a blank after it is passed over too"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            source("shared/code/europe/main/version.h", c.version_h);
            // These inputs are all accepted, so the generation can run in this process; the
            // refused ones further down end the process and need a child.
            generate(false);
            reread();
            // Ends the test here if records are missing, since installed(0) would otherwise read
            // past the list.
            ASSERT_EQ(manager().installed_add_ons.count, 2);
            EXPECT_STREQ(installed(0)->path, "app");
            EXPECT_EQ(installed(0)->version, c.build);
            EXPECT_TRUE(installed(0)->get_enabled());
            EXPECT_EQ(installed(0)->invalid, 0);
            // The next round's generate() begins with startup(), so this round's manager has to be
            // gone by then.
            ADD_ONS_MANAGER::shutdown();
        }
    }

    TEST_F(GenerateData, The3DViewHoldsItsComponentsEnabledAndInstalled)
    {
        // A child process gives both the exit status and the complete console text. The records
        // are then checked in this process from the file the child wrote.
        const hx_testing::CHILD_RESULT run = hx_testing::run_in_child([] { generate(true); });
        ASSERT_EQ(run.status, 0);
        // Compared as one text, so an additional line or another order fails too: the client, the
        // skin, the main 3D add-on, then its components, with the numbers write_tree() put into
        // the source tree.
        EXPECT_EQ(run.output,
                  "  Got application build number 812\n"
                  "  Got default skin (viredudi) build number 3\n"
                  "  Got 3D main add on build number 2\n"
                  "  Got 3D add on (anims) build number 11\n"
                  "  Got 3D add on (meshes_misc) build number 12\n"
                  "  Got 3D add on (meshes_people) build number 13\n"
                  "  Got 3D add on (meshes_pitch) build number 14\n"
                  "  Got 3D add on (meshes_stadium) build number 15\n"
                  "  Got 3D add on (textures) build number 16\n");

        reread();
        // After a start from the record file the list holds the three top-level add-ons; the six
        // components are reached through the children of match3d. ServerList differs here: a list
        // made by get_list() holds nested records as well.
        ASSERT_EQ(paths(manager().installed_add_ons), (std::vector<std::string>{"app", "viredudi", "match3d"}));
        const ADD_ON& match = *installed(2);
        EXPECT_EQ(match.type, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS);
        EXPECT_STREQ(match.title, "3D Match View");
        EXPECT_EQ(match.version, 2);
        EXPECT_EQ(match.invalid, 0);
        EXPECT_TRUE(match.is_valid(1));
        ASSERT_EQ(match.get_child_count(), 6);
        // Child i belongs to components[i], so its version is 11 + i: anims at 0 has 11 and
        // textures at 5 has 16.
        for (int32_t i = 0; i < 6; ++i)
        {
            const ADD_ON& component = *match.get_child(i);
            SCOPED_TRACE(components[i].first);
            EXPECT_STREQ(component.path, components[i].first.c_str());
            EXPECT_STREQ(component.title, components[i].first.c_str());
            EXPECT_EQ(component.version, 11 + i);
            EXPECT_EQ(component.enabled, 1);
            EXPECT_EQ(component.invalid, 0);
            // The link upwards has to be restored on reading too, and to this very record, so the
            // pointers are compared and not the paths.
            EXPECT_EQ(component.parent, &match);
            EXPECT_EQ(component.get_description_line_count(), 0);
        }
    }

    // A folder that is absent is left out and the run succeeds. A folder that is present but has
    // no version ends the run, which GenerateDataStops covers.
    TEST_F(GenerateData, Missing3DFoldersLeaveOutOnlyWhatIsMissing)
    {
        const struct
        {
            // Relative to the folder that holds both trees; empty when nothing is removed. The
            // first case leaves match3d in place and does not ask for it, so the flag alone must
            // keep it out of the records.
            const char* removed;
            bool generate_3d;
            std::vector<std::string> top_level;
            std::vector<std::string> components;
        } cases[] = {
            {"", false, {"app", "viredudi"}, {}},
            {"ostra/client/add_ons/match3d", true, {"app", "viredudi"}, {}},
            {"ostra/client/add_ons/match3d/meshes_people", true, {"app", "viredudi", "match3d"},
             {"anims", "meshes_misc", "meshes_pitch", "meshes_stadium", "textures"}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.removed);
            // Puts back the folder the previous case removed, so that each case lacks only its
            // own.
            write_tree();
            // The check matters: remove("") would resolve to the temporary folder itself and
            // delete the whole tree.
            if (c.removed[0])
                remove(c.removed);
            generate(c.generate_3d);
            reread();
            EXPECT_EQ(paths(manager().installed_add_ons), c.top_level);
            // Three top-level records mean that match3d is among them, at index 2; with two, that
            // index would lie past the end.
            if (c.top_level.size() == 3)
            {
                EXPECT_EQ(child_paths(*installed(2)), c.components);
                EXPECT_TRUE(installed(2)->is_valid(1));
            }
            ADD_ONS_MANAGER::shutdown();
        }
    }

    // A version the record file cannot hold as written (16 bits, 0 for
    // none) ends the generation with the file, the key and the value, before
    // anything is written: the record file of the last good run stays byte
    // for byte, a refusal found after the client's and the skin's numbers
    // too.
    TEST_F(GenerateData, AVersionThatCannotBeRecordedEndsTheRunAndWritesNothing)
    {
        const std::string version_h = "shared/code/europe/main/version.h";
        const std::string skin_cfg = "client/add_ons/skins/viredudi/skin.cfg";
        // The numbers in the refusals are what 16 bits would keep: 70000 - 65536 = 4464, 65536 - 3
        // = 65533 and 65536 - 65536 = 0. In the third case the 0 line is passed over as usual, so
        // the refusal quotes the line after it, its trailing comment included.
        const struct
        {
            std::string file;  // below the source tree
            std::string content;
            std::string refusal;  // after the file's path
        } cases[] = {
            {version_h, "#define BUILD_NUMBER 70000\n",
             "BUILD_NUMBER \"70000\" cannot be recorded: it does not fit the 16 bits a version is kept in, where it "
             "would be 4464"},
            {version_h, "#define BUILD_NUMBER 1.10\n",
             "BUILD_NUMBER \"1.10\" cannot be recorded: it holds more than a number"},
            {version_h, "#define BUILD_NUMBER 0\n#define BUILD_NUMBER 12 // twelve\n",
             "BUILD_NUMBER \"12 // twelve\" cannot be recorded: it holds more than a number"},
            {version_h, "#define BUILD_NUMBER -3\n",
             "BUILD_NUMBER \"-3\" cannot be recorded: it does not fit the 16 bits a version is kept in, where it "
             "would be 65533"},
            {version_h, "#define BUILD_NUMBER next\n", "BUILD_NUMBER \"next\" cannot be recorded: it is no number"},
            {skin_cfg, settings({{"internal_version", "0"}}),
             "internal_version \"0\" cannot be recorded: 0 means no version"},
            {skin_cfg, settings({{"internal_version", "1.10"}}),
             "internal_version \"1.10\" cannot be recorded: it holds more than a number"},
            {skin_cfg, settings({{"internal_version", "65536"}}),
             "internal_version \"65536\" cannot be recorded: it does not fit the 16 bits a version is kept in, "
             "where it would be 0"},
            {"client/add_ons/match3d/defaults.cfg", settings({{"version", "seven"}}),
             "version \"seven\" cannot be recorded: it is no number"},
            {"client/add_ons/match3d/textures/defaults.cfg", settings({{"version", "70000"}}),
             "version \"70000\" cannot be recorded: it does not fit the 16 bits a version is kept in, where it "
             "would be 4464"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.file + ": " + c.content);
            // Undoes the file the previous case spoiled; otherwise the good run below would be
            // refused as well.
            write_tree();
            // Writes a full record file, 3D view included, for the refused run to leave alone.
            // Both runs happen in children, so this process never holds a manager in this test.
            const hx_testing::CHILD_RESULT good = hx_testing::run_in_child([] { generate(true); });
            ASSERT_EQ(good.status, 0);
            const std::string before = record_file();

            source(c.file, c.content);
            // The refused run ends its process with status 1, which would take the test program
            // with it if it ran here.
            const hx_testing::CHILD_RESULT run = hx_testing::run_in_child([] {
                // The refusal goes to standard error. Sending that to where standard output goes
                // puts both into run.output, where the line can be looked for.
                dup2(STDOUT_FILENO, STDERR_FILENO);
                generate(true);
            });
            EXPECT_EQ(run.status, 1);
            // The whole refusal: the file's full path, the key with the value as written, the
            // reason and the consequence. The count below puts a line break before both texts, so
            // a match must start a line and is found at the very start of the output too.
            const std::string line = tree + "/ostra/" + c.file + ": " + c.refusal +
                                     " (a version is 1 to 65535); add_ons.bin is not written\n";
            // A line of its own among the console's lines, which are
            // buffered and may come after it.
            EXPECT_EQ(hx_testing::count_of("\n" + run.output, "\n" + line), 1) << run.output;
            EXPECT_EQ(to_hex(record_file()), to_hex(before));
            // The refusal comes before any writing, so not even the temporary file may appear.
            EXPECT_FALSE(hx_testing::path_exists(tree + "/build/add_ons/add_ons.bin.tmp"));
        }
    }

    // Every row of the table the patch server's tests read too, as the
    // client's build number and as the skin's internal version: recorded as
    // the number, or the run ends with status 1 naming the file, the key and
    // the value, printable, and the record file stays as it was. The
    // blanks are the settings reader's, space and tab, and the whole value
    // counts: "9" and a NUL was recorded as 9, and "9", 300 blanks and "x"
    // as the build 9, where the server refuses both.
    TEST_F(GenerateData, EveryVersionValueReadsAsThePatchServerReadsIt)
    {
        // Each place is a file cut off just before its version, so a row's value can be appended
        // exactly as the table has it, blanks and odd bytes included.
        const struct
        {
            std::string file;  // below the source tree
            const char* key;
            std::string before;  // the file's text before the value
            // The index in the installed list: the client is record 0 and the default skin record
            // 1.
            int record;          // the record the version goes into
        } places[] = {
            {"shared/code/europe/main/version.h", "BUILD_NUMBER", "// the build\n#define BUILD_NUMBER ", 0},
            {"client/add_ons/skins/viredudi/skin.cfg", "internal_version", "name\n\tViredudi\ninternal_version\n\t", 1},
        };
        for (const hx_testing::VERSION_VALUE& row : hx_testing::version_values())
            for (const auto& place : places)
            {
                SCOPED_TRACE(std::string(place.key) + ": " + row.why);
                write_tree();
                // A fresh good run for every row and place. The file compared below therefore
                // comes from an intact tree and not from the value accepted in the round before.
                generate(false);
                // Ends the good run's manager before the file is read and before the child starts
                // a manager of its own.
                ADD_ONS_MANAGER::shutdown();
                const std::string before = record_file();

                source(place.file, place.before + row.value + "\n");
                const hx_testing::CHILD_RESULT run = hx_testing::run_in_child([] {
                    dup2(STDOUT_FILENO, STDERR_FILENO);
                    generate(false);
                });
                // Stops after the reason from the table; the closing words on the allowed range
                // are looked for separately below. row.shown is the value in its printable form,
                // which differs from the raw value when that holds unprintable bytes.
                const std::string said = tree + "/ostra/" + place.file + ": " + place.key + " " + row.shown +
                                         " cannot be recorded: " + row.refusal;
                // 0 marks a row that must be refused. It can serve as the mark because 0 means no
                // version and is thus never an accepted number.
                if (row.number == 0)
                {
                    EXPECT_EQ(run.status, 1);
                    EXPECT_EQ(hx_testing::count_of("\n" + run.output, "\n" + said), 1) << run.output;
                    EXPECT_NE(run.output.find("(a version is 1 to 65535); add_ons.bin is not written\n"),
                              std::string::npos)
                        << run.output;
                    EXPECT_EQ(to_hex(record_file()), to_hex(before));
                    continue;
                }
                EXPECT_EQ(run.status, 0) << run.output;
                // The child wrote the file, so the number is read back from disk into a manager of
                // this process.
                reread();
                ASSERT_EQ(manager().installed_add_ons.count, 2);
                EXPECT_EQ(installed(place.record)->version, row.number);
                ADD_ONS_MANAGER::shutdown();
            }
    }

    // What is missing of the tree, and the reason printed before the
    // process ends with status 1.
    struct INCOMPLETE_TREE
    {
        // Becomes the end of the test's name, where gtest takes letters, digits and underscores,
        // and it must be unique among the rows.
        const char* name;
        // Empty when nothing is removed. This path begins above the source tree, so that the
        // build's folder can be removed too.
        const char* removed;   // below the folder of the tree and the build
        // Empty when no file is rewritten. Unlike the removed path it is relative to the source
        // tree itself, because it goes through source().
        const char* replaced;  // a file of the source tree written anew
        const char* content;
        bool generate_3d;
        // A regular expression for the text on standard error. The rows anchor it with ^ and $, so
        // any other output there, before or after the reason, fails the test.
        const char* message;
    };

    // Takes SetUp() from GenerateData, so each row starts from a complete tree and spoils one
    // thing in it.
    class GenerateDataStops : public GenerateData, public ::testing::WithParamInterface<INCOMPLETE_TREE>
    {
    };

    // EXPECT_EXIT runs generate() in a child process and checks both its status and its standard
    // error. The tree is changed before that, in the test itself.
    TEST_P(GenerateDataStops, WithTheReasonOnStandardError)
    {
        const INCOMPLETE_TREE& c = GetParam();
        // An empty path must not reach remove(), which would then delete the whole temporary
        // folder, build included.
        if (c.removed[0])
            remove(c.removed);
        if (c.replaced[0])
            source(c.replaced, c.content);
        EXPECT_EXIT(generate(c.generate_3d), ::testing::ExitedWithCode(1), c.message);
    }

    // Each row becomes a test of its own, such as WithTheReasonOnStandardError/NoSourceTree.
    // NoComponentVersion removes only the settings file and keeps the folder meshes_pitch, which
    // makes it an error and not a component left out. NoAddOnsFolder leaves the source tree whole,
    // so that run gets as far as writing the file.
    INSTANTIATE_TEST_SUITE_P(
        Tree, GenerateDataStops,
        ::testing::Values(
            // Which folder was looked for, where, and what was not made.
            INCOMPLETE_TREE{"NoSourceTree", "ostra", "", "", false,
                            "^Failed to get to shared/main folder\nadd_ons\\.bin is made from a developer's source "
                            "tree \\(a folder \"ostra\" at or above the program's folder, with "
                            "shared/code/europe/main in it\\): there is none at or above /.*/build/bin, and "
                            "add_ons\\.bin is not written\n$"},
            INCOMPLETE_TREE{"NoMainFolder", "ostra/shared/code/europe", "", "", false,
                            "^Failed to get to shared/main folder\nadd_ons\\.bin is made from a developer's source "
                            "tree \\(a folder \"ostra\" at or above the program's folder, with "
                            "shared/code/europe/main in it\\): /.*/ostra holds no shared/code/europe/main, and "
                            "add_ons\\.bin is not written\n$"},
            INCOMPLETE_TREE{"NoVersionFile", "ostra/shared/code/europe/main/version.h", "", "", false,
                            "^Failed to get to open version file\n$"},
            INCOMPLETE_TREE{"NoDefaultSkin", "ostra/client/add_ons/skins/viredudi", "", "", false,
                            "^Failed to get to default skin folder\n$"},
            INCOMPLETE_TREE{"NoSkinVersion", "", "client/add_ons/skins/viredudi/skin.cfg", "name\n\tViredudi\n",
                            false, "^Failed to get default skin version number\n$"},
            INCOMPLETE_TREE{"No3DVersion", "", "client/add_ons/match3d/defaults.cfg", "title\n\t3D\n", true,
                            "^Failed to get match 3D version number\n$"},
            INCOMPLETE_TREE{"NoComponentVersion", "ostra/client/add_ons/match3d/meshes_pitch/defaults.cfg", "", "",
                            true, "^Failed to get 3D component \\(meshes_pitch\\) version number\n$"},
            INCOMPLETE_TREE{"NoAddOnsFolder", "build/add_ons", "", "", false, "^Failed to write add_ons.bin\n$"}),
        [](const ::testing::TestParamInfo<INCOMPLETE_TREE>& info) { return std::string(info.param.name); });

    // ---- the server's list

    // A server folder, the application data folder (for the mandatory
    // file) and the base folder below it; the add-ons manager of its own
    // installation.
    class ServerList : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            fake_application::application_name = "Quendale";
            // Kept as a member because fake_application is handed only a pointer to its
            // characters: the string must stay unchanged and alive until TearDown() clears that
            // pointer.
            cluster = test_name();
            fake_application::unique_data_folder = cluster.c_str();
            tree = hx_testing::make_temp_dir("server_list_" + cluster);
            server = tree + "/server";
            std::filesystem::create_directories(server);
            std::filesystem::create_directories(tree + "/data");
            std::filesystem::create_directories(tree + "/bin");
            DISK_MANAGER::set_base_folder_for_tests((tree + "/bin").c_str());
            ADD_ONS_MANAGER::startup(0);
            // get_list() ends the process when there is no client, so every test starts with one
            // of version 9. Tests that need another client overwrite or remove it.
            add_app(9);
        }

        // The data folder's name is cleared here, while cluster still exists; the members are
        // destroyed only afterwards.
        void TearDown() override
        {
            ADD_ONS_MANAGER::shutdown();
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
            fake_application::unique_data_folder = nullptr;
        }

        void file(const std::string& relative, const std::string& bytes) const
        {
            put_file(server + "/" + relative, bytes);
        }
        // Writing the same file again replaces the client's settings.
        void add_app(int version) const { file("app/defaults.cfg", settings({{"version", std::to_string(version)}})); }
        void add_misc(const std::string& folder, const std::string& version) const
        {
            // Version only, so the title, the minimum version and the description take their
            // defaults. The folder may be nested, such as "match3d/anims".
            file(folder + "/defaults.cfg", settings({{"version", version}}));
        }
        // The file lies in the data folder beside the server folder, not in it. Each call replaces
        // the previous text.
        void mandatory(const std::string& text) const { put_file(tree + "/data/mandatory_add_ons.txt", text); }

        DISK_MANAGER folder() const
        {
            DISK_MANAGER at;
            at.set_path(server.c_str());
            return at;
        }
        // Lists the fixture's server folder with the running manager. It can be called again in
        // one test; the new list then replaces the old one.
        void get_list() const { manager().get_list(folder()); }

        // Looks a record up by its own folder name at any depth, so "notes" finds extras/notes,
        // and gives null when there is none. Folder names within one test should therefore differ.
        ADD_ON* find(const char* path) const { return manager().get_add_on(path, 0); }

        std::string cluster;
        std::string tree;
        std::string server;
    };

    // The folder must exist already, so the add-on's settings are written first. The ASSERT macros
    // only return from this helper, which is why it returns nothing; the calling test goes on
    // after a failure.
    void save_png(const std::string& folder, const IMAGE& image)
    {
        DISK_MANAGER at;
        ASSERT_TRUE(at.set_path(folder.c_str()));
        char name[] = "add_on.png";
        DATA_FILE* png = at.open_data_file(name, FILE_MODE_WRITE, BYTEORDER_BIG);
        ASSERT_NE(png, nullptr);
        ASSERT_TRUE(image.save_png(png));
        ASSERT_TRUE(DISK_MANAGER::close(png));
    }

    // Computes the expected value directly with zlib, apart from the manager. The CRC of empty
    // content is 0, the same number the manager gives for a missing archive, so the archives
    // compared here are not empty.
    uint32_t crc_of(const std::string& bytes)
    {
        return static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    }

    // One server folder with an example of each kind: a client with two archives, a skin, a
    // composite three levels deep, a folder without settings and a record whose description file
    // is missing.
    TEST_F(ServerList, OneRecordPerAddOnFolder)
    {
        const std::string win = "windows client";
        // Longer than the 14 bytes of the Windows archive, so the client's recorded size must come
        // from this one: 3000.
        const std::string x11 = autopatch_test::random_bytes(3000, 1);
        file("app/defaults.cfg", settings({{"version", "9"}, {"minimum_version", "5"}, {"title", "Client"}}));
        file("app/app_win32.tar.gz", win);
        file("app/app_x11i86.tar.gz", x11);
        const std::string dusk = autopatch_test::random_bytes(700, 2);
        file("skins/dusk/skin.cfg",
             settings({{"internal_version", "4"}, {"name", "Dusk"}, {"description", "Evening colours"}}));
        file("skins/dusk/dusk.tar.gz", dusk);
        // A skin folder named "app" is never a skin.
        file("skins/app/skin.cfg", settings({{"internal_version", "1"}, {"name", "App"}}));
        // Only a version is given, which shows the defaults: the folder name as title, the version
        // as minimum and "Build 57" as description.
        add_misc("extras", "57");
        save_png(server + "/extras", *numbered(3, 2));
        file("extras/notes/defaults.cfg", settings({{"version", "7002"}, {"description_file", "about.txt"}}));
        // The empty third line has to survive as a description line of its own.
        file("extras/notes/about.txt", "First line\nSecond line\n\nFourth\n");
        // The two archives tell size and CRC apart. The size is that of the largest archive, the
        // 26 bytes of older.tar.gz, while the CRC belongs to the one named after the folder,
        // notes.tar.gz.
        file("extras/notes/notes.tar.gz", "notes archive");
        file("extras/notes/older.tar.gz", "a larger and older archive");
        file("extras/notes/deep/defaults.cfg",
             settings({{"version", "1"}, {"title", "Deep"}, {"description", "One line"}}));
        // Without its settings file a folder is no add-on, nor is anything
        // below it.
        add_misc("loose/inner", "3");
        // The description file names no file: the record stays, with the
        // line every record without a description gets.
        file("broken/defaults.cfg", settings({{"version", "6"}, {"description_file", "missing.txt"}}));

        // Must stand before get_list(), as it is there to collect the lines that call traces.
        TRACE_CAPTURE traces;
        get_list();

        // The client comes first, then the skins, then the other add-ons, each parent directly
        // before its components. Neither the skin folder named "app" nor loose/inner may appear.
        ASSERT_EQ(paths(manager().installed_add_ons),
                  (std::vector<std::string>{"app", "dusk", "broken", "extras", "notes", "deep"}));
        // app, dusk, broken and extras. notes and deep are in the same flat list but are
        // components, so they do not count.
        EXPECT_EQ(manager().top_level_count, 4);

        // Settings that name no minimum version get the version itself: dusk has 4 and 4, whereas
        // the client states 5 below its 9. A size of 0 means that the folder holds no archive.
        const struct
        {
            const char* path;
            ADD_ON::ADD_ON_TYPE type;
            uint16_t version;
            uint16_t minimum;
            const char* title;
            std::vector<std::string> lines;
            uint32_t size;
            const char* parent;
        } expected[] = {
            {"app", ADD_ON::ADD_ON_TYPE_APPLICATION, 9, 5, "Client", {"Build 9"}, 3000, nullptr},
            {"dusk", ADD_ON::ADD_ON_TYPE_SKIN, 4, 4, "Dusk", {"Evening colours"}, 700, nullptr},
            {"broken", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 6, 6, "broken", {"Build 6"}, 0, nullptr},
            {"extras", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 57, 57, "extras", {"Build 57"}, 0, nullptr},
            {"notes", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 7002, 7002, "notes",
             {"First line", "Second line", "", "Fourth"}, 26, "extras"},
            {"deep", ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 1, 1, "Deep", {"One line"}, 0, "notes"},
        };
        for (const auto& e : expected)
        {
            SCOPED_TRACE(e.path);
            const ADD_ON* record = find(e.path);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->type, e.type);
            EXPECT_EQ(record->version, e.version);
            EXPECT_EQ(record->minimum_version, e.minimum);
            EXPECT_STREQ(record->title, e.title);
            std::vector<std::string> lines;
            for (uint16_t i = 0; i < record->get_description_line_count(); ++i)
                lines.emplace_back(record->get_description_line(i));
            EXPECT_EQ(lines, e.lines);
            EXPECT_EQ(record->size, e.size);
            EXPECT_EQ(record->enabled, 1);
            if (e.parent)
            {
                ASSERT_NE(record->parent, nullptr);
                EXPECT_STREQ(record->parent->path, e.parent);
                // Checks the link in the other direction: the parent must list this record among
                // its children. A result of 0 or more is the position at which it was found.
                EXPECT_GE(record->parent->children.find(const_cast<ADD_ON*>(record)), 0);
            }
            else
                EXPECT_EQ(record->parent, nullptr);
            EXPECT_TRUE(traces.has(std::string(e.path) + " version " + std::to_string(e.version) +
                                   " added to download list"));
        }
        EXPECT_TRUE(traces.has("Description file missing.txt of broken cannot be read"));

        // The client's archives per platform, a missing one as 0; one
        // archive for any platform otherwise.
        ADD_ON* app = find("app");
        // Platform 1 takes app_win32.tar.gz and 4 takes app_x11i86.tar.gz. No archive was written
        // for 3, which has to give 0 and not the CRC of another platform.
        EXPECT_EQ(manager().get_crc(app, 1), crc_of(win));
        EXPECT_EQ(manager().get_crc(app, 3), 0u);
        EXPECT_EQ(manager().get_crc(app, 4), crc_of(x11));
        EXPECT_EQ(manager().get_crc(find("dusk"), 4), crc_of(dusk));
        EXPECT_EQ(manager().get_crc(find("notes"), 1), crc_of("notes archive"));
        EXPECT_EQ(manager().get_crc(find("extras"), 4), 0u);
        // Three entries for the client, one per platform, and one for each of the five other
        // records, with or without an archive: 8 in all.
        EXPECT_EQ(manager().crc_list.count, 3 + 5);

        // The logo as the image loader reads the file, at its own size.
        const IMAGE& logo = *find("extras")->logo;
        // The expected pixels come from loading the file again, not from the image that was saved,
        // because the loader corrects the gamma of PNG files and the two would differ.
        IMAGE file_logo(-1, -1);
        DISK_MANAGER extras;
        ASSERT_TRUE(extras.set_path((server + "/extras").c_str()));
        ASSERT_TRUE(file_logo.load(extras, "add_on.png", -1, -1));
        ASSERT_EQ(logo.width, 3);
        ASSERT_EQ(logo.height, 2);
        EXPECT_EQ(pixels_of(logo), pixels_of(file_logo));
        // An add-on without add_on.png still has a logo object, an empty one, so readers test its
        // width and not the pointer.
        EXPECT_EQ(find("notes")->logo->width, 0);

        // Only the client is mandatory without a mandatory file.
        EXPECT_EQ(paths(manager().mandatory_add_ons), (std::vector<std::string>{"app"}));
    }

    // Calls get_archive_size() directly on small folders, so no list has to be made for each case.
    TEST_F(ServerList, ArchiveSizeIsTheLargestArchive)
    {
        const struct
        {
            // File names and their sizes in bytes; the contents do not matter here. A name counts
            // by its last six letters, so "atar.gz" is an archive without any dot before "tar",
            // while "x.tar.gz.part" is none although it is larger.
            std::map<std::string, size_t> files;
            uint32_t size;
            const char* why;
        } cases[] = {
            {{}, 0, "no files"},
            {{{"defaults.cfg", 900}}, 0, "no archive"},
            {{{"a.tar.gz", 10}, {"b.tar.gz", 30}, {"c.tar.gz", 20}}, 30, "the largest of several"},
            {{{"a.tar.gz", 10}, {".hidden.tar.gz", 50}}, 50, "hidden files count"},
            {{{"atar.gz", 40}, {"x.tar.gz.part", 90}, {"y.tgz", 80}}, 40, "the name must end in tar.gz"},
            {{{"empty.tar.gz", 0}}, 0, "an empty archive"},
        };
        // Numbers the folders so that each case gets an empty one; files of an earlier case would
        // otherwise count towards the next.
        int n = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            const std::string at = hx_testing::make_temp_dir(cluster + "_sizes_" + std::to_string(++n));
            for (const auto& [name, size] : c.files)
                hx_testing::write_file(at + "/" + name, std::string(size, 'x'));
            // A folder of a matching name is no archive.
            std::filesystem::create_directories(at + "/folder.tar.gz");
            DISK_MANAGER folder;
            ASSERT_TRUE(folder.set_path(at.c_str()));
            EXPECT_EQ(ADD_ONS_MANAGER::get_archive_size(folder), c.size);
        }
    }

    TEST_F(ServerList, FolderNamesMustBeRecordPaths)
    {
        // 127 bytes is the longest name a record's path takes, and 128 is the first that is too
        // long. The two use different letters so that a shortened name could not pass for the
        // other one.
        const std::string longest(127, 'l');
        const std::string too_long(128, 'm');
        const std::string name_40 = "a_rather_long_add_on_name_of_forty_bytes";
        ASSERT_EQ(name_40.size(), 40u);
        add_misc(longest, "1");
        add_misc(too_long, "1");
        add_misc(name_40, "1");
        add_misc(".hidden", "1");
        // The rule holds among the skins too: a name that begins with a dot is passed over
        // although its settings file is complete.
        file("skins/.staging/skin.cfg", settings({{"internal_version", "2"}}));

        TRACE_CAPTURE traces;
        get_list();
        EXPECT_EQ(paths(manager().installed_add_ons), (std::vector<std::string>{"app", name_40, longest}));
        // The longest name also has to work where the archive's name is made from it. There is no
        // archive here, so the answer is 0.
        EXPECT_EQ(manager().get_crc(find(longest.c_str()), 0), 0u);
        // The three are the name of 128 bytes, .hidden and skins/.staging.
        EXPECT_EQ(traces.count("passed over: not a plain name of 1 to 127 bytes"), 3);
        // The trace must carry the refused name whole, so that the folder can be found from it.
        EXPECT_TRUE(traces.has(too_long));
    }

    TEST_F(ServerList, LinksAndTreesDeeperThanAClientTakesArePassedOver)
    {
        add_misc("pack", "1");
        // A link to the server folder itself: followed, it would never end.
        ASSERT_EQ(symlink(server.c_str(), (server + "/pack/loop").c_str()), 0);
        // The link's target holds both kinds of settings file. It would make a valid skin and a
        // valid add-on if followed, so being a link is the only thing that can keep it out.
        const std::string elsewhere = hx_testing::make_temp_dir(cluster + "_elsewhere");
        put_file(elsewhere + "/skin.cfg", settings({{"internal_version", "5"}}));
        put_file(elsewhere + "/defaults.cfg", settings({{"version", "5"}}));
        std::filesystem::create_directories(server + "/skins");
        ASSERT_EQ(symlink(elsewhere.c_str(), (server + "/skins/linked").c_str()), 0);
        ASSERT_EQ(symlink(elsewhere.c_str(), (server + "/linked").c_str()), 0);

        // Levels 1 to 18 below the server folder.
        std::string chain = "n1";
        // Makes n1, n1/n2 and so on down to n18, each with its level as version. Two levels past
        // the limit show that the listing stops at n17 and does not look below it.
        for (int level = 1; level <= 18; ++level)
        {
            add_misc(chain, std::to_string(level));
            chain += "/n" + std::to_string(level + 1);
        }

        TRACE_CAPTURE traces;
        get_list();
        EXPECT_EQ(find("loop"), nullptr);
        EXPECT_EQ(find("linked"), nullptr);
        // pack/loop, skins/linked, linked and n17. n18 gives no line of its own because the folder
        // above it is never entered.
        EXPECT_EQ(traces.count("passed over"), 4) << ::testing::PrintToString(traces.lines);
        EXPECT_TRUE(traces.has("/pack/loop passed over"));
        EXPECT_TRUE(traces.has("/n17 passed over: add-ons nest at most 16 deep"));

        // The chain down to the sixteenth level, each under the one above.
        EXPECT_EQ(manager().installed_add_ons.count, 1 + 1 + 16);
        // The count before this is the client, pack and the sixteen levels n1 to n16, which makes
        // 18.
        ADD_ON* level = manager().get_add_on("n1", 0);
        ASSERT_NE(level, nullptr);
        // Walks from n1 at depth 1 to n16, one child at a time. At depth 1 the child is n2 with
        // version 2, hence depth + 1.
        for (int depth = 1; depth < 16; ++depth)
        {
            ASSERT_EQ(level->get_child_count(), 1) << depth;
            level = level->get_child(0);
            EXPECT_EQ(level->version, depth + 1);
        }
        EXPECT_STREQ(level->path, "n16");
        EXPECT_EQ(level->get_child_count(), 0);
    }

    // A version or minimum the list would not carry as written leaves the
    // add-on out, with its components, and says why; the add-ons beside it
    // are listed.
    TEST_F(ServerList, VersionsThatCannotBeListedLeaveTheAddOnOut)
    {
        // The refused and the accepted folders stand side by side in one server folder and are
        // listed in one go, so a refusal that disturbed its neighbours would show. 70000 would be
        // kept as 70000 - 65536 = 4464 and -1 as 65535. A minimum equal to the version is
        // accepted; one above it is not.
        const struct
        {
            std::string settings_file;  // below the server folder
            std::string content;
            std::string refusal;  // after the file's path; empty: listed
        } cases[] = {
            {"big/defaults.cfg", settings({{"version", "70000"}}),
             "version \"70000\" cannot be listed: it does not fit the 16 bits a version is kept in, where it would "
             "be 4464 (a version is 1 to 65535)"},
            {"dotted/defaults.cfg", settings({{"version", "1.10"}}),
             "version \"1.10\" cannot be listed: it holds more than a number (a version is 1 to 65535)"},
            {"zero/defaults.cfg", settings({{"version", "0"}}),
             "version \"0\" cannot be listed: 0 means no version (a version is 1 to 65535)"},
            {"word/defaults.cfg", settings({{"version", "seven"}}),
             "version \"seven\" cannot be listed: it is no number (a version is 1 to 65535)"},
            {"negative/defaults.cfg", settings({{"version", "-1"}}),
             "version \"-1\" cannot be listed: it does not fit the 16 bits a version is kept in, where it would be "
             "65535 (a version is 1 to 65535)"},
            {"above/defaults.cfg", settings({{"version", "7"}, {"minimum_version", "9"}}),
             "minimum_version 9 is above version 7: every installed copy would be below its minimum and fetched "
             "again at every start"},
            {"minimum_7x/defaults.cfg", settings({{"version", "7"}, {"minimum_version", "7x"}}),
             "minimum_version \"7x\" cannot be listed: it holds more than a number (a version is 1 to 65535)"},
            {"skins/dotted_skin/skin.cfg", settings({{"internal_version", "1.10"}, {"name", "Dotted"}}),
             "internal_version \"1.10\" cannot be listed: it holds more than a number (a version is 1 to 65535)"},
            {"skins/high_skin/skin.cfg", settings({{"internal_version", "4"}, {"minimum_version", "5"}}),
             "minimum_version 5 is above internal_version 4: every installed copy would be below its minimum and "
             "fetched again at every start"},
            {"skins/bare_skin/skin.cfg", settings({{"name", "Bare"}}), "no internal_version"},
            {"equal/defaults.cfg", settings({{"version", "7"}, {"minimum_version", "7"}}), ""},
            {"blanks/defaults.cfg", "version\n\t 9 \t\n", ""},
            {"skins/plain_skin/skin.cfg", settings({{"internal_version", "4"}, {"minimum_version", "4"}}), ""},
        };
        for (const auto& c : cases)
            file(c.settings_file, c.content);
        // A component of an add-on left out goes with it.
        add_misc("big/inner", "1");

        TRACE_CAPTURE traces;
        get_list();
        EXPECT_EQ(paths(manager().installed_add_ons),
                  (std::vector<std::string>{"app", "plain_skin", "blanks", "equal"}));
        // The value was written as " 9 \t": blanks around a number are dropped and do not make it
        // a refusal.
        EXPECT_EQ(find("blanks")->version, 9);
        EXPECT_EQ(find("equal")->minimum_version, 7);
        EXPECT_EQ(find("plain_skin")->minimum_version, 4);
        for (const auto& c : cases)
        {
            if (c.refusal.empty())
                continue;
            // The add-on's name is the folder that holds the settings file:
            // "skins/dotted_skin/skin.cfg" gives "dotted_skin".
            const std::string name = std::filesystem::path(c.settings_file).parent_path().filename();
            // Exactly one line per refused add-on, with the full path of the file to correct, the
            // reason and the consequence.
            EXPECT_EQ(traces.count(server + "/" + c.settings_file + ": " + c.refusal + "; the add-on " + name +
                                   " is left out of the list"),
                      1)
                << c.settings_file << "\n"
                << traces.all();
        }
        // Nothing was written into a skin's settings for what it lacks.
        EXPECT_EQ(hx_testing::read_file(server + "/skins/bare_skin/skin.cfg"), settings({{"name", "Bare"}}));
    }

    // Every row of the table the patch server's tests read too, as a
    // version, an internal version and a minimum version: listed as the
    // number, or the add-on is left out with the file, the key and the
    // value named, printable, as the patch server leaves it out.
    TEST_F(ServerList, EveryVersionValueReadsAsThePatchServerReadsIt)
    {
        // Fetched once and kept, because a row's index is part of the folder names and is used
        // again when the results are checked.
        const std::vector<hx_testing::VERSION_VALUE> rows = hx_testing::version_values();
        const struct
        {
            // Row 0 gives v0, skins/s0 and m0. The prefixes differ because find() goes by the
            // folder's own name, wherever the folder lies.
            const char* folder;  // followed by the row's number
            const char* settings_file;
            const char* key;
            // The last place needs a valid version beside the minimum under test. That version is
            // 9, so a row accepted with a number above 9 would be left out there as a minimum
            // above its version.
            const char* before;  // the file's text before the value
        } places[] = {
            {"v", "defaults.cfg", "version", "version\n\t"},
            {"skins/s", "skin.cfg", "internal_version", "name\n\tS\ninternal_version\n\t"},
            {"m", "defaults.cfg", "minimum_version", "version\n\t9\nminimum_version\n\t"},
        };
        // All folders are written before the one get_list() call, so refused and accepted values
        // share a single list.
        for (size_t i = 0; i < rows.size(); ++i)
            for (const auto& place : places)
                file(place.folder + std::to_string(i) + "/" + place.settings_file, place.before + rows[i].value + "\n");

        TRACE_CAPTURE traces;
        get_list();
        for (size_t i = 0; i < rows.size(); ++i)
            for (const auto& place : places)
            {
                const hx_testing::VERSION_VALUE& row = rows[i];
                const std::string folder = place.folder + std::to_string(i);
                const std::string name = std::filesystem::path(folder).filename();
                SCOPED_TRACE(std::string(place.key) + ": " + row.why);
                const ADD_ON* record = find(name.c_str());
                const std::string said = server + "/" + folder + "/" + place.settings_file + ": " + place.key + " " +
                                         row.shown + " cannot be listed: " + row.refusal;
                // A row with number 0 must be refused: no record may exist, and the trace must
                // name the file, the key and the value exactly once.
                if (row.number == 0)
                {
                    EXPECT_EQ(record, nullptr);
                    EXPECT_EQ(traces.count(said), 1) << traces.all();
                    continue;
                }
                ASSERT_NE(record, nullptr);
                // The row's number went into the minimum version in one place and into the version
                // in the other two, so the field to compare depends on the key.
                EXPECT_EQ(std::string(place.key) == "minimum_version" ? record->minimum_version : record->version,
                          row.number);
            }
    }

    // Naming a composite makes its direct components mandatory with it. Lines that name no add-on
    // are passed over, and a repeated name is reported without a second entry.
    TEST_F(ServerList, MandatoryFileAddsCompositesWithTheirComponents)
    {
        add_misc("match3d", "2");
        add_misc("match3d/anims", "1");
        add_misc("match3d/textures", "1");
        // A grandchild of match3d; it has to stay out of the mandatory list although textures is
        // taken.
        add_misc("match3d/textures/hd", "1");
        // Catches a reader that cuts long lines. The line of 127 x followed by "tail" would, if
        // split at 127 bytes, leave "tail" as a line of its own and make this add-on mandatory.
        add_misc("tail", "1");
        // Replaces the settings written above to add a title; the traces name an add-on by its
        // title and not by its folder.
        file("match3d/defaults.cfg", settings({{"version", "2"}, {"title", "3D Match View"}}));
        // A line longer than any path names nothing, its end included.
        mandatory("match3d\n\nnosuch\n" + std::string(127, 'x') + "tail\nmatch3d\napp\n");

        TRACE_CAPTURE traces;
        get_list();
        // The client is mandatory from the start; a component's own
        // children are not taken with it.
        EXPECT_EQ(paths(manager().mandatory_add_ons),
                  (std::vector<std::string>{"app", "match3d", "anims", "textures"}));
        EXPECT_TRUE(traces.has("Add on 3D Match View added to mandatory list"));
        EXPECT_TRUE(traces.has("Add on anims added to mandatory list"));
        // Naming match3d again repeats its two components as well, which gives three of the
        // warnings. The fourth is for app, which the file names once but which was on the list
        // from the start.
        for (const char* title : {"3D Match View", "anims", "textures", "app"})
            EXPECT_EQ(traces.count(std::string("WARNING: Add on ") + title + " appears twice in the mandatory file."),
                      1)
                << title;
        EXPECT_TRUE(traces.has("longer than a path and names no add-on"));

        // A second list replaces the first: no record, CRC or mandatory
        // entry of the old one stays behind.
        mandatory("tail\n");
        get_list();
        EXPECT_EQ(paths(manager().mandatory_add_ons), (std::vector<std::string>{"app", "tail"}));
        // app, match3d, anims, textures, hd and tail: the six of the first list, not twelve after
        // two runs.
        EXPECT_EQ(manager().installed_add_ons.count, 6);
        EXPECT_EQ(manager().crc_list.count, 3 + 5);
        // Each CRC entry must point at a record of the present list. Only the pointers are
        // compared, so an entry left from the first list would be found without being followed.
        for (int32_t i = 0; i < manager().crc_list.count; ++i)
        {
            const CRC_INFO* info = static_cast<const CRC_INFO*>(manager().crc_list[i]);
            EXPECT_GE(manager().installed_add_ons.find(info->add_on), 0);
        }
    }

    // The client is the one add-on that cannot just be left out: a refused version, harmless for
    // any other add-on, ends the process here.
    TEST_F(ServerList, WithoutTheClientTheProcessEnds)
    {
        const struct
        {
            // Null leaves the client's folder missing altogether; otherwise this is the text of
            // its settings file.
            const char* settings;
            const char* why;
        } cases[] = {
            {nullptr, "no app folder"},
            {"title\n\tClient\n", "no version"},
            {"version\n\t70000\n", "a version past 16 bits"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.why);
            // Removes the client that SetUp() or the previous case wrote.
            std::filesystem::remove_all(server + "/app");
            if (c.settings)
                file("app/defaults.cfg", c.settings);
            // The listing runs in a child process, so its exit ends neither the test nor the loop.
            // The message must be the only text on standard error.
            EXPECT_EXIT(get_list(), ::testing::ExitedWithCode(1), "^Did not find application add-on!!!\n$");
        }
    }

    // The same folder through the Python patch server's reader: the records,
    // sizes and CRCs it would serve, one line per record.
    std::string python_reading(const std::string& content)
    {
        const std::string script = hx_testing::temp_home() + "/dump_content.py";
        // The script prints a line for each record, depth first, with the parent's path last, then
        // the mandatory list: each named add-on followed by its direct components, without
        // repeats. our_reading() builds the same text, so a change to the fields, their order or
        // the separators has to be made in both.
        hx_testing::write_file(script, R"(import sys
sys.path.insert(0, sys.argv[1])
import content
c = content.Content(sys.argv[2])
def dump(node, parent):
    r = node.record
    crcs = []
    for platform in ((1, 3, 4) if r.type == 0 else (0,)):
        archive = c.archive(r.path, platform)
        crcs.append("%d:%08x" % (platform, archive.crc if archive else 0))
    logo = "-"
    if r.logo is not None and not r.logo.is_empty():
        logo = "%dx%d" % (r.logo.width, r.logo.height)
    print("|".join([r.path, str(r.type), str(r.version), str(r.min_version), r.title, ";".join(r.lines),
                    str(r.size), logo, " ".join(crcs), parent]))
    for child in node.children:
        dump(child, r.path)
for top in c.top:
    dump(top, "-")
mandatory = []
for name in c.mandatory:
    node = c.find(name)
    if node is not None:
        for path in [node.record.path] + [child.record.path for child in node.children]:
            if path not in mandatory:
                mandatory.append(path)
print("mandatory|" + " ".join(mandatory))
)");
        // -B keeps Python from writing compiled files into the source tree, and -S leaves out the
        // site packages. Error output is dropped, so a failing script is noticed by its exit
        // status alone.
        const std::string command = "'" + hx_testing::python() + "' -B -S " + script + " " +
                                    autopatch_test::repository_root() + "tools/patch_server " + content + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, got);
            // A script that fails half way may already have printed some records. Its output is
            // thrown away, and the caller takes the empty text as the sign of failure.
            if (pclose(pipe) != 0)
                return "";
        }
        return output;
    }

    // Goes through the flat list, where parents stand before their components, which matches the
    // depth-first order of the Python script.
    std::string our_reading(ADD_ONS_MANAGER& list)
    {
        std::string out;
        char text[64];
        for (int32_t i = 0; i < list.installed_add_ons.count; ++i)
        {
            const ADD_ON& r = *static_cast<const ADD_ON*>(list.installed_add_ons[i]);
            std::string lines;
            for (uint16_t j = 0; j < r.get_description_line_count(); ++j)
                lines += (j ? ";" : "") + std::string(r.get_description_line(j));
            // The size only: the image loader corrects the gamma of every
            // PNG file, which the Python reader does not.
            std::string logo = "-";
            // The logo pointer is followed without a check because an add-on without a picture has
            // an empty image. Both sides write "-" for that.
            if (r.logo->width > 0 && r.logo->height > 0)
                logo = std::to_string(r.logo->width) + "x" + std::to_string(r.logo->height);
            std::string crcs;
            // The elements are platform numbers, not letters: 1, 3 and 4 for the client and a
            // single 0 for the others. The single 0 is made with a count, since a literal "\0"
            // would give an empty string and no CRC would be printed.
            for (char platform : r.type == ADD_ON::ADD_ON_TYPE_APPLICATION ? std::string("\1\3\4") : std::string(1, '\0'))
            {
                // The blank goes before every entry but the first, as the script's join does. One
                // entry is at most a blank, the number, a colon and eight hex digits, far below
                // the buffer's 64 bytes.
                std::snprintf(text, sizeof text, "%s%d:%08x", crcs.empty() ? "" : " ", platform,
                              list.get_crc(&r, platform));
                crcs += text;
            }
            out += std::string(r.path) + "|" + std::to_string(r.type) + "|" + std::to_string(r.version) + "|" +
                   std::to_string(r.minimum_version) + "|" + r.title + "|" + lines + "|" + std::to_string(r.size) +
                   "|" + logo + "|" + crcs + "|" + (r.parent ? r.parent->path : "-") + "\n";
        }
        out += "mandatory|";
        for (int32_t i = 0; i < list.mandatory_add_ons.count; ++i)
            out += (i ? " " : "") + std::string(static_cast<const ADD_ON*>(list.mandatory_add_ons[i])->path);
        return out + "\n";
    }

    // Compares two independent readers on the same content, so a difference in any title, size,
    // CRC or order shows as a differing line of text.
    TEST_F(ServerList, ReadsTheServersContentAsThePythonServerDoes)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = autopatch_test::make_content();
        ASSERT_FALSE(content.empty());
        // The launcher reads the mandatory file from its data folder.
        mandatory(hx_testing::read_file(content + "/mandatory_add_ons.txt"));

        DISK_MANAGER at;
        ASSERT_TRUE(at.set_path(content.c_str()));
        // Called on the manager directly, because the fixture's get_list() would read the small
        // server folder that SetUp() made.
        manager().get_list(at);
        const std::string ours = our_reading(manager());
        const std::string theirs = python_reading(content);
        // An empty text means that the script could not be run or failed, which should be reported
        // as such and not as a difference between the readers.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs);
        // What both read: the client, the skin and the composite with its
        // components, all mandatory.
        EXPECT_EQ(manager().installed_add_ons.count, 6);
        // Equal texts could still be equally wrong, so two lines are checked against known
        // content. This one reads: path match3d, type 1, version 2, minimum version 2, then the
        // title and the description line.
        EXPECT_NE(ours.find("match3d|1|2|2|3D Match View|Watch matches in 3D|"), std::string::npos) << ours;
        EXPECT_NE(ours.find("mandatory|app viredudi match3d anims meshes_pitch textures\n"), std::string::npos);
    }
}
