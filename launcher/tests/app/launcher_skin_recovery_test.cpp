// A skin whose "skin.bin" does not load: the file is made again from the
// skin's sources beside it without a word to the player (the log says
// what was wrong and what was done), and the run goes on; the next start
// loads the new file. Only when the repair fails is the player told to
// re-install, in a box, and the launcher ends with status 1 after it. Each run is a
// child process, as each start of the program is; the box is a recorder
// standing in for the desktop's, as a display would show it.
#include "launcher/code/launcher.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "host/shell.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "testing/noise.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

using launcher_testing::INSTALL;

namespace
{
    void print_alert(const char* title, const char* message)
    {
        std::printf("alert [%s] [%s]\n", title, message);
        std::fflush(stdout);
    }

    // As on a desktop with a display: show_alert reaches the box.
    void use_recording_box()
    {
        unsetenv("TARN_HEADLESS");
        host::set_desktop_alert_box([] { return true; }, print_alert);
    }

    // One start as far as the skin, in a child with the recording box:
    // loads it and says how that went. With errors_too, what the child says
    // on its standard error is in the output as well.
    hx_testing::CHILD_RESULT start_and_load_skin(const char* name, bool errors_too = false)
    {
        return hx_testing::run_in_child([name, errors_too] {
            if (errors_too)
                dup2(1, 2);
            use_recording_box();
            {
                LAUNCHER launcher(false, false);
                launcher.load_skin();
                std::printf("%s: loaded %d, log %s\n", name, launcher.skin_loaded,
                            launcher.get_log_file_path().c_str());
                std::fflush(stdout);
            }
            std::_Exit(0);
        });
    }

    std::string log_path_in(const std::string& output)
    {
        const size_t at = output.find(", log ");
        return at == std::string::npos ? std::string() : output.substr(at + 6, output.find('\n', at) - at - 6);
    }

    const std::string ALERT = std::string("alert [") + LAUNCHER::INSTANCE_TITLE + "] [" + LAUNCHER::CORRUPT_INSTALL_TEXT + "]";
}

TEST(LauncherSkinRecovery, ADamagedSkinFileIsRepairedQuietlyAndSaidInTheLog)
{
    struct CASE
    {
        const char* why;
        void (*damage)(const std::string& file);
        const char* cause;  // in the log
    } cases[] = {
        {"4000 bytes of noise",
         [](const std::string& file) { hx_testing::write_file(file, hx_testing::noise_bytes(4000, 2463534242u)); },
         "is no skin file of a version this launcher reads"},
        {"an empty file", [](const std::string& file) { hx_testing::write_file(file, ""); },
         "is no skin file of a version this launcher reads"},
        {"cut in half",
         [](const std::string& file) {
             const std::string whole = hx_testing::read_file(file);
             hx_testing::write_file(file, whole.substr(0, whole.size() / 2));
         },
         "is damaged or incomplete"},
        {"gone", [](const std::string& file) { std::filesystem::remove(file); }, "skin.bin is missing"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        INSTALL install(std::string("recover_") + c.why, true);
        const std::string file = install.data + "/skins/viredudi/skin.bin";
        c.damage(file);
        // Only this case's runs in the log.
        std::filesystem::remove(std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/launcher.log");
        const hx_testing::CHILD_RESULT first = start_and_load_skin("first");
        ASSERT_EQ(first.status, 0) << first.output;
        EXPECT_EQ(hx_testing::count_of(first.output, "alert ["), 0) << "a repair that worked needs no box:\n"
                                                                    << first.output;
        EXPECT_NE(first.output.find("first: loaded 1"), std::string::npos) << first.output;

        // The file made again reads as a skin file of this launcher.
        DISK_MANAGER folder;
        ASSERT_TRUE(folder.set_path((install.data + "/skins/viredudi").c_str()));
        EXPECT_TRUE(WM_PAGE_TOOL_MANAGER::get_instance()->load_header(folder, "skin.bin"));

        const hx_testing::CHILD_RESULT second = start_and_load_skin("second");
        ASSERT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(hx_testing::count_of(second.output, "alert ["), 0) << second.output;
        EXPECT_NE(second.output.find("second: loaded 1"), std::string::npos) << second.output;

        // The log says what was wrong and what was done about it.
        const std::string log = hx_testing::read_file(log_path_in(first.output));
        EXPECT_NE(log.find("the skin viredudi could not be loaded: " + file), std::string::npos) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        EXPECT_TRUE(std::regex_search(log, std::regex("the skin viredudi was generated again in [0-9]+ ms\n")))
            << log;
    }
}

// A skin.bin whose fonts' folder is gone is made again at a start, from
// the skin's sources with the data folder's fonts: the file written is the
// one the repair of a damaged skin.bin writes from the same sources, byte
// for byte. A style set the sources no longer hold (it was in the skin.bin)
// is not kept.
TEST(LauncherSkinRecovery, ASkinFileMadeAgainIsTheFileTheRepairWrites)
{
    INSTALL install("remade", true);
    const std::string skins = install.data + "/skins";
    const std::string skin = skins + "/viredudi";
    const std::string file = skin + "/skin.bin";
    const std::string gone_set = skin + "/style_sets/gone.ss";
    hx_testing::write_file(gone_set, "name\n\tLABEL_GONE\nimage_filename\n\tnone\nimage_path\n\t$HERE\n");
    std::filesystem::remove(file);
    const hx_testing::CHILD_RESULT first = start_and_load_skin("first");
    ASSERT_NE(first.output.find("first: loaded 1"), std::string::npos) << first.output;
    ASSERT_NE(hx_testing::read_file(file).find("LABEL_GONE"), std::string::npos) << "the first skin.bin";

    std::filesystem::remove(gone_set);
    std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/fonts", install.data + "/fonts");
    std::filesystem::remove_all(skin + "/fonts");
    const std::string aside = install.base + "/skins_aside";
    std::filesystem::copy(skins, aside, std::filesystem::copy_options::recursive);
    // Only the start's run in the log.
    std::filesystem::remove(std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/launcher.log");
    const hx_testing::CHILD_RESULT start = start_and_load_skin("start");
    ASSERT_NE(start.output.find("start: loaded 1"), std::string::npos) << start.output;
    const std::string log = hx_testing::read_file(log_path_in(start.output));
    ASSERT_EQ(hx_testing::count_of(log, "; the skin is made again from its sources"), 1) << log;
    const std::string made_again = hx_testing::read_file(file);

    // The same sources at the same place (the file names its folders), the
    // skin.bin damaged: the repair.
    std::filesystem::remove_all(skins);
    std::filesystem::copy(aside, skins, std::filesystem::copy_options::recursive);
    hx_testing::write_file(file, "damaged");
    const hx_testing::CHILD_RESULT repair = start_and_load_skin("repair");
    ASSERT_NE(repair.output.find("repair: loaded 1"), std::string::npos) << repair.output;
    const std::string repaired = hx_testing::read_file(file);
    EXPECT_EQ(repaired.find("LABEL_GONE"), std::string::npos);
    EXPECT_EQ(made_again.size(), repaired.size());
    EXPECT_TRUE(made_again == repaired) << "the file made again differs from the repair's";
}

// The repair fails: the sources are gone, or they are there but do not
// make a skin (no style sets). Then, and only then, the box.
TEST(LauncherSkinRecovery, ARepairThatFailsEndsWithStatusOneAfterTheBox)
{
    const struct
    {
        const char* why;
        const char* removed;
    } cases[] = {
        {"no sources", "skin.cfg"},
        {"sources that make no skin", "style_sets"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        INSTALL install(std::string("recover_fails_") + c.removed, true);
        hx_testing::write_file(install.data + "/skins/viredudi/skin.bin", "damaged");
        std::filesystem::remove_all(install.data + "/skins/viredudi/" + c.removed);
        const hx_testing::CHILD_RESULT result = start_and_load_skin("first", true);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(hx_testing::count_of(result.output, ALERT), 1) << result.output;
        EXPECT_EQ(result.output.find("first: loaded"), std::string::npos) << result.output;
        // On standard error once, as the box's text.
        EXPECT_EQ(hx_testing::count_of(result.output, std::string(": ") + LAUNCHER::CORRUPT_INSTALL_TEXT + "\n"), 1)
            << result.output;
        EXPECT_EQ(hx_testing::count_of(result.output, std::string(LAUNCHER::INSTANCE_TITLE) + ": " +
                                                          LAUNCHER::CORRUPT_INSTALL_TEXT + "\n"),
                  1)
            << result.output;
    }
}

// A skin loads in a fraction of a second: the log gives the time in
// milliseconds, where whole seconds said "0s" or "1s" for the same load.
TEST(LauncherSkinRecovery, TheLogGivesTheLoadingTimeInMilliseconds)
{
    INSTALL install("load_time", true);
    std::filesystem::remove(std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/launcher.log");
    const hx_testing::CHILD_RESULT run = start_and_load_skin("run");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("run: loaded 1"), std::string::npos) << run.output;
    const std::string log = hx_testing::read_file(log_path_in(run.output));
    EXPECT_TRUE(std::regex_search(log, std::regex(" loading took [0-9]+ ms\n"))) << log;
}
