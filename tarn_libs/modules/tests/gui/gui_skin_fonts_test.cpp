// GUI_SKIN and a skin's fonts: a font that cannot be used is told in the log
// and drawn with a stand-in of the same skin, whether the skin is made from
// its sources or read from its skin.bin; and why a skin cannot draw a word.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/tests/gui/skin_tree.h"
#include "testing/trace_capture.h"
#include "testing/unusable_fonts.h"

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
    const char* const TEXT = "Add On Name";

    using hx_testing::TRACE_CAPTURE;

    // The width of the text as a style set draws it, or -1 when its font
    // draws nothing.
    int drawn_width(const char* style_set)
    {
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        const int8_t slot = GUI_SKIN::get_style_set(style_set, nullptr, nullptr)->font;
        return fonts->is_font_valid(slot) ? fonts->get_string_width(slot, 13, 13, TEXT, -1, 0) : -1;
    }

    // The width of the text in a font file of the system's, as it draws.
    int width_in(const char* path)
    {
        FONT_MANAGER fonts;
        const std::string full = path;
        DISK_MANAGER folder;
        folder.set_path(full.substr(0, full.rfind('/')).c_str());
        const int8_t slot = fonts.load_font(full.substr(full.rfind('/') + 1).c_str(), -1, &folder);
        return slot == -1 ? -1 : fonts.get_string_width(slot, 13, 13, TEXT, -1, 0);
    }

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

    struct BROKEN_FONT
    {
        const char* why;
        const char* font;      // the font made unusable
        bool as_pipe;          // a pipe in its place, else bytes that are no font
        const char* reason;    // the log's words for it
        const char* stand_in;  // the font drawn in its place
        const char* system_file;  // the stand-in's file, to measure
    };
}

// One font of a skin that cannot be used leaves no text without its words:
// the style sets that name it draw with another font of the same skin (the
// default font, or when the default is the broken one, the first that
// loaded), and the log names the file, why, and what draws in its place. A
// skin made from its sources, and a skin.bin read back, alike; once the
// font is mended, the next load draws with it again.
TEST_F(SkinFonts, AFontThatCannotBeUsedIsToldAndDrawnWithAStandIn)
{
    const BROKEN_FONT cases[] = {
        {"the default font, damaged", "Regular", false, "it is damaged or no font", "Bold", FREESANS_BOLD},
        {"the default font, a pipe", "Regular", true, "it is a pipe (FIFO), not a regular file", "Bold",
         FREESANS_BOLD},
        {"another font, damaged", "Bold", false, "it is damaged or no font", "Regular", skin_tree::FREESANS},
    };
    const int regular = width_in(skin_tree::FREESANS), bold = width_in(FREESANS_BOLD);
    ASSERT_GT(regular, 40);
    ASSERT_NE(regular, bold) << "the two fonts must draw apart for the test to tell them";
    for (const BROKEN_FONT& c : cases)
        for (const uint8_t rebuild : {1, 0})
        {
            SCOPED_TRACE(std::string(c.why) + (rebuild ? ", made from the sources" : ", read from skin.bin"));
            std::filesystem::remove_all(skin_dir("viredudi"));
            write_skin();
            if (!rebuild)
            {
                ASSERT_TRUE(load_again(1)) << "the skin.bin of the sound fonts";
            }
            const std::string file = fonts() + "/" + c.font + ".otf";
            std::filesystem::remove(file);
            if (c.as_pipe)
            {
                ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
            }
            else
                hx_testing::write_file(file, std::string(50000, 'x'));

            TRACE_CAPTURE log;
            ASSERT_TRUE(load_again(rebuild));
            const std::string line = "GUI_SKIN: the font " + file + " cannot be used: " + c.reason +
                                     "; its texts are drawn with " + c.stand_in + " instead";
            EXPECT_EQ(log.count(line), 1) << log.all();
            EXPECT_EQ(log.count("cannot be used"), 1) << log.all();
            EXPECT_EQ(drawn_width("LABEL_Regular"), std::string(c.font) == "Regular" ? width_in(c.system_file) : regular);
            EXPECT_EQ(drawn_width("LABEL_Bold"), std::string(c.font) == "Bold" ? width_in(c.system_file) : bold);
            EXPECT_TRUE(FONT_MANAGER::get_instance()->is_font_valid(FONT_MANAGER::get_instance()->default_font));
            EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");

            // Mended: the skin file's slots take the fonts' own faces.
            std::filesystem::remove(file);
            hx_testing::write_file(file, hx_testing::read_file(std::string(c.font) == "Regular" ? skin_tree::FREESANS
                                                                                              : FREESANS_BOLD));
            TRACE_CAPTURE mended;
            ASSERT_TRUE(load_again(0));
            EXPECT_EQ(mended.count("cannot be used"), 0) << mended.all();
            EXPECT_EQ(drawn_width("LABEL_Regular"), regular);
            EXPECT_EQ(drawn_width("LABEL_Bold"), bold);
        }
}

// Why a skin cannot draw a word, as its font folder has it: each reason
// once, after its fonts were each told.
TEST_F(SkinFonts, ASkinWithoutAFontItCanUseSaysWhy)
{
    for (const hx_testing::UNUSABLE_FONTS& c : hx_testing::UNUSABLE_FONT_CASES)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(skin_dir("viredudi"));
        write_skin();
        ASSERT_TRUE(load_again(1));
        c.plant(fonts());
        TRACE_CAPTURE log;
        load_again(0);
        EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), hx_testing::unusable_fonts_reason(fonts(), c, 2));
        EXPECT_EQ(log.count("its texts are drawn with"), 0) << log.all();
        if (std::string(c.name) == "pipes")
        {
            EXPECT_EQ(log.count("cannot be used: it is a pipe (FIFO), not a regular file"), 2) << log.all();
        }
    }
    EXPECT_EQ(GUI_SKIN::describe_fonts_problem("absent", 1),
              "the skin's folder " + root + "/data/skins/absent is missing");
}
