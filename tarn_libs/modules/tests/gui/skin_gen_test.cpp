// The skin_gen program run as the build runs it: a generated skin.bin and
// the settings key, and a clear message and status on failure.
#include "tarn_libs/modules/tests/gui/skin_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

using skin_tree::SkinTree;

namespace
{
    struct RUN
    {
        int status = -1;
        std::string output;
    };

    std::string quoted(const std::string& text)
    {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    RUN skin_gen(const std::vector<std::string>& arguments, const std::string& program = SKIN_GEN_PATH)
    {
        std::string command = quoted(program);
        for (const std::string& argument : arguments)
            command += " " + quoted(argument);
        command += " 2>&1";
        RUN run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char buffer[512];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.output.append(buffer, got);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
}

TEST_F(SkinTree, SkinGenWritesSkinBinAndTheSettingsKey)
{
    write_level({"base", 2});
    write_level({"viredudi", 7, "base"});
    const std::string settings_file = root + "/settings/launcher.cfg";
    const RUN run = skin_gen({root + "/data/skins", "viredudi", settings_file});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(hx_testing::path_exists(skin_dir("viredudi") + "/skin.bin"));
    EXPECT_TRUE(hx_testing::path_exists(skin_dir("base") + "/skin.bin"));
    const std::string keys = hx_testing::read_file(settings_file);
    EXPECT_NE(keys.find("viredudi\n\t7\n"), std::string::npos) << keys;
    EXPECT_NE(keys.find("base\n\t2\n"), std::string::npos) << keys;
}

TEST_F(SkinTree, SkinGenFailsWithAMessage)
{
    using namespace skin_tree;
    LEVEL broken{"broken", 1};
    broken.parts = ALL & ~CONSTANTS;
    write_level(broken);
    const std::string skins = root + "/data/skins";
    const std::string settings_file = root + "/settings/launcher.cfg";
    struct CASE
    {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const CASE cases[] = {
        {{skins, "viredudi"}, 2, "usage: skin_gen"},
        {{skins, "../x", settings_file}, 2, "is not a folder name"},
        {{root + "/nowhere", "viredudi", settings_file}, 1, "no skins folder"},
        {{skins, "viredudi", settings_file}, 1, "no skin \"viredudi\""},
        {{skins, "broken", settings_file}, 1, "could not be generated"},
        {{skins, "broken", root + "/nowhere/launcher.cfg"}, 1, "cannot write the settings file"},
    };
    for (const CASE& c : cases)
    {
        const RUN run = skin_gen(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_FALSE(hx_testing::path_exists(skin_dir("broken") + "/skin.bin"));
    EXPECT_FALSE(hx_testing::path_exists(skin_dir("viredudi"))) << "a missing skin is not created";
}

// skin_gen to its real end, where its statics end: on a skin whose hint
// style set has images, as the launcher's own has (the copy of it that the
// hint pop-ups use holds them until exit and must give them back to a
// cache that is still there), then with a developer's "$APPDATA/debug"
// folder, where the platform's debug stream saves its options file at
// exit through the disk manager. The program sits in the tree's program
// folder, so that "$APPDATA" is the tree's data folder and the style
// sets' "$HERE" lies in it (the images are opened).
TEST_F(SkinTree, SkinGenEndsCleanly)
{
    write_level({"viredudi", 3});
    const std::string style_sets = skin_dir("viredudi") + "/style_sets";
    hx_testing::write_file(style_sets + "/hint.ss", "name\n\tHINT\nimage_filename\n\thint\nimage_path\n\t$HERE\n");
    png(style_sets + "/hint.png", 6, 4, 0xFF000080);
    const std::string program = root + "/bin/skin_gen";
    std::filesystem::copy_file(SKIN_GEN_PATH, program);

    struct CASE
    {
        const char* what;
        bool debug_folder;
    };
    const CASE cases[] = {
        {"the hint style set holds images", false},
        {"and a debug folder is there", true},
    };
    for (const CASE& c : cases)
    {
        if (c.debug_folder)
            std::filesystem::create_directory(root + "/data/debug");
        std::filesystem::remove(skin_dir("viredudi") + "/skin.bin");
        const RUN run = skin_gen({root + "/data/skins", "viredudi", root + "/settings/launcher.cfg"}, program);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output, "skin_gen: " + skin_dir("viredudi") + "/skin.bin\n") << c.what;
    }
    EXPECT_TRUE(hx_testing::path_exists(root + "/data/debug/platform_debug_stream_release.cfg"))
        << "the debug stream saved nothing at exit";
}
