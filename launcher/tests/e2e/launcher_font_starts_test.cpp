// The skin's fonts over three starts of the launcher in a row, in a real
// window on a virtual X display: what each start says of them in the log,
// whether it makes skin.bin again, and how it draws the error page, whose
// "Ok" is in FreeSansBold as shipped. Skipped where Xvfb, xwininfo or xwd
// is missing, but failed in CI (CI=true).
#include "launcher/tests/e2e/display_fixture.h"

#include "testing/xwd_file.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace launcher_e2e;

namespace
{
    // "Ok" of the 500 x 250 error page in the default skin, in window
    // coordinates: its middle, and a point on its blue face.
    constexpr const char* OK_AT = "250 218";
    constexpr int OK_FACE_X = 240, OK_FACE_Y = 216;

    // The error page as the desktop shows it: the window's pixels, row by
    // row; empty when the window was never seen whole.
    struct PAGE
    {
        std::vector<uint32_t> pixels;
        std::string problem;
    };

    // The launcher's window, 500 x 250, from the screen: empty pixels and
    // why where it is not there at that size or the screen cannot be read.
    PAGE page_on_screen(const std::string& work, const std::string& picture)
    {
        PAGE page;
        const std::string info = work + "/xwininfo.txt";
        if (std::system(("xwininfo -name 'Quendale Launcher' >'" + info + "' 2>&1").c_str()) != 0)
        {
            page.problem = "no window: " + read_or_empty(info);
            return page;
        }
        const std::string text = read_or_empty(info);
        auto number = [&](const std::string& label) {
            const size_t at = text.find(label);
            return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
        };
        const int x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:");
        if (!contains(text, "Map State: IsViewable") || number("Width:") != 500 || number("Height:") != 250)
        {
            page.problem = "the window is not the error page's: " + text;
            return page;
        }
        const std::string file = work + "/screen.xwd";
        if (std::system(("xwd -root -silent -out '" + file + "'").c_str()) != 0)
        {
            page.problem = "xwd failed";
            return page;
        }
        const xwd_file::SCREEN_SHOT shot = xwd_file::read_xwd(read_or_empty(file));
        if (!shot.error.empty() || x < 0 || y < 0 || x + 500 > shot.width || y + 250 > shot.height)
        {
            page.problem = "the screen could not be read: " + shot.error;
            return page;
        }
        for (int row = 0; row < 250; ++row)
            for (int column = 0; column < 500; ++column)
                page.pixels.push_back(shot.at(x + column, y + row));
        if (!picture.empty())
            xwd_file::write_png(shot, x, y, 500, 250, picture);
        return page;
    }

    bool ok_face_shown(const PAGE& page)
    {
        if (page.pixels.empty())
            return false;
        const uint32_t rgb = page.pixels[static_cast<size_t>(OK_FACE_Y) * 500 + OK_FACE_X];
        return (rgb & 0xFF) > 150 && ((rgb >> 16) & 0xFF) < 90;
    }

    size_t pixels_apart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t apart = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            apart += a[i] != b[i];
        return apart;
    }

    // The file's inode, 0 where there is none: a skin.bin made again takes
    // its name by a rename, and so a new inode.
    ino_t inode_of(const std::string& path)
    {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    class LauncherFontStarts : public LAUNCHER_ON_DISPLAY
    {
    protected:
        // One start straight to the error page (no server answers) and "Ok"
        // clicked once the page is seen. With wanted, the page is looked at
        // until it shows those pixels (the desktop may take the frame a
        // moment after the launcher drew it); without, until two looks in
        // a row agree. The launcher must end with status 0.
        PAGE start_to_error_page(const std::string& program, const std::string& picture,
                                 const std::vector<uint32_t>* wanted = nullptr)
        {
            const std::string looked = work + "/looked" + std::to_string(runs + 1);
            CHILD& child = start_script(program, "until page error\nuntil label Ok at " + std::string(OK_AT) +
                                                     "\nnote on screen\nuntil file " + looked + "\nclick 0 " + OK_AT +
                                                     "\n");
            const std::string out = work + "/run" + std::to_string(runs) + ".out";
            PAGE page;
            if (child.wait_for_output("note on screen done"))
            {
                std::vector<uint32_t> before;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
                while (std::chrono::steady_clock::now() < end)
                {
                    page = page_on_screen(work, picture);
                    if (ok_face_shown(page) && page.pixels == (wanted ? *wanted : before))
                        break;
                    before = page.pixels;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            else
                page.problem = "the error page never came: " + read_or_empty(out);
            hx_testing::write_file(looked, "");
            const RUN_RESULT run = child.wait();
            EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
            return page;
        }

        // A start that makes the skin's skin.bin from its sources alone, as
        // a fresh installation's first start would.
        void start_with_a_clean_skin_file(const std::string& program)
        {
            fs::remove(skin() + "/skin.bin");
            const RUN_RESULT run = run_script(program, "until page error\nquit\n");
            ASSERT_EQ(run.status, 0) << launcher_e2e::describe(run);
            ASSERT_TRUE(fs::exists(skin() + "/skin.bin"));
        }

        std::string skin() const { return work + "/install/data/skins/viredudi"; }
        std::string fonts() const { return skin() + "/fonts"; }
        std::string picture(const std::string& name) const
        {
            const char* pictures = std::getenv("WM_PICTURE_DIR");
            return pictures ? std::string(pictures) + "/launcher_font_starts_" + name + ".png" : std::string();
        }
    };
}

// A skin.bin that keeps a record of a font whose file was not there as it
// was made is made again once a start finds the font where the skin's
// build takes it: in its sub-folder "bold", which had become a link (not
// read, so that the record named the font's place in "fonts" itself) and
// is a folder again, or in a new sub-folder "extra". The file made then is
// the one a start without skin.bin writes, byte for byte, and the page
// draws "Ok" in the shipped face again. Before, every later start kept the
// file, drew "Ok" in the stand-in and named a path the font was never in.
// A folder at the font's name is told with its stand-in at every start,
// not only at the start that made skin.bin (after which nothing was said,
// the page drawn with the stand-in all the same). A start with nothing
// changed keeps skin.bin as it stands, with one line per font at most.
TEST_F(LauncherFontStarts, AFontIsTakenWhereTheBuildFindsItAndToldAtEveryStartItIsStoodInFor)
{
    port = closed_port();
    const std::string bin = skin() + "/skin.bin";
    const std::string face = fonts() + "/FreeSansBold.otf";

    // The page as shipped, and as drawn with the shipped skin.bin and
    // FreeSansBold's file gone: "Ok" in FreeSans, its stand-in.
    const std::string program = install(UNDER_SCRIPT);
    const PAGE shipped = start_to_error_page(program, picture("shipped"));
    ASSERT_TRUE(shipped.problem.empty() && ok_face_shown(shipped)) << shipped.problem;
    fs::remove(face);
    const PAGE standing_in = start_to_error_page(program, picture("stand_in"));
    ASSERT_TRUE(standing_in.problem.empty() && ok_face_shown(standing_in)) << standing_in.problem;
    ASSERT_NE(pixels_apart(shipped.pixels, standing_in.pixels), 0u) << "the two faces must draw apart";

    const std::string not_read = "GUI_SKIN: the fonts of " + bin + " are not read: the folder " + fonts() +
                                 "/bold is not one the skin's fonts come from; the skin is made again from its "
                                 "sources";
    const std::string missing = "GUI_SKIN: the font " + face +
                                " cannot be used: it is missing; its texts are drawn with FreeSans instead";
    auto out_of_date = [&](const std::string& found) {
        return "GUI_SKIN: the fonts of " + bin + " are out of date: the font FreeSansBold is in " + found +
               ", where the file names " + face + " (it is missing); the skin is made again from its sources";
    };
    const std::string folder = "GUI_SKIN: the font " + face +
                               " cannot be used: it is an empty folder, not a regular file; its texts are drawn "
                               "with FreeSans instead";
    // FreeSansBold in fonts/bold, skin.bin made with it there, and then
    // that folder a link to where it went.
    const std::string aside = skin() + "/bold_aside";
    auto bold_made_a_link = [&] {
        fs::create_directory(fonts() + "/bold");
        fs::rename(face, fonts() + "/bold/FreeSansBold.otf");
        ASSERT_NO_FATAL_FAILURE(start_with_a_clean_skin_file(program));
        fs::rename(fonts() + "/bold", aside);
        fs::create_directory_symlink("../bold_aside", fonts() + "/bold");
    };

    struct START
    {
        std::vector<std::string> told;  // the log's lines of the skin's fonts, each once
        bool remakes;                   // skin.bin is made again
        bool shipped_face;              // "Ok" in FreeSansBold, else in its stand-in
    };
    const struct
    {
        const char* name;
        std::function<void()> before;     // ahead of the first start
        std::function<void()> come_back;  // between the first start and the second
        START starts[3];
    } cases[] = {
        {"bold_back",
         bold_made_a_link,
         [&] {
             fs::remove(fonts() + "/bold");
             fs::rename(aside, fonts() + "/bold");
         },
         {{{not_read, missing}, true, false},
          {{out_of_date(fonts() + "/bold/FreeSansBold.otf")}, true, true},
          {{}, false, true}}},
        {"extra",
         bold_made_a_link,
         [&] {
             fs::create_directory(fonts() + "/extra");
             fs::copy_file(aside + "/FreeSansBold.otf", fonts() + "/extra/FreeSansBold.otf");
         },
         {{{not_read, missing}, true, false},
          {{out_of_date(fonts() + "/extra/FreeSansBold.otf")}, true, true},
          {{}, false, true}}},
        {"folder_at_its_name",
         [&] {
             fs::remove(face);
             fs::create_directory(face);
             fs::remove(bin);
         },
         nullptr,
         {{{folder}, true, false}, {{folder}, false, false}, {{folder}, false, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(work + "/install");
        install(UNDER_SCRIPT);
        ASSERT_NO_FATAL_FAILURE(c.before());
        for (int n = 0; n < 3; ++n)
        {
            const START& s = c.starts[n];
            SCOPED_TRACE("start " + std::to_string(n + 1));
            if (n == 1 && c.come_back)
                c.come_back();
            fs::remove(log_path());
            const ino_t file_before = inode_of(bin);
            const PAGE page = start_to_error_page(program, picture(std::string(c.name) + "_" + std::to_string(n + 1)),
                                                  s.shipped_face ? &shipped.pixels : &standing_in.pixels);
            EXPECT_EQ(pixels_apart(page.pixels, s.shipped_face ? shipped.pixels : standing_in.pixels), 0u)
                << "\"Ok\" not in " << (s.shipped_face ? "FreeSansBold" : "its stand-in") << page.problem;
            const std::string log = run_log();
            for (const std::string& line : s.told)
                EXPECT_EQ(hx_testing::count_of(log, " " + line + "\n"), 1) << line << "\n" << log;
            EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: "), static_cast<int>(s.told.size())) << log;
            EXPECT_EQ(inode_of(bin) != file_before, s.remakes) << log;
        }

        // What a start without skin.bin makes of the same sources at the
        // same place.
        const std::string kept = read_or_empty(bin);
        ASSERT_NO_FATAL_FAILURE(start_with_a_clean_skin_file(program));
        const std::string clean = read_or_empty(bin);
        EXPECT_EQ(kept.size(), clean.size());
        EXPECT_TRUE(kept == clean) << "skin.bin unlike the one a start without it makes";
    }
}
