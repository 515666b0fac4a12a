// The art generator, run as the build runs it: the splash picture's size and
// its plain status box, the twelve-frame strip, the same bytes on every
// run, colours that read back as drawn, and a bad command line refused.
#include "launcher/tests/skin_data_fixture.h"

#include "tarn_libs/platform/code/image.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
    // The generator's exit status.
    int run_art(const std::vector<std::string>& arguments)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VIREDUDI_ART_PATH));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            // Its usage text is not wanted among the test's output.
            if (FILE* quiet = std::freopen("/dev/null", "w", stderr))
                (void)quiet;
            execv(VIREDUDI_ART_PATH, argv.data());
            std::_Exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Every file below folder by its path relative to it.
    std::map<std::string, std::string> files_below(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), folder).string()] =
                    hx_testing::read_file(entry.path().string());
        return files;
    }

    bool load(IMAGE& image, const std::string& folder, const char* name)
    {
        DISK_MANAGER place;
        return place.set_path(folder.c_str()) && image.load(place, name, -1, -1);
    }

    uint32_t at(const IMAGE& image, int x, int y)
    {
        return image.row(y)[x].argb;
    }

    TEST(SplashArt, IsFourHundredFortySixByTwoHundredEightWithAPlainStatusBox)
    {
        IMAGE splash;
        ASSERT_TRUE(load(splash, skin_data::staged_data(), "splash_screen.jpg"));
        ASSERT_EQ(splash.width, 446);
        ASSERT_EQ(splash.height, 208);
        // The launcher clears the box with this part of the picture and
        // draws its status texts on it in black and green.
        const uint32_t plain = at(splash, 230, 25);
        int other = 0;
        for (int y = 25; y <= 182; ++y)
            for (int x = 230; x <= 424; ++x)
                other += at(splash, x, y) != plain;
        EXPECT_EQ(other, 0) << "pixels of the status box that differ from its corner";
        // Light enough for black text, and not the box's surroundings alone.
        const COLOUR box(plain);
        EXPECT_GT(box.get_red() + box.get_green() + box.get_blue(), 3 * 225u);
        EXPECT_NE(at(splash, 60, 100), plain) << "the left part carries the picture";
    }

    TEST(SplashArt, PleaseWaitStripIsTwelveSquareFrames)
    {
        IMAGE strip;
        ASSERT_TRUE(load(strip, skin_data::staged_data(), "please_wait_animation.png"));
        ASSERT_GT(strip.height, 0);
        EXPECT_EQ(strip.width % 12, 0);
        EXPECT_EQ(strip.width / 12, strip.height);
        // Each frame differs from the next: the animation moves.
        const int frame = strip.width / 12;
        for (int k = 0; k < 12; ++k)
        {
            int differ = 0;
            const int next = (k + 1) % 12;
            for (int y = 0; y < frame; ++y)
                for (int x = 0; x < frame; ++x)
                    differ += at(strip, k * frame + x, y) != at(strip, next * frame + x, y);
            EXPECT_GT(differ, 0) << "frames " << k << " and " << next;
        }
    }

    TEST(SkinArt, TwoRunsWriteTheSameBytesAsTheBuild)
    {
        const std::string first = hx_testing::make_temp_dir("first") + "/data";
        const std::string second = hx_testing::make_temp_dir("second") + "/data";
        ASSERT_EQ(run_art({first, FREEFONT_DIR}), 0);
        ASSERT_EQ(run_art({second, FREEFONT_DIR}), 0);
        const auto a = files_below(first);
        const auto b = files_below(second);
        ASSERT_GT(a.size(), 100u);
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [name, bytes] : a)
        {
            const auto other = b.find(name);
            ASSERT_NE(other, b.end()) << name;
            EXPECT_TRUE(bytes == other->second) << name;
        }
        // And the build ran this generator: its staged files are the same.
        const auto staged = files_below(skin_data::staged_data());
        for (const char* name : {"splash_screen.jpg", "please_wait_animation.png",
                                 "skins/viredudi/images/background.png"})
        {
            ASSERT_TRUE(staged.count(name)) << name;
            EXPECT_TRUE(staged.at(name) == a.at(name)) << name;
        }
    }

    // The PNG loader corrects gamma; the generator writes values that read
    // back as the colours it drew. The background's gradient passes
    // #EBEFF5 half-way down, where no glow reaches.
    TEST(SkinArt, ColoursReadBackAsDrawn)
    {
        IMAGE background;
        ASSERT_TRUE(load(background, skin_data::staged_skin() + "/images", "background"));
        ASSERT_EQ(background.width, 800);
        const COLOUR seen(at(background, 400, 250));
        EXPECT_NEAR(static_cast<int>(seen.get_red()), 0xEB, 2);
        EXPECT_NEAR(static_cast<int>(seen.get_green()), 0xEF, 2);
        EXPECT_NEAR(static_cast<int>(seen.get_blue()), 0xF5, 2);
        EXPECT_EQ(seen.get_alpha(), 255u);
    }

    TEST(SkinArt, RefusesABadCommandLine)
    {
        struct CASE
        {
            std::vector<std::string> arguments;
            int status;
            const char* why;
        };
        const std::string out = hx_testing::make_temp_dir("refused") + "/data";
        const CASE cases[] = {
            {{}, 2, "no folders"},
            {{out}, 2, "no font folder"},
            {{out, FREEFONT_DIR, "extra"}, 2, "one argument too many"},
            {{out, hx_testing::temp_home() + "/no such folder"}, 1, "fonts that cannot be loaded"},
        };
        for (const CASE& c : cases)
            EXPECT_EQ(run_art(c.arguments), c.status) << c.why;
    }
}
