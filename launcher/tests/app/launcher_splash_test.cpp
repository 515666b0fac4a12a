// The splash window and its status box: what each row says at each status,
// the redraw rule, the attempt count, the window's place and the missing
// pictures.
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "host/shell.h"
#include "host/video.h"
#include "testing/memory_device.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using launcher_testing::INSTALL;

namespace
{
    // Sets the connection attempts the engine publishes.
    void publish_attempts(AUTOPATCH_SYSTEM* engine, uint8_t attempts)
    {
        AUTOPATCH_PROGRESS published = engine->get_progress();
        published.connect_attempts = attempts;
        engine->publish_for_tests(published);
    }

    struct ROW
    {
        int row;
        std::string text;
        bool value;  // right-aligned
        uint32_t colour;
        bool operator==(const ROW& other) const
        {
            return row == other.row && text == other.text && value == other.value && colour == other.colour;
        }
    };
    std::ostream& operator<<(std::ostream& out, const ROW& row)
    {
        return out << "{" << row.row << ", \"" << row.text << "\", " << (row.value ? "value" : "label") << ", "
                   << std::hex << row.colour << std::dec << "}";
    }

    std::vector<ROW> drawn;
    std::vector<int16_t> value_ends;
    void record(int row, const char* text, int16_t x, COLOUR colour)
    {
        const bool value = x != LAUNCHER::BOX_LEFT;
        drawn.push_back({row, text, value, colour.argb});
        if (value)
            value_ends.push_back(static_cast<int16_t>(
                x + FONT_MANAGER::get_instance()->get_string_width(0, 10, 10, text, static_cast<int32_t>(strlen(text)),
                                                                   0)));
    }

    // Records the box's texts while on.
    struct RECORDER : LAUNCHER_SEAMS
    {
        void status_text(int row, const char* text, int16_t x, COLOUR colour) override
        {
            if (on)
                record(row, text, x, colour);
        }
        bool on = false;
    };

    constexpr uint32_t BLACK = 0xFF000000, GREEN = 0xFF00C800;

    // The rows the box shows, written out from its rules.
    std::vector<ROW> expected_rows(int status, bool installed, bool to_install)
    {
        std::vector<ROW> rows{{0, "Installed add-on versions:", false, BLACK}};
        int n = 3;
        if (!installed)
            rows.push_back({1, "None installed", true, BLACK});
        else
        {
            rows.push_back({1, "Application", false, BLACK});
            rows.push_back({1, "12", true, BLACK});
            rows.push_back({2, "Tarn Skin", false, BLACK});
            rows.push_back({2, "Not installed", true, BLACK});
            n = 4;
        }
        rows.push_back({n, "Connect attempt 1 of 10...", false, BLACK});
        if (status > 1)
            rows.push_back({n, "Success", true, GREEN});
        if (status > 2)
        {
            rows.push_back({n + 1, "Sent validation request...", false, BLACK});
            rows.push_back({n + 1, "Success", true, GREEN});
            rows.push_back({n + 2, "Receiving validation response...", false, BLACK});
        }
        if (status > 3)
        {
            rows.push_back({n + 2, "Success", true, GREEN});
            rows.push_back({n + 4, "Add ons to be installed:", false, BLACK});
            int end = n + 6;
            if (!to_install)
                rows.push_back({n + 5, "None required", true, BLACK});
            else
            {
                rows.push_back({n + 5, "Application", false, BLACK});
                rows.push_back({n + 5, "13", true, BLACK});
                rows.push_back({n + 6, "Match 3D", false, BLACK});
                rows.push_back({n + 6, "2", true, BLACK});
                rows.push_back({n + 7, "Board", false, BLACK});
                rows.push_back({n + 7, "5", true, BLACK});
                end = n + 8;
            }
            rows.push_back({end + 1, "Starting download...", false, BLACK});
        }
        return rows;
    }

    ADD_ON* make_add_on(ADD_ON::ADD_ON_TYPE type, const char* title, uint16_t version)
    {
        ADD_ON* add_on = new ADD_ON();
        add_on->type = type;
        add_on->set_title(title);
        add_on->set_path(title);
        add_on->version = version;
        return add_on;
    }

    // A launcher showing its splash window, its worker held at the start
    // gate (no tick runs), the box's texts recorded.
    struct SPLASH
    {
        explicit SPLASH(const std::string& name) : install(name)
        {
            launcher = new LAUNCHER(false, false);
            launcher->display_splash_screen();
            recorder.on = true;
            // The box is drawn with the staged font when the skin is not
            // copied: slot 0 as the skin's font would fill it.
            DISK_MANAGER fonts;
            fonts.goto_path(FOLDER_APPLICATION_DATA);
            FONT_MANAGER::get_instance()->free_font(0);
            std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/fonts", install.data + "/fonts");
            fonts.move_down("fonts", 0, 0);
            FONT_MANAGER::get_instance()->load_font("FreeSans.otf", 0, &fonts);
        }
        ~SPLASH()
        {
            recorder.on = false;
            // The add-ons manager deletes the records on its lists.
            delete launcher;
        }
        void fill(bool installed, bool to_install)
        {
            ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
            if (installed)
            {
                manager->installed_add_ons.add(make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "Quendale", 12));
                ADD_ON* skin = make_add_on(ADD_ON::ADD_ON_TYPE_SKIN, "Tarn Skin", 0);
                ADD_ON* child = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Hidden child", 3);
                child->set_parent(skin);
                manager->installed_add_ons.add(skin);
            }
            if (to_install)
            {
                // The required list as a validation answer leaves it: top-level
                // records, a composite's components as its children.
                ADD_ON* application = make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "Quendale", 13);
                ADD_ON* match = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Match 3D", 2);
                ADD_ON* board = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Board", 5);
                board->set_parent(match);
                MUTEX_GUARD available(manager->available_lock);
                for (ADD_ON* add_on : {application, match})
                    manager->available_add_ons.add(add_on);
            }
        }
        IMAGE* buffer() { return WM_WINDOW_MANAGER::get_instance()->get_back_buffer(4); }

        INSTALL install;
        RECORDER recorder;
        LAUNCHER* launcher = nullptr;
    };

    void save_png(IMAGE& image, const std::string& name)
    {
        // Pictures for a person to look at, when asked for.
        const char* review = std::getenv("WM_PICTURE_DIR");
        if (!review)
            return;
        const std::string folder = review;
        std::filesystem::create_directories(folder);
        MEMORY_DEVICE file;
        if (image.save_png(&file))
            hx_testing::write_file(folder + "/" + name, file.bytes);
    }

    TEST(LauncherSplash, StatusBoxRowsForEveryStatusAndList)
    {
        for (int installed = 0; installed < 2; ++installed)
            for (int to_install = 0; to_install < 2; ++to_install)
            {
                SPLASH splash("box_" + std::to_string(installed) + std::to_string(to_install));
                splash.fill(installed, to_install);
                for (int status = 1; status <= 6; ++status)
                {
                    drawn.clear();
                    value_ends.clear();
                    splash.launcher->set_patch_status(status);
                    splash.launcher->draw_splash_screen_status_box();
                    EXPECT_EQ(drawn, expected_rows(status, installed, to_install))
                        << "status " << status << " installed " << installed << " to install " << to_install;
                    for (int16_t end : value_ends)
                        EXPECT_EQ(end, LAUNCHER::VALUE_END);
                    if (status == 6 || status == 1)
                        save_png(*splash.buffer(), "splash_status" + std::to_string(status) + "_" +
                                                       std::to_string(installed) + std::to_string(to_install) +
                                                       ".png");
                }
            }
    }

    // An add-on's title runs up to 63 characters; the box is 195 pixels
    // wide. A label too long for the room before its version is cut and
    // ends in "...", a space's width before the version, which stays as
    // it stands beside a short title: in the regular font and the bold
    // one alike.
    TEST(LauncherSplash, ALongTitleIsCutBeforeItsVersion)
    {
        const struct
        {
            const char* why;
            const char* title;
            bool whole[2];  // shown whole in FreeSans, in FreeSansBold
        } cases[] = {
            {"a short title", "Match 3D", {true, true}},
            {"37 characters, which bold runs up to the version", "Quendale Mammoth Warriors With Wombat",
             {true, false}},
            {"63 characters, the last word beside the version",
             "Quendale Tournament Boards, Pieces and Tables for Players: With", {false, false}},
            {"63 characters without a blank", "QuendaleTournamentBoardsPiecesTablesAndDiceForPlayersWithFriend",
             {false, false}},
        };
        for (const bool bold : {false, true})
        {
            const char* font = bold ? "FreeSansBold.otf" : "FreeSans.otf";
            SCOPED_TRACE(font);
            SPLASH splash(std::string("long_title_") + font);
            FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
            fonts->free_font(0);
            DISK_MANAGER folder;
            folder.goto_path(FOLDER_APPLICATION_DATA);
            ASSERT_TRUE(folder.move_down("fonts", 0, 0));
            ASSERT_EQ(fonts->load_font(font, 0, &folder), 0);
            const int16_t version_x =
                static_cast<int16_t>(LAUNCHER::VALUE_END - fonts->get_string_width(0, 10, 10, "2", 1, 0));
            ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
            AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
            // The columns from two before the version to the box's right
            // edge, top to bottom: the version alone, as beside "X".
            auto columns_by_the_version = [&](uint8_t attempts, const char* title) {
                manager->clear_installed();
                std::unique_ptr<ADD_ON> record(make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, title, 2));
                manager->set_add_on(record.get(), 1);
                drawn.clear();
                // A new attempt count redraws the box, as the worker's does.
                publish_attempts(engine, attempts);
                splash.launcher->draw_splash_screen_status_box();
                std::vector<uint32_t> pixels;
                IMAGE& buffer = *splash.buffer();
                for (int y = LAUNCHER::BOX_TOP; y <= LAUNCHER::BOX_BOTTOM; ++y)
                    for (int x = version_x - 2; x <= LAUNCHER::BOX_RIGHT; ++x)
                        pixels.push_back(buffer.row(y)[x].argb);
                return pixels;
            };
            const std::vector<uint32_t> beside_x = columns_by_the_version(1, "X");
            uint8_t attempts = 2;
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.why);
                const std::vector<uint32_t> pixels = columns_by_the_version(attempts++, c.title);
                save_png(*splash.buffer(), std::string("splash_long_title_") + (bold ? "bold_" : "") +
                                               std::to_string(attempts - 2) + ".png");
                EXPECT_TRUE(pixels == beside_x) << "the label runs into the version's columns";
                const auto label =
                    std::find_if(drawn.begin(), drawn.end(), [](const ROW& r) { return r.row == 1 && !r.value; });
                ASSERT_NE(label, drawn.end());
                if (c.whole[bold])
                {
                    EXPECT_EQ(label->text, c.title);
                    continue;
                }
                ASSERT_GT(label->text.size(), 3u);
                const std::string kept = label->text.substr(0, label->text.size() - 3);
                EXPECT_EQ(label->text.substr(kept.size()), "...");
                EXPECT_EQ(std::string(c.title).rfind(kept, 0), 0u) << label->text << ": the title's start";
                EXPECT_GT(kept.size(), 20u) << "the room before the version, used";
                EXPECT_NE(kept.back(), ' ');
            }
            publish_attempts(engine, 0);
        }
    }

    TEST(LauncherSplash, RedrawsOnlyOnAChangeAndNeverOutsideTheBox)
    {
        SPLASH splash("redraw");
        IMAGE* buffer = splash.buffer();
        ASSERT_NE(buffer, nullptr);
        // Marks outside the box stay where they are.
        buffer->fill_rect(0, 0, 229, 207, COLOUR(0xFF123456), 0);
        buffer->fill_rect(425, 0, 445, 207, COLOUR(0xFF123456), 0);
        buffer->fill_rect(230, 183, 424, 207, COLOUR(0xFF123456), 0);
        buffer->fill_rect(230, 0, 424, 24, COLOUR(0xFF123456), 0);
        drawn.clear();
        splash.launcher->draw_splash_screen_status_box();
        EXPECT_FALSE(drawn.empty());
        drawn.clear();
        splash.launcher->draw_splash_screen_status_box();
        EXPECT_TRUE(drawn.empty());
        splash.launcher->set_patch_status(2);
        splash.launcher->draw_splash_screen_status_box();
        EXPECT_FALSE(drawn.empty());
        for (int16_t y : {0, 24, 183, 207})
            for (int16_t x : {0, 229, 425, 445})
                EXPECT_EQ(buffer->row(y)[x].argb, 0xFF123456u) << x << "," << y;
        EXPECT_EQ(buffer->row(183)[300].argb, 0xFF123456u);
        EXPECT_EQ(buffer->row(24)[300].argb, 0xFF123456u);
    }

    TEST(LauncherSplash, AttemptsAreCappedAtTenAndKeptWhileTheWorkerHoldsTheLock)
    {
        SPLASH splash("attempts");
        AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
        publish_attempts(engine, 4);
        drawn.clear();
        splash.launcher->draw_splash_screen_status_box();
        EXPECT_EQ(splash.launcher->drawn_connect_attempts, 5);
        ASSERT_GE(drawn.size(), 3u);
        EXPECT_EQ(drawn[2].text, "Connect attempt 5 of 10...");

        publish_attempts(engine, 14);
        drawn.clear();
        splash.launcher->draw_splash_screen_status_box();
        ASSERT_GE(drawn.size(), 3u);
        EXPECT_EQ(drawn[2].text, "Connect attempt 10 of 10...");

        // Held elsewhere: the count drawn last stands and nothing redraws.
        publish_attempts(engine, 2);
        std::atomic<bool> held{false}, release{false};
        std::thread holder([&] {
            MUTEX_GUARD hold(splash.launcher->autopatch_lock);
            held = true;
            while (!release)
                usleep(1000);
        });
        while (!held)
            usleep(1000);
        drawn.clear();
        splash.launcher->draw_splash_screen_status_box();
        EXPECT_TRUE(drawn.empty());
        EXPECT_EQ(splash.launcher->drawn_connect_attempts, 15);
        release = true;
        holder.join();
        publish_attempts(engine, 0);
    }

    TEST(LauncherSplash, WindowPassesKeepTheBoxOverTheSplashPicture)
    {
        SPLASH splash("passes");
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        splash.launcher->graphics_initialised = 1;
        for (int status = 1; status <= 4; ++status)
        {
            manager->monitor(1);
            splash.launcher->set_patch_status(status);
            splash.launcher->draw_splash_screen_status_box();
            manager->monitor(1);
            manager->monitor(1);
            save_png(*splash.buffer(), "splash_pass_status" + std::to_string(status) + ".png");
        }
        IMAGE* buffer = splash.buffer();
        IMAGE picture;
        DISK_MANAGER data;
        data.goto_path(FOLDER_APPLICATION_DATA);
        ASSERT_TRUE(picture.load(data, "splash_screen.jpg", -1, -1));
        // Outside the box: the picture; inside: black text pixels among the
        // box's own background.
        EXPECT_EQ(buffer->row(5)[5].argb, picture.row(5)[5].argb);
        int dark = 0;
        for (int y = LAUNCHER::BOX_TOP; y < LAUNCHER::BOX_TOP + 10; ++y)
            for (int x = LAUNCHER::BOX_LEFT; x < LAUNCHER::BOX_LEFT + 100; ++x)
                if ((buffer->row(y)[x].argb & 0xFFFFFF) < 0x404040)
                    ++dark;
        EXPECT_GT(dark, 20);
    }

    TEST(LauncherSplash, SplashWindowIsCentredAndTheAnimationPlacedOnItsStrip)
    {
        struct CASE
        {
            int16_t dw, dh, x, y;
        };
        for (const CASE& c : {CASE{1920, 1080, 737, 436}, CASE{1025, 769, 289, 280}, CASE{447, 209, 0, 0},
                              CASE{445, 207, 0, 0}})
        {
            int16_t x = -9, y = -9;
            LAUNCHER::centre_on(c.dw, c.dh, 446, 208, x, y);
            EXPECT_EQ(x, c.x) << c.dw;
            EXPECT_EQ(y, c.y) << c.dh;
        }
        EXPECT_EQ(LAUNCHER::animation_x(288), 99);
        EXPECT_EQ(LAUNCHER::animation_x(300), 99);
        EXPECT_EQ(LAUNCHER::animation_x(312), 98);
        EXPECT_EQ(LAUNCHER::animation_x(0), 111);
    }

    TEST(LauncherSplash, TheBoxBackgroundIsTheSplashPicturesOwnRectangle)
    {
        SPLASH splash("background");
        IMAGE picture;
        DISK_MANAGER data;
        data.goto_path(FOLDER_APPLICATION_DATA);
        ASSERT_TRUE(picture.load(data, "splash_screen.jpg", -1, -1));
        for (int16_t y : {0, 80, 157})
            for (int16_t x : {0, 100, 194})
                EXPECT_EQ(splash.launcher->status_image->row(y)[x].argb,
                          picture.row(LAUNCHER::BOX_TOP + y)[LAUNCHER::BOX_LEFT + x].argb);
        EXPECT_NE(splash.launcher->please_wait_animation, nullptr);
    }

    TEST(LauncherSplash, AMissingPictureEndsWithStatusOneTheBoxAndTheReasonOnStderr)
    {
        for (const char* missing : {"splash_screen.jpg", "please_wait_animation.png"})
        {
            hx_testing::CHILD_RESULT result = hx_testing::run_in_child([missing] {
                dup2(1, 2);
                INSTALL install(std::string("missing_") + missing);
                std::filesystem::remove(install.data + "/" + missing);
                LAUNCHER launcher(false, false);
                launcher.display_splash_screen();
                std::_Exit(0);
            });
            EXPECT_EQ(result.status, 1) << missing;
            const char* reason = std::string(missing) == "splash_screen.jpg" ? "Couldn't load splash screen image from"
                                                                              : "Couldn't load animation image from";
            EXPECT_NE(result.output.find(reason), std::string::npos) << result.output;
            EXPECT_NE(result.output.find(std::string(LAUNCHER::INSTANCE_TITLE) + ": " + LAUNCHER::CORRUPT_INSTALL_TEXT),
                      std::string::npos)
                << "the player's box: " << result.output;
        }
    }

    // While the skin loads, its progress hook keeps the splash alive: a
    // status published meanwhile is drawn before the load returns. A skin
    // that cannot be loaded ends the process with the reason on stderr.
    TEST(LauncherSplash, SkinLoadingRedrawsTheBoxAndAMissingSkinEndsWithStatusOne)
    {
        {
            INSTALL install("skin_progress", true);
            RECORDER recorder;
            LAUNCHER launcher(false, false);
            launcher.display_splash_screen();
            launcher.draw_splash_screen_status_box();
            launcher.set_patch_status(AUTOPATCH_STATUS_VALIDATION_SENT);
            recorder.on = true;
            drawn.clear();
            launcher.load_skin();
            recorder.on = false;
            EXPECT_EQ(launcher.skin_loaded, 1);
            EXPECT_EQ(launcher.drawn_patch_status, AUTOPATCH_STATUS_VALIDATION_SENT);
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), ROW{0, "Installed add-on versions:", false, BLACK}),
                      drawn.end());
            // Loaded once: a second call draws and loads nothing.
            launcher.set_patch_status(AUTOPATCH_STATUS_VALIDATED);
            recorder.on = true;
            drawn.clear();
            launcher.load_skin();
            recorder.on = false;
            EXPECT_TRUE(drawn.empty());
        }
        hx_testing::CHILD_RESULT result = hx_testing::run_in_child([] {
            dup2(1, 2);
            INSTALL install("skin_missing");
            LAUNCHER launcher(false, false);
            launcher.load_skin();
            std::_Exit(0);
        });
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find(LAUNCHER::CORRUPT_INSTALL_TEXT), std::string::npos) << result.output;
    }

    // What the face of a font slot is, as its own tables say.
    std::string face_of(int8_t slot)
    {
        FONT_STYLE style;
        if (!FONT_MANAGER::get_instance()->get_font_style(slot, style))
            return "no font";
        return style.family + (style.bold ? " bold" : "") + (style.slanted ? " slanted" : "");
    }

    // The splash takes the skin's font before the skin loads, as the skin
    // finds it (its own "fonts" folder, or the shared one where it has
    // none; a linked folder is not read) and stands in for it (an upright
    // face of its family first): the box draws in the face the pages'
    // default font then has. Each font that cannot be used is one line of
    // the log, told by the splash and not again by the skin's load.
    TEST(LauncherSplash, TheSplashDrawsInTheFaceTheSkinsDefaultFontHas)
    {
        struct CASE
        {
            const char* name;
            void (*plant)(const INSTALL& install);
            const char* face;      // slot 0's after the splash, and the skin's default font's
            bool skin_loads;       // with a font to draw: loaded here, in process
            int lines;             // "cannot be used" lines of the whole run
            const char* logged;    // in the run's log, or null
        };
        static const auto damage = [](const INSTALL& install, const char* font) {
            hx_testing::write_file(install.data + "/skins/viredudi/fonts/" + font + ".otf", std::string(50000, 'x'));
        };
        static const auto share_fonts = [](const INSTALL& install) {
            std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/fonts", install.data + "/fonts");
        };
        // The skin's fonts moved beside the installation and linked back.
        static const auto link_font_folder = [](const INSTALL& install) {
            const std::string fonts = install.data + "/skins/viredudi/fonts";
            const std::string elsewhere = install.base + "/../planted_fonts";
            std::filesystem::rename(fonts, elsewhere);
            std::filesystem::create_directory_symlink(elsewhere, fonts);
        };
        const CASE cases[] = {
            {"font_present", [](const INSTALL&) {}, "FreeSans", true, 0, nullptr},
            {"font_missing",
             [](const INSTALL& install) {
                 hx_testing::write_file(install.data + "/skins/viredudi/skin.cfg", "font_name\n\tNoSuchFont\n");
             },
             "FreeSans", true, 1,
             "/skins/viredudi/fonts/NoSuchFont.otf cannot be used: it is missing; its texts are drawn with FreeSans "
             "instead\n"},
            {"default_damaged", [](const INSTALL& install) { damage(install, "FreeSans"); }, "FreeSans bold", true, 1,
             "/skins/viredudi/fonts/FreeSans.otf cannot be used: it is damaged or no font; its texts are drawn with "
             "FreeSansBold instead\n"},
            {"regular_and_bold_damaged",
             [](const INSTALL& install) {
                 damage(install, "FreeSans");
                 damage(install, "FreeSansBold");
             },
             "FreeSans slanted", true, 2,
             "/skins/viredudi/fonts/FreeSans.otf cannot be used: it is damaged or no font; its texts are drawn with "
             "FreeSansOblique instead\n"},
            // No fonts of its own and no skin.bin: made again with the
            // shared fonts.
            {"no_fonts_of_its_own",
             [](const INSTALL& install) {
                 std::filesystem::remove_all(install.data + "/skins/viredudi/fonts");
                 std::filesystem::remove(install.data + "/skins/viredudi/skin.bin");
                 share_fonts(install);
             },
             "FreeSans", true, 0, nullptr},
            // The same fonts, moved beside the installation and linked,
            // and none shared: nothing to draw with.
            {"font_folder_linked",
             [](const INSTALL& install) { link_font_folder(install); },
             "no font", false, 0, "/skins/viredudi/fonts is a link and is not read"},
            {"font_folder_linked_shared_fonts",
             [](const INSTALL& install) {
                 link_font_folder(install);
                 share_fonts(install);
             },
             "FreeSans", false, 0,
             "/skins/viredudi/fonts is a link, which is not read; the shared fonts in "},
            // A folder of its own that holds no font is taken as none.
            {"font_folder_empty_shared_fonts",
             [](const INSTALL& install) {
                 std::filesystem::remove_all(install.data + "/skins/viredudi/fonts");
                 std::filesystem::create_directory(install.data + "/skins/viredudi/fonts");
                 share_fonts(install);
             },
             "FreeSans", true, 0, "/skins/viredudi/fonts holds no font (.otf file); the shared fonts in "},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            INSTALL install(c.name, true);
            c.plant(install);
            LAUNCHER launcher(false, false);
            // The log file is the user's, kept from case to case: this
            // case's lines are those after its start.
            const std::string earlier = hx_testing::path_exists(launcher.get_log_file_path())
                                            ? hx_testing::read_file(launcher.get_log_file_path())
                                            : std::string();
            FONT_MANAGER::get_instance()->free_font(0);
            launcher.display_splash_screen();
            EXPECT_EQ(face_of(0), c.face);
            EXPECT_NE(launcher.please_wait_animation, nullptr);
            if (c.skin_loads)
            {
                launcher.load_skin();
                EXPECT_EQ(face_of(FONT_MANAGER::get_instance()->default_font), c.face);
            }
            const std::string log = hx_testing::read_file(launcher.get_log_file_path()).substr(earlier.size());
            if (c.logged)
            {
                EXPECT_EQ(hx_testing::count_of(log, c.logged), 1) << log;
            }
            if (c.skin_loads)
            {
                EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), c.lines) << log;
                EXPECT_EQ(hx_testing::count_of(log, "cannot draw any text"), 0) << log;
            }
        }
    }

    TEST(LauncherSplash, NoBackBufferOnceTheSplashWindowIsClosed)
    {
        SPLASH splash("closed");
        WM_WINDOW_MANAGER::get_instance()->close_window(4);
        splash.launcher->set_patch_status(3);
        drawn.clear();
        splash.launcher->draw_splash_screen_status_box();
        EXPECT_TRUE(drawn.empty());
    }

    // What the player sees after the tick that built the splash, read back
    // from the off-screen driver's window: the picture and the status box
    // over it, without waiting for another tick; and the drawn status has
    // opened the worker's start gate.
    TEST(LauncherSplash, TheTickThatBuildsTheSplashPresentsItWithItsStatusBox)
    {
        INSTALL install("first_tick", true);
        LAUNCHER launcher(false, false);
        ASSERT_TRUE(launcher.monitor());
        void* window = WM_WINDOW_MANAGER::get_instance()->get_window_handle(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
        ASSERT_NE(window, nullptr);
        IMAGE shown(LAUNCHER::SPLASH_WIDTH, LAUNCHER::SPLASH_HEIGHT);
        for (int16_t y = 0; y < LAUNCHER::SPLASH_HEIGHT; ++y)
            for (int16_t x = 0; x < LAUNCHER::SPLASH_WIDTH; ++x)
            {
                uint32_t rgb = 0;
                ASSERT_TRUE(host::read_window_pixel(window, x, y, rgb));
                shown.row(y)[x].argb = 0xFF000000u | rgb;
            }
        save_png(shown, "splash_first_tick.png");

        IMAGE picture;
        DISK_MANAGER data;
        data.goto_path(FOLDER_APPLICATION_DATA);
        ASSERT_TRUE(picture.load(data, "splash_screen.jpg", -1, -1));
        struct PROBE
        {
            int16_t x, y;
        };
        // Outside the box and the animation's strip: the picture itself.
        for (const PROBE& p : {PROBE{5, 5}, PROBE{60, 100}, PROBE{200, 20}, PROBE{440, 200}, PROBE{229, 120}})
        {
            const uint32_t expected = picture.row(p.y)[p.x].argb & 0xFFFFFFu;
            ASSERT_NE(expected, 0u) << p.x << "," << p.y;
            EXPECT_EQ(shown.row(p.y)[p.x].argb & 0xFFFFFFu, expected) << p.x << "," << p.y;
        }
        // Row 0's label in black inside the box.
        int dark = 0;
        for (int y = LAUNCHER::BOX_TOP; y < LAUNCHER::BOX_TOP + LAUNCHER::ROW_HEIGHT; ++y)
            for (int x = LAUNCHER::BOX_LEFT; x < LAUNCHER::BOX_LEFT + 100; ++x)
                if ((shown.row(y)[x].argb & 0xFFFFFFu) < 0x404040u)
                    ++dark;
        EXPECT_GT(dark, 20);
        EXPECT_EQ(launcher.drawn_patch_status, AUTOPATCH_STATUS_CONNECTING);
        EXPECT_TRUE(launcher.get_may_connect());
    }

    // The window as the player sees it, read back from the off-screen driver.
    void read_window(void* window, IMAGE& shown)
    {
        shown.reset(LAUNCHER::SPLASH_WIDTH, LAUNCHER::SPLASH_HEIGHT);
        for (int16_t y = 0; y < LAUNCHER::SPLASH_HEIGHT; ++y)
            for (int16_t x = 0; x < LAUNCHER::SPLASH_WIDTH; ++x)
            {
                uint32_t rgb = 0;
                EXPECT_TRUE(host::read_window_pixel(window, x, y, rgb));
                shown.row(y)[x].argb = 0xFF000000u | rgb;
            }
    }

    // While the splash waits, each step of its animation draws and presents
    // the animation's own rectangle and nothing else, and the window then
    // shows exactly the splash picture with that frame of the strip over
    // it: frame after frame, across the strip's wrap from 12 to 1.
    TEST(LauncherSplash, EachAnimationStepDrawsAndPresentsOnlyItsFrameOverThePicture)
    {
        INSTALL install("spinner_steps", true);
        host::set_test_clock(1000);
        // The engine's passes do nothing: without a server named, a real
        // pass would end the splash with the connection error page.
        struct IDLE_PASSES : LAUNCHER_SEAMS
        {
            void run_pass(AUTOPATCH_SYSTEM&) override {}
        } idle_passes;
        {
            LAUNCHER launcher(false, false);
            ASSERT_TRUE(launcher.monitor());
            WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
            void* window = manager->get_window_handle(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
            IMAGE* back = manager->get_back_buffer(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
            WM_ANIMATION* spinner = launcher.please_wait_animation;
            ASSERT_NE(window, nullptr);
            ASSERT_NE(spinner, nullptr);
            // A tick that presents makes the next one come at once: the
            // picture and the box are shown before the first step.
            ASSERT_TRUE(launcher.monitor());
            IMAGE first, shown;
            read_window(window, first);

            IMAGE picture, strip;
            DISK_MANAGER data;
            data.goto_path(FOLDER_APPLICATION_DATA);
            ASSERT_TRUE(picture.load(data, "splash_screen.jpg", -1, -1));
            ASSERT_TRUE(strip.load(data, "please_wait_animation.png", -1, -1));
            const int16_t frame_w = static_cast<int16_t>(strip.width / 12), frame_h = strip.height;
            const int16_t left = spinner->x, top = spinner->y;
            ASSERT_EQ(left, LAUNCHER::animation_x(strip.width));
            ASSERT_EQ(spinner->width, frame_w);

            int wrapped = 0;
            for (int step = 1; step <= 13; ++step)
            {
                const int16_t before = spinner->sprite.frame;
                host::advance_test_clock(101);
                ASSERT_TRUE(launcher.monitor());
                const int16_t frame = spinner->sprite.frame;
                ASSERT_EQ(frame, before % 12 + 1) << "step " << step;
                wrapped += frame == 1;
                // Drawn on this tick, presented by the next one's pass.
                EXPECT_EQ(back->dirty_x1, left) << "step " << step;
                EXPECT_EQ(back->dirty_y1, top) << "step " << step;
                EXPECT_EQ(back->dirty_x2, left + frame_w - 1) << "step " << step;
                EXPECT_EQ(back->dirty_y2, top + frame_h - 1) << "step " << step;
                ASSERT_TRUE(launcher.monitor());
                EXPECT_EQ(back->dirty_x1, -1) << "presented, step " << step;

                // What the frame over the picture looks like, drawn here
                // from the two files.
                IMAGE expected(frame_w, frame_h);
                expected.copy(&picture, left, top, 0, 0, frame_w, frame_h, IMAGE_COPY_TYPE_OVERWRITE, 255);
                expected.copy(&strip, static_cast<int16_t>((frame - 1) * frame_w), 0, 0, 0, frame_w, frame_h,
                              IMAGE_COPY_TYPE_BLEND, 255);
                read_window(window, shown);
                if (step == 1 || step == 12)
                    save_png(shown, "splash_step" + std::to_string(step) + ".png");
                int off = 0, outside_changed = 0;
                for (int16_t y = 0; y < LAUNCHER::SPLASH_HEIGHT; ++y)
                    for (int16_t x = 0; x < LAUNCHER::SPLASH_WIDTH; ++x)
                    {
                        const uint32_t got = shown.row(y)[x].argb & 0xFFFFFFu;
                        const bool inside = x >= left && x < left + frame_w && y >= top && y < top + frame_h;
                        if (inside)
                            off += got != (expected.row(static_cast<int16_t>(y - top))[x - left].argb & 0xFFFFFFu);
                        else
                            outside_changed += got != (first.row(y)[x].argb & 0xFFFFFFu);
                    }
                EXPECT_EQ(off, 0) << "frame " << frame;
                EXPECT_EQ(outside_changed, 0) << "frame " << frame;
            }
            EXPECT_EQ(wrapped, 1);
        }
        host::clear_test_clock();
    }

    // A value's advance ends flush at the box's right edge (x 424). In the
    // slanted face that stands in when FreeSans and FreeSansBold cannot be
    // used, the top right of its last letter lies past that edge and is
    // drawn whole: "None installed", the installed version "7" and "Not
    // installed", not "None installeo". In the upright face those draw
    // nothing right of the box, and nothing is moved: past the box there
    // is at most the one faint column an upright glyph's edge reaches past
    // its advance ("Success"). A redraw leaves none of the ink the row's
    // earlier value put there.
    TEST(LauncherSplash, AValuesSlantedLastLetterIsDrawnPastTheBoxsEdge)
    {
        const struct
        {
            const char* name;
            bool slanted;
        } cases[] = {{"upright", false}, {"slanted", true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            INSTALL install(std::string("value_ink_") + c.name, true);
            if (c.slanted)
                for (const char* font : {"FreeSans", "FreeSansBold"})
                    hx_testing::write_file(install.data + "/skins/viredudi/fonts/" + font + ".otf",
                                           std::string(50000, 'x'));
            LAUNCHER launcher(false, false);
            FONT_MANAGER::get_instance()->free_font(0);
            launcher.display_splash_screen();
            ASSERT_EQ(face_of(0), c.slanted ? "FreeSans slanted" : "FreeSans");
            IMAGE picture;
            DISK_MANAGER data;
            data.goto_path(FOLDER_APPLICATION_DATA);
            ASSERT_TRUE(picture.load(data, "splash_screen.jpg", -1, -1));
            WM_WINDOW_MANAGER* windows = WM_WINDOW_MANAGER::get_instance();
            void* window = windows->get_window_handle(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
            ASSERT_NE(window, nullptr);
            windows->monitor(1);
            // The box drawn, the window manager's pass presents it with the
            // picture around it: the window as the player sees it.
            IMAGE shown;
            auto draw_and_look = [&](const std::string& picture_name) {
                launcher.draw_splash_screen_status_box();
                windows->monitor(1);
                read_window(window, shown);
                save_png(shown, picture_name + "_" + c.name + ".png");
            };
            // The pixels from column first_x to the window's edge, over the
            // box's rows first to last, that are not the splash picture's.
            constexpr int PAST = LAUNCHER::BOX_RIGHT + 1, ALL_ROWS = LAUNCHER::BOX_HEIGHT / LAUNCHER::ROW_HEIGHT;
            auto ink_past = [&](int first_x, int first, int last) {
                int ink = 0;
                for (int y = LAUNCHER::BOX_TOP + LAUNCHER::ROW_HEIGHT * first;
                     y < LAUNCHER::BOX_TOP + LAUNCHER::ROW_HEIGHT * (last + 1) && y <= LAUNCHER::BOX_BOTTOM; ++y)
                    for (int x = first_x; x < LAUNCHER::SPLASH_WIDTH; ++x)
                        ink += (shown.row(static_cast<int16_t>(y))[x].argb & 0xFFFFFFu) !=
                               (picture.row(static_cast<int16_t>(y))[x].argb & 0xFFFFFFu);
                return ink;
            };
            // What a row's value draws past the box: its last letter's top
            // right when slanted, nothing when upright.
            auto expect_past_the_box = [&](int row, const char* value) {
                if (c.slanted)
                {
                    EXPECT_GT(ink_past(PAST, row, row), 0) << "\"" << value << "\" is cut at the box's edge";
                }
                else
                {
                    EXPECT_EQ(ink_past(PAST, row, row), 0) << value;
                }
            };
            // Rows that hold no value: nothing of any past the box; and no
            // upright text reaches more than one column past it.
            auto expect_nothing_else = [&](std::initializer_list<int> empty_rows) {
                for (int row : empty_rows)
                    EXPECT_EQ(ink_past(PAST, row, row), 0) << "row " << row;
                if (!c.slanted)
                {
                    EXPECT_EQ(ink_past(PAST + 1, 0, ALL_ROWS), 0);
                }
            };

            draw_and_look("splash_value_ink_none");
            expect_past_the_box(1, "None installed");
            expect_nothing_else({0, 2, 3});

            // An installed application of version 7, and an add-on of
            // version 0 on row 2.
            ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
            const std::unique_ptr<ADD_ON> application(make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "Quendale", 7));
            const std::unique_ptr<ADD_ON> skin(make_add_on(ADD_ON::ADD_ON_TYPE_SKIN, "Tarn Skin", 0));
            ASSERT_TRUE(manager->set_add_on(application.get(), 1));
            ASSERT_TRUE(manager->set_add_on(skin.get(), 1));
            launcher.set_patch_status(AUTOPATCH_STATUS_CONNECTED);
            draw_and_look("splash_value_ink_seven");
            expect_past_the_box(1, "7");
            expect_past_the_box(2, "Not installed");
            expect_nothing_else({0, 3});

            // None installed again: row 2 holds no value now, and nothing of
            // the one it held.
            manager->clear_installed();
            launcher.set_patch_status(AUTOPATCH_STATUS_VALIDATION_SENT);
            draw_and_look("splash_value_ink_none_again");
            expect_past_the_box(1, "None installed");
            expect_nothing_else({0, 2});
        }
    }
}
