// GUI_SKIN and a skin's fonts: a font that cannot be used is told in the log
// and drawn with a stand-in of the same skin, whether the skin is made from
// its sources or read from its skin.bin; and why a skin cannot draw a word.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/tests/gui/skin_tree.h"
#include "testing/special_files.h"
#include "testing/trace_capture.h"
#include "testing/unusable_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using skin_tree::LEVEL;
using skin_tree::SkinTree;

namespace
{
    const char* const FREESANS_BOLD = "/usr/share/fonts/opentype/freefont/FreeSansBold.otf";
    const char* const FREEMONO = "/usr/share/fonts/opentype/freefont/FreeMono.otf";
    const char* const TEXT = "Add On Name";

    using hx_testing::TRACE_CAPTURE;

    // The width of the text as a style set draws it (one that names no
    // font with the default font, as the controls draw it), or -1 when its
    // font draws nothing.
    int drawn_width(const char* style_set)
    {
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        int8_t slot = GUI_SKIN::get_style_set(style_set, nullptr, nullptr)->font;
        if (slot == -1)
            slot = fonts->default_font;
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

        // The same load first in a child under the bound: a load that
        // waits (on a pipe at a font's name) fails the test instead of
        // holding it.
        bool load_returns_within_bound(uint8_t rebuild)
        {
            const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] { std::_Exit(load_again(rebuild) ? 0 : 1); });
            return run.status != hx_testing::HELD_STATUS;
        }

        std::string shared_fonts() const { return root + "/data/fonts"; }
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

            if (c.as_pipe)
            {
                ASSERT_TRUE(load_returns_within_bound(rebuild)) << "the load waited on the pipe";
            }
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

// A "fonts" folder of the skin's own that gives no font (empty, holding no
// .otf file, a link, only files that are no font) is taken as one the skin
// does not have: made from its sources or read from the skin.bin made with
// its sound fonts, the skin draws with the shared fonts, in place of the
// own folder in one line of the log, and its skin.bin names them. Without
// the shared fonts too, the reason names both folders.
TEST_F(SkinFonts, AFontFolderThatGivesNoFontIsTakenAsNone)
{
    const int regular = width_in(skin_tree::FREESANS), bold = width_in(FREESANS_BOLD);
    for (const hx_testing::UNUSABLE_FONTS& c : hx_testing::UNUSABLE_FONT_CASES)
        for (const uint8_t rebuild : {1, 0})
        {
            SCOPED_TRACE(std::string(c.name) + (rebuild ? ", made from the sources" : ", read from skin.bin"));
            const auto plant = [&] {
                std::filesystem::remove_all(skin_dir("viredudi"));
                std::filesystem::remove_all(root + "/planted_fonts");
                std::filesystem::remove_all(shared_fonts());
                write_skin();
                ASSERT_TRUE(load_again(1));
                std::filesystem::create_directory(shared_fonts());
                std::filesystem::copy(fonts() + "/Regular.otf", shared_fonts() + "/Regular.otf");
                std::filesystem::copy(fonts() + "/Bold.otf", shared_fonts() + "/Bold.otf");
                c.plant(fonts());
            };
            plant();
            if (std::string(c.name) == "pipes")
            {
                // In a child whose load makes the skin.bin again: planted
                // anew after it.
                ASSERT_TRUE(load_returns_within_bound(rebuild)) << "the load waited on a pipe";
                plant();
            }

            TRACE_CAPTURE log;
            ASSERT_TRUE(load_again(rebuild));
            EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");
            EXPECT_EQ(drawn_width("LABEL_Regular"), regular);
            EXPECT_EQ(drawn_width("LABEL_Bold"), bold);
            EXPECT_EQ(log.count(hx_testing::shared_fonts_line(fonts(), c, 2)), 1) << log.all();
            EXPECT_EQ(log.count("GUI_SKIN: "), 1) << log.all();
            EXPECT_NE(hx_testing::read_file(skin_dir("viredudi") + "/skin.bin").find("$APPDATA/fonts"), std::string::npos)
                << "the skin file names the shared fonts";

            std::filesystem::remove_all(shared_fonts());
            load_again(rebuild);
            EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1),
                      hx_testing::no_font_anywhere_reason(fonts(), c, 2));
        }
    EXPECT_EQ(GUI_SKIN::describe_fonts_problem("absent", 1),
              "the skin's folder " + root + "/data/skins/absent is missing");
}

// A link inside a real "fonts" folder is read as the skin's build reads
// it, whether the skin is made from its sources or its skin.bin, made
// before the link, still stands: a sub-folder that is a link is not
// walked, so that a font there is none of the skin's, and the skin.bin
// that read it there is made again, said in the log; a font file that is
// a link is read through it, as the build reads it. Each link leads to
// another face in a folder of the skin's own.
TEST_F(SkinFonts, ALinkInsideTheFontFolderIsReadAsTheBuildReadsIt)
{
    const std::string other = skin_dir("viredudi") + "/other";
    const struct
    {
        const char* why;
        bool sub_folder;  // Bold.otf in fonts/bold, then that folder a link; else Bold.otf a link
        const char* bold_drawn_with;  // the font file LABEL_Bold draws with
    } cases[] = {
        {"a sub-folder linked", true, skin_tree::FREESANS},
        {"a font file linked", false, FREEMONO},
    };
    for (const auto& c : cases)
        for (const uint8_t rebuild : {1, 0})
        {
            SCOPED_TRACE(std::string(c.why) + (rebuild ? ", made from the sources" : ", read from skin.bin"));
            std::filesystem::remove_all(skin_dir("viredudi"));
            write_skin();
            std::filesystem::create_directory(other);
            hx_testing::write_file(other + "/Bold.otf", hx_testing::read_file(FREEMONO));
            if (c.sub_folder)
            {
                std::filesystem::create_directory(fonts() + "/bold");
                std::filesystem::rename(fonts() + "/Bold.otf", fonts() + "/bold/Bold.otf");
            }
            ASSERT_TRUE(load_again(1)) << "the skin.bin of the sound fonts";
            ASSERT_EQ(drawn_width("LABEL_Bold"), width_in(FREESANS_BOLD));
            if (c.sub_folder)
            {
                std::filesystem::remove_all(fonts() + "/bold");
                std::filesystem::create_directory_symlink("../other", fonts() + "/bold");
            }
            else
            {
                std::filesystem::remove(fonts() + "/Bold.otf");
                std::filesystem::create_symlink("../other/Bold.otf", fonts() + "/Bold.otf");
            }
            if (rebuild)
                std::filesystem::remove(skin_dir("viredudi") + "/skin.bin");

            TRACE_CAPTURE log;
            ASSERT_TRUE(load_again(rebuild));
            EXPECT_EQ(drawn_width("LABEL_Regular"), width_in(skin_tree::FREESANS));
            EXPECT_EQ(drawn_width("LABEL_Bold"), width_in(c.bold_drawn_with));
            const std::string made_again = "GUI_SKIN: the fonts of " + skin_dir("viredudi") +
                                           "/skin.bin are not read: the folder " + fonts() +
                                           "/bold is not one the skin's fonts come from; the skin is made again "
                                           "from its sources";
            EXPECT_EQ(log.count(made_again), c.sub_folder && !rebuild ? 1 : 0) << log.all();
            const std::string missing = "GUI_SKIN: the font " + fonts() +
                                        "/Bold.otf cannot be used: it is missing; its texts are drawn with Regular "
                                        "instead";
            EXPECT_EQ(log.count(missing), c.sub_folder ? 1 : 0) << log.all();
            EXPECT_EQ(log.count("GUI_SKIN: "), c.sub_folder ? (rebuild ? 1 : 2) : 0) << log.all();
            EXPECT_EQ(hx_testing::read_file(skin_dir("viredudi") + "/skin.bin").find("viredudi/fonts/bold"),
                      std::string::npos)
                << "the skin file names the linked folder";
        }
}

// Where the sources make no skin (no style sets), a skin.bin made before a
// link was put in its fonts' way is read as it stands, and still opens no
// font through the link: the fonts the build takes draw in their place,
// said in the log. The whole folder linked: the shared fonts; a sub-folder
// linked: a font of the skin's own stands in for the one there.
TEST_F(SkinFonts, ASkinFileReadAsItStandsOpensNoFontThroughALink)
{
    const std::string other = skin_dir("viredudi") + "/other";
    const std::string skin_file = skin_dir("viredudi") + "/skin.bin";
    const std::vector<std::string> whole_folder = {
        "GUI_SKIN: none of the fonts of " + skin_file + " can be loaded; the fonts in " + shared_fonts() +
        " are used in their place"};
    const std::vector<std::string> sub_folder = {
        "GUI_SKIN: the font " + fonts() + "/bold/Bold.otf cannot be used: its folder " + fonts() +
        "/bold is not one the skin's fonts come from; its texts are drawn with Regular instead"};
    const struct
    {
        const char* why;
        bool sub_folder;  // Bold.otf in fonts/bold, that folder linked; else the whole folder
        const std::vector<std::string>& told;
        const char* bold_drawn_with;
    } cases[] = {
        {"the font folder linked", false, whole_folder, FREESANS_BOLD},
        {"a sub-folder linked", true, sub_folder, skin_tree::FREESANS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(skin_dir("viredudi"));
        std::filesystem::remove_all(shared_fonts());
        write_skin();
        std::filesystem::create_directory(shared_fonts());
        for (const char* font : {"/Regular.otf", "/Bold.otf"})
            std::filesystem::copy_file(fonts() + font, shared_fonts() + font);
        if (c.sub_folder)
        {
            std::filesystem::create_directory(fonts() + "/bold");
            std::filesystem::rename(fonts() + "/Bold.otf", fonts() + "/bold/Bold.otf");
        }
        ASSERT_TRUE(load_again(1)) << "the skin.bin of the sound fonts";
        // Other faces behind the link, by the same names.
        std::filesystem::create_directory(other);
        hx_testing::write_file(other + "/Regular.otf", hx_testing::read_file(FREESANS_BOLD));
        hx_testing::write_file(other + "/Bold.otf", hx_testing::read_file(FREEMONO));
        const std::string linked = c.sub_folder ? fonts() + "/bold" : fonts();
        std::filesystem::remove_all(linked);
        std::filesystem::create_directory_symlink(c.sub_folder ? "../other" : "other", linked);
        std::filesystem::remove_all(skin_dir("viredudi") + "/style_sets");

        TRACE_CAPTURE log;
        ASSERT_TRUE(load_again(0));
        EXPECT_EQ(log.count("GUI_SKIN: the skin viredudi could not be made from its sources; " + skin_file +
                            " is read as it stands"),
                  1)
            << log.all();
        for (const std::string& line : c.told)
            EXPECT_EQ(log.count(line), 1) << log.all();
        EXPECT_EQ(log.count("cannot be used"), c.sub_folder ? 1 : 0) << log.all();
        EXPECT_EQ(drawn_width("LABEL_Regular"), width_in(skin_tree::FREESANS));
        EXPECT_EQ(drawn_width("LABEL_Bold"), width_in(c.bold_drawn_with));
    }
}

// A skin.bin none of whose fonts loads, while the skin's own folder holds
// fonts that do (its fonts renamed since the file was made), would draw no
// word: it is made again from the sources, said in the log, and draws with
// the fonts the folder now holds.
TEST_F(SkinFonts, ASkinFileNoneOfWhoseFontsLoadsIsMadeAgainWithTheFontsTheFolderHolds)
{
    write_skin();
    ASSERT_TRUE(load_again(1));
    const std::string skin_file = skin_dir("viredudi") + "/skin.bin";
    std::filesystem::rename(fonts() + "/Regular.otf", fonts() + "/Sans.otf");
    std::filesystem::rename(fonts() + "/Bold.otf", fonts() + "/SansBold.otf");

    TRACE_CAPTURE log;
    ASSERT_TRUE(load_again(0));
    EXPECT_EQ(log.count("GUI_SKIN: none of the fonts of " + skin_file +
                        " can be loaded; the skin is made again from its sources"),
              1)
        << log.all();
    EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");
    EXPECT_EQ(drawn_width("LABEL_Regular"), width_in(skin_tree::FREESANS));
    EXPECT_NE(hx_testing::read_file(skin_file).find("SansBold"), std::string::npos) << "the file made again";
}

// A skin without a "fonts" folder of its own is built with the fonts of the
// application data folder, and a skin that can draw, draws: no reason is
// given against it, its texts are drawn in those fonts, and its skin.bin
// names them there, at the build and at every load after it.
TEST_F(SkinFonts, ASkinWithoutAFontFolderOfItsOwnDrawsWithTheSharedFonts)
{
    write_skin();
    std::filesystem::create_directory(shared_fonts());
    std::filesystem::rename(fonts() + "/Regular.otf", shared_fonts() + "/Regular.otf");
    std::filesystem::rename(fonts() + "/Bold.otf", shared_fonts() + "/Bold.otf");
    std::filesystem::remove_all(fonts());
    const int regular = width_in(skin_tree::FREESANS), bold = width_in(FREESANS_BOLD);
    for (const uint8_t rebuild : {1, 0, 0})
    {
        SCOPED_TRACE(rebuild ? "made from the sources" : "read from skin.bin");
        TRACE_CAPTURE log;
        ASSERT_TRUE(load_again(rebuild));
        EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");
        EXPECT_EQ(drawn_width("LABEL_Regular"), regular);
        EXPECT_EQ(drawn_width("LABEL_Bold"), bold);
        EXPECT_EQ(log.count("cannot be used"), 0) << log.all();
        const PTRARRAY& records = WM_PAGE_TOOL_MANAGER::get_instance()->fonts;
        ASSERT_EQ(records.count, 2);
        for (int32_t i = 0; i < records.count; ++i)
            EXPECT_STREQ(static_cast<const WM_PTM_FONT_INFO*>(records.data[i])->path, "$APPDATA/fonts");
    }
}

// A skin with no font to write with anywhere its fonts are looked for: the
// reason names its own folder and, where the skin had none to be built
// from, the shared folder it was built with and what is wrong there.
TEST_F(SkinFonts, ASkinWithNoFontAnywhereNamesEveryFolderItsFontsWereLookedFor)
{
    const struct
    {
        const char* why;
        std::function<void()> plant;
        uint8_t rebuild;
        const char* own;     // after its font folder's path
        const char* shared;  // the shared folder's words, its path in place of %s
    } cases[] = {
        {"no folder of its own, the shared one empty",
         [this] { std::filesystem::remove_all(fonts()); }, 1, " is missing",
         "the shared font folder %s holds no font (.otf file)"},
        {"no folder of its own, the shared fonts damaged",
         [this] {
             std::filesystem::remove_all(fonts());
             for (const char* name : {"/A.otf", "/B.otf"})
                 hx_testing::write_file(shared_fonts() + name, "no font at all");
         },
         1, " is missing", "none of the 2 fonts in the shared font folder %s can be loaded"},
        {"its folder a link, the shared one empty",
         [this] {
             std::filesystem::rename(fonts(), root + "/elsewhere");
             std::filesystem::create_directory_symlink(root + "/elsewhere", fonts());
         },
         1, " is a link, which is not read", "the shared font folder %s holds no font (.otf file)"},
        // Built with the shared fonts, which are gone at the next start.
        {"a skin file naming the shared fonts, which are gone",
         [this] {
             std::filesystem::remove_all(fonts());
             hx_testing::write_file(shared_fonts() + "/Regular.otf", hx_testing::read_file(skin_tree::FREESANS));
             ASSERT_TRUE(load_again(1));
             ASSERT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");
             std::filesystem::remove_all(shared_fonts());
         },
         0, " is missing", "the shared font folder %s is missing"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(skin_dir("viredudi"));
        std::filesystem::remove_all(root + "/elsewhere");
        std::filesystem::remove_all(shared_fonts());
        write_skin();
        std::filesystem::create_directory(shared_fonts());
        c.plant();
        ASSERT_TRUE(load_again(c.rebuild));
        char shared[512];
        std::snprintf(shared, sizeof shared, c.shared, shared_fonts().c_str());
        EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1),
                  "its font folder " + fonts() + c.own + ", and " + shared);
    }
}

// The font that stands in for one that cannot be used is an upright face
// of its family, regular before bold, before a slanted one, so that a
// broken regular face does not put every word in italics; of another
// family the skin's default font. A "font_name" that names none of the
// skin's fonts takes the font the rule gives for that name, not none.
TEST_F(SkinFonts, TheStandInIsAnUprightFaceOfTheSameFamilyFirst)
{
    const char* const FREEFONT = "/usr/share/fonts/opentype/freefont/";
    const char* const FACES[] = {"FreeSans", "FreeSansBold", "FreeSansOblique", "FreeSansBoldOblique", "FreeMono"};
    struct STAND_IN
    {
        const char* font;
        const char* face;  // the face drawn for it
    };
    const struct
    {
        const char* why;
        const char* default_name;
        std::vector<const char*> broken;
        std::vector<STAND_IN> drawn;
        const char* default_face;  // the face of the default font slot
    } cases[] = {
        {"the regular face", "FreeSans", {"FreeSans"}, {{"FreeSans", "FreeSansBold"}}, "FreeSansBold"},
        {"the regular and the bold face",
         "FreeSans",
         {"FreeSans", "FreeSansBold"},
         {{"FreeSans", "FreeSansOblique"}, {"FreeSansBold", "FreeSansOblique"}},
         "FreeSansOblique"},
        {"the bold slanted face", "FreeSans", {"FreeSansBoldOblique"}, {{"FreeSansBoldOblique", "FreeSans"}},
         "FreeSans"},
        {"a face of another family", "FreeSansBold", {"FreeMono"}, {{"FreeMono", "FreeSansBold"}}, "FreeSansBold"},
        {"a default font that is none of the skin's", "NoSuchFont", {}, {}, "FreeMono"},
        {"a default font of the family that is none of the skin's", "FreeSansNarrow", {}, {}, "FreeSans"},
    };
    auto face_of = [](int8_t slot) {
        FONT_STYLE style;
        if (!FONT_MANAGER::get_instance()->get_font_style(slot, style))
            return std::string("no font");
        return style.family + (style.bold ? " bold" : "") + (style.slanted ? " slanted" : "");
    };
    auto expected_face = [](const std::string& face) {
        return std::string(face.find("Mono") != std::string::npos ? "FreeMono" : "FreeSans") +
               (face.find("Bold") != std::string::npos ? " bold" : "") +
               (face.find("Oblique") != std::string::npos ? " slanted" : "");
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(skin_dir("viredudi"));
        LEVEL level{"viredudi", 1};
        level.extra_settings = std::string("font_name\n\t") + c.default_name + "\n";
        write_level(level);
        std::filesystem::remove(fonts() + "/Sans_viredudi.otf");
        for (const char* face : FACES)
        {
            const bool broken = std::find_if(c.broken.begin(), c.broken.end(), [&](const char* b) {
                                    return std::string(b) == face;
                                }) != c.broken.end();
            hx_testing::write_file(fonts() + "/" + face + ".otf",
                                   broken ? std::string(50000, 'x')
                                          : hx_testing::read_file(std::string(FREEFONT) + face + ".otf"));
            hx_testing::write_file(skin_dir("viredudi") + "/style_sets/" + face + ".ss",
                                   std::string("name\n\tLABEL_") + face +
                                       "\nimage_filename\n\tnone\nimage_path\n\t$HERE\nfont_name\n\t" + face + "\n");
        }

        TRACE_CAPTURE log;
        ASSERT_TRUE(load_again(1));
        for (const STAND_IN& s : c.drawn)
        {
            SCOPED_TRACE(s.font);
            EXPECT_EQ(face_of(GUI_SKIN::get_style_set((std::string("LABEL_") + s.font).c_str(), nullptr, nullptr)->font),
                      expected_face(s.face));
            EXPECT_EQ(log.count("GUI_SKIN: the font " + fonts() + "/" + s.font +
                                ".otf cannot be used: it is damaged or no font; its texts are drawn with " + s.face +
                                " instead"),
                      1)
                << log.all();
        }
        EXPECT_EQ(face_of(FONT_MANAGER::get_instance()->default_font), expected_face(c.default_face));
        const int told = static_cast<int>(c.broken.size()) + (c.broken.empty() ? 1 : 0);
        EXPECT_EQ(log.count("cannot be used"), told) << log.all();
        if (c.broken.empty())
        {
            EXPECT_EQ(log.count("GUI_SKIN: the font " + fonts() + "/" + c.default_name +
                                ".otf cannot be used: it is missing; its texts are drawn with " + c.default_face +
                                " instead"),
                      1)
                << log.all();
        }
    }
}

// A skin.bin whose fonts' folder has gone since it was made (the skin's
// "fonts" folder deleted, or a file in its place, the skin.bin kept)
// serves no better than one that does not load: the skin is made again
// from its sources, with the shared fonts where it has no folder of its
// own, and draws with them. Where the sources make no skin, the file is
// read as it stands and drawn with the shared fonts, said in the log,
// where the skin had none to draw with; without those, each font is told
// with its real reason: its folder is missing (not "not one the skin may
// name"), and nothing the build read stays beside it.
TEST_F(SkinFonts, ASkinFileWhoseFontFolderIsGoneIsMadeAgainFromItsSources)
{
    const struct
    {
        const char* why;
        bool shared;       // the fonts in the data folder's "fonts"
        bool sources;      // the sources make a skin (else no style sets)
        bool file;         // a file where the folder was
        const char* gone;  // what the log says of the folder, after its path
    } cases[] = {
        {"the shared fonts there", true, true, false, " is missing"},
        {"a file where the folder was", true, true, true, " is a file, not a folder"},
        {"no shared fonts either", false, true, false, " is missing"},
        {"the sources make no skin", true, false, false, " is missing"},
    };
    const int regular = width_in(skin_tree::FREESANS), bold = width_in(FREESANS_BOLD);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(skin_dir("viredudi"));
        std::filesystem::remove_all(shared_fonts());
        write_skin();
        ASSERT_TRUE(load_again(1)) << "the skin.bin of the skin's own fonts";
        const std::string skin_file = skin_dir("viredudi") + "/skin.bin";
        const std::string made = hx_testing::read_file(skin_file);
        if (c.shared)
        {
            std::filesystem::create_directory(shared_fonts());
            std::filesystem::copy_file(fonts() + "/Regular.otf", shared_fonts() + "/Regular.otf");
            std::filesystem::copy_file(fonts() + "/Bold.otf", shared_fonts() + "/Bold.otf");
        }
        std::filesystem::remove_all(fonts());
        if (c.file)
            hx_testing::write_file(fonts(), "no folder");
        if (!c.sources)
            std::filesystem::remove_all(skin_dir("viredudi") + "/style_sets");

        TRACE_CAPTURE log;
        ASSERT_TRUE(load_again(0));
        EXPECT_EQ(log.count("GUI_SKIN: the fonts of " + skin_file + " cannot be loaded: the folder " + fonts() +
                            c.gone + "; the skin is made again from its sources"),
                  1)
            << log.all();
        EXPECT_EQ(log.count("is not one the skin may name"), 0) << log.all();
        if (c.shared && c.sources)
        {
            EXPECT_EQ(log.count("cannot be used"), 0) << log.all();
            EXPECT_EQ(log.count("could not be made"), 0) << log.all();
            EXPECT_EQ(drawn_width("LABEL_Regular"), regular);
            EXPECT_EQ(drawn_width("LABEL_Bold"), bold);
            EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");
            // The skin file made again names the shared fonts: the next
            // load reads it as it is.
            TRACE_CAPTURE next;
            ASSERT_TRUE(load_again(0));
            EXPECT_EQ(next.count("GUI_SKIN"), 0) << next.all();
            EXPECT_EQ(drawn_width("LABEL_Bold"), bold);
            const PTRARRAY& records = WM_PAGE_TOOL_MANAGER::get_instance()->fonts;
            for (int32_t i = 0; i < records.count; ++i)
                EXPECT_STREQ(static_cast<const WM_PTM_FONT_INFO*>(records.data[i])->path, "$APPDATA/fonts");
            continue;
        }
        EXPECT_EQ(log.count("GUI_SKIN: the skin viredudi could not be made from its sources; " + skin_file +
                            " is read as it stands"),
                  1)
            << log.all();
        EXPECT_EQ(hx_testing::read_file(skin_file), made);
        if (c.shared)
        {
            // The file's fonts taken from the shared folder, in the slots
            // its style sets name.
            EXPECT_EQ(log.count("GUI_SKIN: none of the fonts of " + skin_file + " can be loaded; the fonts in " +
                                shared_fonts() + " are used in their place"),
                      1)
                << log.all();
            EXPECT_EQ(log.count("cannot be used"), 0) << log.all();
            EXPECT_EQ(drawn_width("LABEL_Regular"), regular);
            EXPECT_EQ(drawn_width("LABEL_Bold"), bold);
            EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1), "");
            continue;
        }
        for (const char* font : {"Regular", "Bold"})
            EXPECT_EQ(log.count("GUI_SKIN: the font " + fonts() + "/" + font + ".otf cannot be used: its folder " +
                                fonts() + c.gone),
                      1)
                << font << "\n"
                << log.all();
        EXPECT_EQ(log.count("cannot be used"), 2) << log.all();
        EXPECT_EQ(drawn_width("LABEL_Regular"), -1);
        EXPECT_EQ(GUI_SKIN::describe_fonts_problem("viredudi", 1),
                  "its font folder " + fonts() + " is missing, and the shared font folder " + shared_fonts() +
                      " is missing");
    }
}

// The skin.bin made again because its fonts' folder is gone is what the
// sources make now, byte for byte the file a rebuild on request writes
// from them: nothing the file read first held survives into it, neither a
// record the sources no longer have nor a picture whose file has changed.
TEST_F(SkinFonts, ASkinFileMadeAgainIsTheFileARebuildWrites)
{
    const std::string dir = skin_dir("viredudi");
    const std::string gone_set = dir + "/style_sets/gone.ss";
    const struct
    {
        const char* why;
        std::function<void()> change;  // the sources after the first skin.bin
        const char* gone;              // a record name the new file must not hold, or null
    } cases[] = {
        {"a style set deleted", [&] { std::filesystem::remove(gone_set); }, "LABEL_Gone"},
        {"an image deleted",
         [&] { hx_testing::write_file(dir + "/images/images.cfg", "ARROW_UP\n\tup\n"); }, "LOGO_viredudi"},
        {"a colour deleted", [&] { std::filesystem::remove(dir + "/colours/gone.cfg"); }, "GONE_COLOUR"},
        {"a constant deleted", [&] { std::filesystem::remove(dir + "/constants/gone.cfg"); }, "GONE_CONSTANT"},
        {"a style set's picture drawn again", [&] { png(dir + "/style_sets/gone.png", 4, 4, 0xFF00FF00); }, nullptr},
    };
    const std::string skin_file = dir + "/skin.bin";
    const std::string aside = root + "/aside";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(shared_fonts());
        write_skin();
        hx_testing::write_file(gone_set, "name\n\tLABEL_Gone\nimage_filename\n\tgone\nimage_path\n\t$HERE\n");
        png(dir + "/style_sets/gone.png", 4, 4, 0xFF0000FF);
        hx_testing::write_file(dir + "/colours/gone.cfg", "GONE_COLOUR\n\t#FF445566\n");
        hx_testing::write_file(dir + "/constants/gone.cfg", "GONE_CONSTANT\n\t9\n");
        ASSERT_TRUE(load_again(1)) << "the first skin.bin";
        const std::string first = hx_testing::read_file(skin_file);

        // The sources change, the fonts' folder goes (the shared fonts
        // serve in its place), and the first skin.bin stays.
        c.change();
        std::filesystem::create_directory(shared_fonts());
        for (const char* font : {"/Regular.otf", "/Bold.otf"})
            std::filesystem::copy_file(fonts() + font, shared_fonts() + font);
        std::filesystem::remove_all(fonts());
        std::filesystem::remove_all(aside);
        std::filesystem::copy(dir, aside, std::filesystem::copy_options::recursive);

        TRACE_CAPTURE log;
        ASSERT_TRUE(load_again(0)) << "a start";
        ASSERT_EQ(log.count("; the skin is made again from its sources"), 1) << log.all();
        const std::string made_again = hx_testing::read_file(skin_file);

        // The same sources at the same place (the file names its folders),
        // rebuilt on request.
        std::filesystem::remove_all(dir);
        std::filesystem::copy(aside, dir, std::filesystem::copy_options::recursive);
        ASSERT_TRUE(load_again(1)) << "a rebuild on request";
        const std::string rebuilt = hx_testing::read_file(skin_file);

        EXPECT_NE(rebuilt, first) << "the change made no other file";
        if (c.gone)
        {
            EXPECT_EQ(rebuilt.find(c.gone), std::string::npos) << "the rebuild kept " << c.gone;
        }
        EXPECT_EQ(made_again.size(), rebuilt.size());
        EXPECT_TRUE(made_again == rebuilt) << "the file made again differs from the rebuild's";
    }
}

// A skin made from its sources whose style sets name a font it does not
// hold (its file gone, or never there, or a folder at its name) draws
// those texts with a stand-in (here the default font, or the other face
// where it is the one gone), and the log says so once for each such font,
// however many style sets name it; the default font itself has its one
// line too. With no font left to draw with, each is told without one.
// Every later load of the skin.bin made then says the same and draws the
// same: before, the file kept no word of those fonts (of one with a folder
// at its name neither), and a later start drew their texts with a
// stand-in without a line.
TEST_F(SkinFonts, AStyleSetNamingAFontThatIsGoneIsToldOnce)
{
    const struct
    {
        const char* why;
        std::vector<const char*> gone;  // font files removed
        const char* named;              // a font that two more style sets name
        std::vector<const char*> told;  // the fonts told
        const char* instead;            // what draws their texts, "" for nothing
        bool folder = false;            // an empty folder at each removed file's name
    } cases[] = {
        {"another font's file gone", {"Bold"}, "Bold", {"Bold"}, "Regular"},
        {"a font the skin never had", {}, "Nowhere", {"Nowhere"}, "Regular"},
        {"the default font's file gone", {"Regular"}, "Regular", {"Regular"}, "Bold"},
        {"every font's file gone", {"Regular", "Bold"}, "Bold", {"Regular", "Bold"}, ""},
        {"a folder at another font's name", {"Bold"}, "Bold", {"Bold"}, "Regular", true},
    };
    const int width_of[] = {width_in(skin_tree::FREESANS), width_in(FREESANS_BOLD)};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(skin_dir("viredudi"));
        write_skin();
        for (const char* set : {"LABEL_Named1", "LABEL_Named2"})
            hx_testing::write_file(skin_dir("viredudi") + "/style_sets/" + set + ".ss",
                                   std::string("name\n\t") + set +
                                       "\nimage_filename\n\tnone\nimage_path\n\t$HERE\nfont_name\n\t" + c.named + "\n");
        for (const char* font : c.gone)
        {
            std::filesystem::remove(fonts() + "/" + font + ".otf");
            if (c.folder)
                std::filesystem::create_directory(fonts() + "/" + font + ".otf");
        }

        for (const uint8_t rebuild : {1, 0})
        {
            SCOPED_TRACE(rebuild ? "made from the sources" : "the skin.bin made then");
            TRACE_CAPTURE log;
            ASSERT_TRUE(load_again(rebuild));
            EXPECT_EQ(log.count("made again"), 0) << log.all();
            for (const char* font : c.told)
            {
                std::string line = "GUI_SKIN: the font " + fonts() + "/" + font + ".otf cannot be used: " +
                                   (c.folder ? "it is an empty folder, not a regular file" : "it is missing");
                if (c.instead[0])
                    line += std::string("; its texts are drawn with ") + c.instead + " instead";
                EXPECT_EQ(log.count(line), 1) << font << "\n" << log.all();
            }
            EXPECT_EQ(log.count("cannot be used"), static_cast<int>(c.told.size())) << log.all();
            const int expected = c.instead[0] ? width_of[std::string(c.instead) == "Bold"] : -1;
            for (const char* set : {"LABEL_Named1", "LABEL_Named2"})
                EXPECT_EQ(drawn_width(set), expected) << set;
        }
    }
}
