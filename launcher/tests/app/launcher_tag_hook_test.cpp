// The launcher's tag hook in the rich text box: link words become buttons
// in the skin's text-box button looks, coloured by the tag colour,
// disabled with the box, and a click on a "url" word opens its value in
// the browser (captured at the spawner seam) when the value is safe.
#include "launcher/code/launcher.h"
#include "launcher/tests/app/launcher_fixture.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_on_panel.h"
#include "host/events.h"
#include "host/process.h"
#include "host/shell.h"
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/gui/profile_grid.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "testing/image_goldens.h"
#include "testing/skin_sources.h"
#include "testing/window_input.h"
#include "testing/winman_test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using launcher_testing::INSTALL;

namespace
{
    // Filled by record_spawn, a free function with no fixture to write to, so the list lives at
    // namespace scope and outlasts each test. Both SetUp methods clear it; without that, one
    // test's links would count in the next.
    std::vector<host::SPAWN_REQUEST> spawned;
    int record_spawn(const host::SPAWN_REQUEST& request)
    {
        spawned.push_back(request);
        // Nothing is started. The caller just gets a fixed number back, which no test here looks
        // at.
        return 4242;
    }

    // Alpha, red, green, blue from the top byte down. In decimal this is 4294901760, the number
    // written in the colour tags of the test texts, so the two must change together.
    constexpr uint32_t RED = 0xFFFF0000u;

    // The buttons the hook made, in reading order, runs of spaces left out.
    std::vector<WM_BUTTON*> word_buttons(const TEXT_BOX& box)
    {
        std::vector<WM_BUTTON*> found;
        for (WM_BUTTON* button : launcher_testing::text_box_buttons(box))
            if (std::string(button->text).find_first_not_of(' ') != std::string::npos)
                found.push_back(button);
        return found;
    }

    // Time passing and clicks on the main window of manager, which the
    // fixtures below set up each their own way.
    class MAIN_WINDOW_INPUT : public ::testing::Test, public WINDOW_INPUT
    {
    protected:
        // Input goes to window 0, so manager must be set by the derived SetUp before any key, move
        // or click is sent.
        void* input_window() override { return manager->get_window_handle(0); }
        void pass_after(uint32_t ms)
        {
            // The clock moves first so that the monitor pass already sees the new time. Under the
            // test clock, time advances in these tests only through this call.
            host::advance_test_clock(ms);
            manager->monitor(1);
        }
        // A click in the middle of object, with time for each step.
        void click(WM_SCREEN_OBJECT& object)
        {
            // The point is worked out once, before the first event, so move, press and release all
            // land on the same pixel even if a pass in between changes the layout. At x 40 and
            // width 101 it is 40 + 50 = 90.
            const int px = object.get_x() + object.width / 2, py = object.get_y() + object.height / 2;
            move_to(px, py);
            pass_after(20);
            press(px, py);
            // Press and release fall in separate monitor passes, so each is handled by itself. A
            // whole click takes 60 ms of test time.
            pass_after(20);
            release(px, py);
            pass_after(20);
        }
        WM_WINDOW_MANAGER* manager = nullptr;
    };

    // A launcher with its skin loaded and its main window drawn: what the
    // download and error pages stand on. Links go to the spawner seam.
    class LauncherTagHook : public MAIN_WINDOW_INPUT
    {
    protected:
        // The install is named after the running test. Asking for that name is valid here because
        // googletest builds the fixture while its test is already current.
        LauncherTagHook() : install(::testing::UnitTest::GetInstance()->current_test_info()->name(), true) {}
        void SetUp() override
        {
            spawned.clear();
            previous = host::set_spawner(record_spawn);
            // The clock is fixed before the launcher is built, so its start-up runs on test time
            // as well.
            host::set_test_clock(1000);
            launcher = new LAUNCHER(false, false);
            launcher->load_skin();
            launcher->initialise_graphics();
            manager = WM_WINDOW_MANAGER::get_instance();
            // A failed assertion here ends SetUp. Googletest then skips the test body but still
            // runs TearDown, so the launcher is deleted and the spawner put back.
            ASSERT_NE(manager, nullptr);
            uint8_t no_window = 0, changed = 0;
            manager->draw_window(0, 0, no_window, changed);
            ASSERT_EQ(no_window, 0);
            manager->set_window_as_focal_window(static_cast<char>(0));
            area = manager->get_page_manager(0)->get_area_object(0);
        }
        void TearDown() override
        {
            // The launcher goes first, so its destructor still runs with the recording spawner and
            // the test clock in place.
            delete launcher;
            host::set_spawner(previous);
            host::clear_test_clock();
        }
        // Puts a multi-line box at 40, 40 in the page's area and runs one pass, after which
        // word_buttons can find its buttons. A test that shows several boxes must remove each
        // before the next, as they all take the same place.
        TEXT_BOX* show_box(const char* text)
        {
            auto* box = new TEXT_BOX(40, 40, 600, 200, text, 0, nullptr, TEXT_BOX::FLAG_MULTI_LINE,
                                     "DIALOG_DESCRIPTION", nullptr, nullptr, nullptr, 0);
            area->add_object(box, 0);
            pass_after(20);
            return box;
        }
        // A member, so it is built before SetUp and destroyed after TearDown: the installed files
        // are there for as long as the launcher is.
        INSTALL install;
        host::SPAWNER previous = nullptr;
        LAUNCHER* launcher = nullptr;
        WM_SCREEN_OBJECT* area = nullptr;
    };

    TEST_F(LauncherTagHook, InitialiseInstallsTheHook)
    {
        // Nothing in the fixture sets this pointer by hand, so it can only match if the launcher's
        // own start-up steps in SetUp did it.
        EXPECT_EQ(TEXT_BOX::create_tag_object_callback, &LAUNCHER::create_text_box_tag_object_callback);
    }

    TEST_F(LauncherTagHook, LinkWordsAreRedButtonsThatOpenTheLink)
    {
        // Two links: one word inside a colour tag, then three words after colour#0 has ended it,
        // which makes the four buttons. The second type is written in capitals and must still
        // count as a link.
        TEXT_BOX* box = show_box("Visit <:colour#4294901760><www.quendale.com:url#www.quendale.com><:colour#0> or "
                                 "<the Quendale site:URL#www.quendale.com/news>.");
        std::vector<WM_BUTTON*> buttons = word_buttons(*box);
        ASSERT_EQ(buttons.size(), 4u) << "one button per word";
        const char* words[] = {"www.quendale.com", "the", "Quendale", "site"};
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            SCOPED_TRACE(words[i]);
            WM_BUTTON& button = *buttons[i];
            EXPECT_STREQ(button.text, words[i]);
            EXPECT_EQ(button.handle_callback, &LAUNCHER::handle_tag_callback);
            EXPECT_EQ(reinterpret_cast<intptr_t>(button.handle_data1), 1);
            EXPECT_EQ(button.event_mask, WM_BUTTON::EVENT_RELEASE) << "a click, not the press";
            EXPECT_EQ(button.enabled, 1);
        }
        EXPECT_EQ(buttons[0]->text_colour.argb, RED) << "the tag colour";
        // The top byte is masked off, so the hover and highlight colours may differ from the tag
        // colour in alpha but not in red, green or blue.
        EXPECT_EQ(buttons[0]->mouse_over_text_colour.argb & 0x00FFFFFFu, RED & 0x00FFFFFFu);
        EXPECT_EQ(buttons[0]->highlight_text_colour.argb & 0x00FFFFFFu, RED & 0x00FFFFFFu);
        EXPECT_NE(buttons[1]->text_colour.argb, RED) << "no colour tag in force: the skin's looks";
        // handle_data2 carries the tag itself, which is how a click on a single word knows the
        // address of the whole link.
        EXPECT_STREQ(static_cast<TEXT_BOX_TAG*>(buttons[1]->handle_data2)->value, "www.quendale.com/news");

        click(*buttons[0]);
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0].argv, (std::vector<std::string>{"xdg-open", "http://www.quendale.com"}));
        spawned.clear();
        click(*buttons[2]);
        ASSERT_EQ(spawned.size(), 1u) << "any word of the link";
        EXPECT_EQ(spawned[0].argv, (std::vector<std::string>{"xdg-open", "http://www.quendale.com/news"}));
    }

    TEST_F(LauncherTagHook, OtherTypesAndUnsafeValuesOpenNothing)
    {
        // Opening nothing is expected of every case; linked tells where it stops. False means the
        // button never gets the callback because of its type, true means the callback is attached
        // and turns the value down when clicked.
        struct CASE
        {
            const char* text;
            bool linked;
        };
        // "urls" checks that the whole type is compared and not just its first three letters. The
        // last two values begin like a good address but go on after a space or a tab, which could
        // otherwise pass for a further argument.
        const CASE cases[] = {
            {"<Mail us:mail#www.quendale.com>", false},
            {"<Go:urls#www.quendale.com>", false},
            {"<Go:url#www.quendale.com --help>", true},
            {"<Go:url#www.quendale.com\t-x>", true},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.text);
            spawned.clear();
            TEXT_BOX* box = show_box(c.text);
            std::vector<WM_BUTTON*> buttons = word_buttons(*box);
            // Words of a tag that is not a link become buttons as well. The assertion also guards
            // buttons[0] below.
            ASSERT_FALSE(buttons.empty());
            EXPECT_EQ(buttons[0]->handle_callback == &LAUNCHER::handle_tag_callback, c.linked);
            for (WM_BUTTON* button : buttons)
                click(*button);
            EXPECT_TRUE(spawned.empty());
            // The next case puts its box on the same spot, so this one has to go first for the
            // clicks to reach the new buttons.
            area->remove_object(box, 1, 0);
        }
        // A control character never reaches a value through the box (its
        // cleaning pass drops them); straight to the callback it is refused.
        TEXT_BOX_TAG tag;
        std::snprintf(tag.type, sizeof tag.type, "url");
        // The hex escape ends at the bracket because that is not a hex digit. A letter from a to f
        // straight after 1b would be read as part of the number.
        std::snprintf(tag.value, sizeof tag.value, "www.quendale.com\x1b]x");
        EXPECT_EQ(LAUNCHER::handle_tag_callback(nullptr, reinterpret_cast<void*>(intptr_t{1}), &tag), 0);
        EXPECT_TRUE(spawned.empty());
    }

    TEST_F(LauncherTagHook, ADisabledBoxGivesDisabledButtons)
    {
        TEXT_BOX* box = show_box("<Quendale site:url#www.quendale.com>");
        // The box is disabled after its buttons were first made, so a pass must run before they
        // are collected for the new state to show.
        box->set_enabled(0);
        pass_after(20);
        std::vector<WM_BUTTON*> buttons = word_buttons(*box);
        ASSERT_EQ(buttons.size(), 2u);
        for (WM_BUTTON* button : buttons)
        {
            EXPECT_EQ(button->enabled, 0);
            click(*button);
        }
        EXPECT_TRUE(spawned.empty()) << "a disabled link does not open";
        box->set_enabled(1);
        pass_after(20);
        // The buttons are collected again because the box has been laid out anew, and the pointers
        // from before may no longer be its buttons.
        buttons = word_buttons(*box);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0]->enabled, 1) << "laid out again, enabled";
    }

    // The drawing: the window manager over the test application (as the
    // window tests run it), the skin's store filled from the staged
    // default skin, and the launcher's hook in the text box.
    class LauncherDescriptionLook : public MAIN_WINDOW_INPUT
    {
    protected:
        void SetUp() override
        {
            spawned.clear();
            previous = host::set_spawner(record_spawn);
            session.start();
            host::set_test_clock(1000);
            manager = session.manager;
            WM_PAGE_MANAGER* pages = session.open_main_window();
            ASSERT_NE(pages, nullptr);
            pages->set_background_colour(COLOUR(0xFF204060));
            area = pages->get_area_object(0);
            skin_sources::reset_store();
            base = hx_testing::make_temp_dir("program");
            // The base folder is a fresh directory whose data entry links to the staged data, so
            // paths under the base resolve without copying. It must be in place before the skin is
            // opened.
            std::filesystem::create_directory_symlink(LAUNCHER_DATA_PATH, base + "/data");
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
            DISK_MANAGER skin;
            ASSERT_TRUE(skin_sources::open_default_skin(skin));
            ASSERT_EQ(skin_sources::load_from_sources(*WM_PAGE_TOOL_MANAGER::get_instance(), skin), "");
            // No LAUNCHER object is started in this fixture, so the hook is set by hand. It is a
            // static shared by all text boxes, and TearDown sets it back to null so that it does
            // not stay on for later tests.
            TEXT_BOX::create_tag_object_callback = LAUNCHER::create_text_box_tag_object_callback;
        }
        void TearDown() override
        {
            TEXT_BOX::create_tag_object_callback = nullptr;
            session.stop();
            skin_sources::reset_store();
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
            host::set_spawner(previous);
        }

        WINMAN_SESSION session;
        WM_SCREEN_OBJECT* area = nullptr;
        host::SPAWNER previous = nullptr;
        std::string base;
    };

    TEST_F(LauncherDescriptionLook, TheClientsDescriptionShowsItsLinkInRed)
    {
        ADD_ON client;
        client.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
        client.version = 14;
        client.size = 12u * 1024u * 1024u;
        client.set_path("app");
        client.add_description_line("The game client with the match engine and the menus.");
        // In the download page's frame, as the page shows it.
        auto* frame = new PANEL_FRAME(47, 44, 752, 455, "Currently Downloading", nullptr, 0, -1, -1, 0, "DIALOG",
                                      nullptr, nullptr, nullptr, nullptr, 0);
        area->add_object(frame, 0);
        // The panel takes its size from the frame's inner area, so the frame has to exist first.
        auto* panel = new ADD_ON_PANEL(0, 0, static_cast<int16_t>(frame->get_internal_width() - 1),
                                       static_cast<int16_t>(frame->get_internal_height() - 1), &client, "DIALOG", 1,
                                       nullptr, nullptr, nullptr, 0);
        frame->add_object(panel, 1);
        for (int i = 0; i < 3; ++i)
            pass_after(50);

        WM_OBJECT_SNAPSHOT grids(&panel->internal_area->children);
        // The casts below are unchecked and rely on the order of the children: the second must be
        // the profile grid that holds the description box as its special object. A change to the
        // panel's layout should stop here.
        ASSERT_EQ(grids.size(), 2);
        auto* box = static_cast<TEXT_BOX*>(static_cast<PROFILE_GRID*>(grids.at(1))->special_object);
        std::vector<WM_BUTTON*> buttons = word_buttons(*box);
        ASSERT_EQ(buttons.size(), 1u);
        WM_BUTTON& link = *buttons[0];
        EXPECT_STREQ(link.text, ADD_ON_PANEL::WEB_SITE);
        EXPECT_EQ(link.text_colour.argb, RED);

        // The link's pixels are red on the window, the words before it not.
        const IMAGE& back = *manager->get_back_buffer(0);
        // Counts red pixels from x1 up to but not including x2, over the rows of the link only.
        // Pure red (255, 0, 0) counts; white fails on green, and the window's background (32, 64,
        // 96) fails on red. The margins let slightly blended letter edges count too.
        auto reds = [&](int x1, int x2) {
            int red = 0;
            for (int y = link.get_y(); y < link.get_y() + link.height; ++y)
                for (int x = x1; x < x2; ++x)
                {
                    const COLOUR c = back.row(y)[x];
                    red += c.get_red() > 180 && c.get_green() < 90 && c.get_blue() < 90;
                }
            return red;
        };
        EXPECT_GT(reds(link.get_x(), link.get_x() + link.width), 20);
        // The same rows are scanned to the left of the link, so this covers words on the link's
        // own line. The range stops short of the link, keeping its edge out of the count.
        EXPECT_EQ(reds(box->get_x(), link.get_x() - 1), 0);
        // The picture is written only when the variable is set, and nothing is compared with it.
        // It is taken before the click, so the link is shown at rest.
        if (const char* review = std::getenv("WM_PICTURE_DIR"))
        {
            std::filesystem::create_directories(review);
            image_goldens::write_png(back, std::string(review) + "/launcher_description_link.png");
        }
        click(link);
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0].argv, (std::vector<std::string>{"xdg-open", "http://www.quendale.com"}));
        // The panel was given the address of client, a local of this test, so the frame and its
        // panel are taken down while client still exists.
        area->remove_object(frame, 1, 0);
    }

    // Tab stops at a link's first word, and the whole link, every word
    // and the space between them, takes the skin's active look (its
    // colour fills each word's cell); the other link and the plain words
    // stay as they were. A red link is marked the same.
    TEST_F(LauncherDescriptionLook, TheFocusedLinkIsMarkedOverAllItsWords)
    {
        auto* box = new TEXT_BOX(40, 40, 600, 200,
                                 "Visit our <support site:url#support.quendale.com> or "
                                 "<:colour#4294901760><the news:url#www.quendale.com/news><:colour#0>.",
                                 0, nullptr, TEXT_BOX::FLAG_MULTI_LINE, "DIALOG_DESCRIPTION", nullptr, nullptr,
                                 nullptr, 0);
        area->add_object(box, 0);
        // The focus arrives in the first pass, the marks are drawn in the
        // next.
        pass_after(20);
        pass_after(20);
        const WM_STYLE_SET* style =
            WM_PAGE_TOOL_MANAGER::get_instance()->find_style_set("DIALOG_DESCRIPTION_TEXT_BOX_BUTTON", nullptr);
        ASSERT_NE(style, nullptr);
        const uint32_t mark = style->active_colour.argb;
        // Full alpha matters because marked compares pixels exactly: a translucent colour would
        // blend with the ground and never equal the style's value.
        ASSERT_EQ(mark >> 24, 0xFFu) << "the skin gives links an active colour";
        // Every cell of the two links, spaces included, and a plain word.
        std::vector<WM_BUTTON*> cells = launcher_testing::text_box_buttons(*box);
        ASSERT_EQ(cells.size(), 6u) << "support, space, site; the, space, news";
        // The first cell of the grid holds "Visit", which belongs to no link.
        WM_SCREEN_OBJECT* plain = box->grid->get_object(0, 0);
        ASSERT_NE(plain, nullptr);
        const IMAGE& back = *manager->get_back_buffer(0);
        // A cell's top left pixel: its ground, above the text.
        auto marked = [&](WM_SCREEN_OBJECT& cell) {
            return back.row(cell.get_y())[cell.get_x()].argb == mark;
        };
        // Press and release each get a pass of their own, so one call is one complete keystroke
        // and should move the focus by one stop.
        auto tab = [this] {
            key(host::KEY::TAB);
            pass_after(20);
            key(host::KEY::TAB, false);
            pass_after(20);
        };
        // The steps build on each other: each starts with the focus where the last one left it, so
        // their order cannot be changed. cells_marked follows the order of cells, with 0 to 2 for
        // the first link and 3 to 5 for the red one.
        const struct
        {
            const char* why;
            bool tab;
            size_t focused_cell;
            std::vector<bool> cells_marked;
        } steps[] = {
            {"the window's first stop: the first link", false, 0, {true, true, true, false, false, false}},
            {"Tab: the red link", true, 3, {false, false, false, true, true, true}},
            {"Tab: round to the first link", true, 0, {true, true, true, false, false, false}},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.why);
            if (step.tab)
                tab();
            // The focus itself sits on one button only, the link's first word: cell 0 for
            // "support" or cell 3 for "the". The other two cells of the link are marked without
            // having it.
            ASSERT_EQ(manager->get_focal_object(0), cells[step.focused_cell]);
            for (size_t i = 0; i < cells.size(); ++i)
                EXPECT_EQ(marked(*cells[i]), step.cells_marked[i]) << "cell " << i << " \"" << cells[i]->text << "\"";
            EXPECT_FALSE(marked(*plain)) << "a plain word";
        }
        // Written after the last step, so the picture shows the first link marked and the red one
        // at rest.
        if (const char* review = std::getenv("WM_PICTURE_DIR"))
        {
            std::filesystem::create_directories(review);
            image_goldens::write_png(back, std::string(review) + "/launcher_focused_link.png");
        }
        area->remove_object(box, 1, 0);
    }
}
