// GUI_SKIN and a skin's fonts: a font that cannot be used is told in the log
// and drawn with a stand-in of the same skin, whether the skin is made from
// its sources or read from its skin.bin; and why a skin cannot draw a word.
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/tests/gui/skin_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using skin_tree::LEVEL;
using skin_tree::SkinTree;

namespace
{
    const char* const FREESANS_BOLD = "/usr/share/fonts/opentype/freefont/FreeSansBold.otf";

    struct TRACE_CAPTURE
    {
        std::vector<std::string> lines;
        TRACE_CAPTURE()
        {
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(
                [](const char*, const char* message, void* user) {
                    static_cast<TRACE_CAPTURE*>(user)->lines.push_back(message);
                },
                this);
        }
        ~TRACE_CAPTURE() { BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr); }
        int count(const std::string& part) const
        {
            int found = 0;
            for (const std::string& line : lines)
                found += line.find(part) != std::string::npos;
            return found;
        }
        std::string all() const
        {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            return text;
        }
    };

    class SkinFonts : public SkinTree
    {
    protected:
        // The skin "viredudi" with two fonts, Regular (its default) and
        // Bold, and a style set that names each.
        void write_skin()
        {
            LEVEL level{"viredudi", 1};
            level.extra_settings = "font_name\n\tRegular\n";
            write_level(level);
            const std::string dir = skin_dir("viredudi");
            std::filesystem::remove(dir + "/fonts/Sans_viredudi.otf");
            hx_testing::write_file(fonts() + "/Regular.otf", hx_testing::read_file(skin_tree::FREESANS));
            hx_testing::write_file(fonts() + "/Bold.otf", hx_testing::read_file(FREESANS_BOLD));
            for (const char* font : {"Regular", "Bold"})
                hx_testing::write_file(dir + "/style_sets/" + font + ".ss",
                                       std::string("name\n\tLABEL_") + font +
                                           "\nimage_filename\n\tnone\nimage_path\n\t$HERE\nfont_name\n\t" + font +
                                           "\n");
        }
        std::string fonts() const { return skin_dir("viredudi") + "/fonts"; }

        // A fresh store and font slots, and a load of the skin.
        bool load_again(uint8_t rebuild)
        {
            WM_PAGE_TOOL_MANAGER::get_instance()->clear();
            reset_shared_state();
            GUI_SKIN skin;
            return load(skin, "viredudi", rebuild);
        }
    };
}

// Why a skin cannot draw a word, as its font folder has it.
TEST_F(SkinFonts, ASkinWithoutAFontItCanUseSaysWhy)
{
    const struct
    {
        const char* why;
        void (*plant)(const std::string& fonts);
        const char* before;
        const char* after;
    } cases[] = {
        {"missing", [](const std::string& fonts) { std::filesystem::remove_all(fonts); }, "its font folder ",
         " is missing"},
        {"empty",
         [](const std::string& fonts) {
             std::filesystem::remove_all(fonts);
             std::filesystem::create_directory(fonts);
         },
         "its font folder ", " holds no font (.otf file)"},
        {"a link",
         [](const std::string& fonts) {
             std::filesystem::rename(fonts, fonts + "_elsewhere");
             std::filesystem::create_directory_symlink(fonts + "_elsewhere", fonts);
         },
         "its font folder ", " is a link, which is not read"},
        {"no font loads",
         [](const std::string& fonts) {
             for (const char* name : {"/Regular.otf", "/Bold.otf"})
                 hx_testing::write_file(fonts + name, "no font at all");
         },
         "none of the 2 fonts in its font folder ", " can be loaded"},
        {"every font a pipe",
         [](const std::string& fonts) {
             for (const char* name : {"/Regular.otf", "/Bold.otf"})
             {
                 std::filesystem::remove(fonts + name);
                 mkfifo((fonts + name).c_str(), 0644);
             }
         },
         "none of the 2 fonts in its font folder ", " can be loaded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(skin_dir("viredudi"));
        std::filesystem::remove_all(fonts() + "_elsewhere");
        write_skin();
        ASSERT_TRUE(load_again(1));
        c.plant(fonts());
        TRACE_CAPTURE log;
        load_again(0);
        EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), c.before + fonts() + c.after);
        EXPECT_EQ(log.count("its texts are drawn with"), 0) << log.all();
    }
    EXPECT_EQ(GUI_SKIN::describe_fonts_problem("absent", 1),
              "the skin's folder " + root + "/data/skins/absent is missing");
}
