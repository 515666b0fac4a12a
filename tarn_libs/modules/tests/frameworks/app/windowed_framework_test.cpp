// The windowed and client frameworks: the skin accessor over the
// framework's life, the neutral answers of the window operations, the
// paint that brings a window to its size, resizes, display modes, the
// server's address in the settings file and the interface constants.
#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/app/client_framework.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "testing/image_goldens.h"
#include "testing/test_support.h"

#include "host/events.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
    // Drives a client framework object together with the window manager it brings up, over a
    // made-up desktop, a counting render manager and a temporary folder. A test creates its
    // TEST_CLIENT with new after the fixture has set these up, calls the handlers directly or
    // sends platform events, then reads the outcome from the manager, the object's fields, the
    // recorded calls or the files written. TARN_APPLICATION::shutdown takes the object down, in
    // the test or in TearDown, so no test deletes it. Several settings are static and outlive a
    // test, which is why they are put back.
    class TEST_CLIENT : public CLIENT_FRAMEWORK
    {
    public:
        TEST_CLIENT() : CLIENT_FRAMEWORK("launcher.cfg", FOLDER_APPLICATION_DATA) {}
        bool monitor() override { return false; }
        long get_build_number() const override { return 1; }
        void initialise() override {}
        void destroy() override {}
        void startup_manual_singletons() override {}
        void shutdown_manual_singletons() override {}
        // Records the layout calls instead of laying anything out; the paint test counts the
        // entries to tell a paint that did the work from one that returned early.
        void initialize_areas(uint8_t resized, char index) override { areas.emplace_back(resized, index); }

        std::vector<std::pair<int, int>> areas;
    };

    // Records the back-buffer locks; answers like the base otherwise.
    class COUNTING_RENDERER : public TARN_3D::RENDER_MANAGER_BASE
    {
    public:
        bool lock_backbuffer(int index, THREAD_ID, uint8_t) override
        {
            locks.push_back(index);
            return true;
        }
        void unlock_backbuffer(int index) override { unlocks.push_back(index); }
        std::vector<int> locks, unlocks;
    };

    class Frameworks : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char resolved[4096];
            const std::string made = hx_testing::make_temp_dir(
                "app_fw_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
            // realpath gives an absolute path with links resolved, so paths built on root name the
            // files the same way throughout. It writes into resolved, which holds 4096 bytes, the
            // Linux PATH_MAX.
            root = realpath(made.c_str(), resolved);
            mkdir((root + "/bin").c_str(), 0755);
            mkdir((root + "/data").c_str(), 0755);
            DISK_MANAGER::set_base_folder_for_tests((root + "/bin").c_str());
            host::set_test_desktop({0, 0, 1280, 800}, {0, 30, 1280, 770});
            TARN_WINDOWED_APPLICATION::first_window_drawn = 0;
            renderer = new COUNTING_RENDERER;
            TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
        }

        void TearDown() override
        {
            // The framework goes first, while the renderer is still installed: deleting the
            // renderer earlier would leave singleton pointing at freed memory during the shutdown.
            TARN_APPLICATION::shutdown();
            delete renderer;
            TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
            TARN_WINDOWED_APPLICATION::first_window_drawn = 0;
            host::set_test_desktop({}, {});
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
        }

        // The main window opened at 800 x 600 (shown).
        void* open_main_window(TEST_CLIENT&)
        {
            // Needs a live framework, since the window manager comes and goes with it and the
            // pointer is used here without a null check. The same size goes in three times, so the
            // window opens at 800 x 600 whichever of them is used.
            WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
            const OPEN_GRAPHICS_SIZES size{800, 600};
            EXPECT_NE(manager->add_window(0, 1, size, size, size), 0);
            uint8_t no_window = 0, changed = 0;
            manager->draw_window(0, 0, no_window, changed);
            EXPECT_EQ(no_window, 0);
            return manager->get_window_handle(0);
        }

        std::string config_path() const { return root + "/data/config/launcher.cfg"; }

        std::string root;
        COUNTING_RENDERER* renderer = nullptr;
    };
}

TEST_F(Frameworks, TheSkinAndWindowManagerLiveAsLongAsTheFramework)
{
    EXPECT_EQ(WINDOWED_APPLICATION_FRAMEWORK::get_global_gui_skin(), nullptr) << "no application object";
    auto* app = new TEST_CLIENT;
    ASSERT_NE(app->gui_skin, nullptr);
    EXPECT_EQ(WINDOWED_APPLICATION_FRAMEWORK::get_global_gui_skin(), app->gui_skin);
    EXPECT_EQ(WINDOWED_APPLICATION_FRAMEWORK::get_running(), app);
    EXPECT_NE(WM_WINDOW_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(app->bit_depth, 32);
    EXPECT_EQ(app->min_window_size.width, 1024);
    EXPECT_EQ(app->min_window_size.height, 758);
    // The skin object exists from construction, but redraws are held back until its loaded flag is
    // set; the same answer comes below when there is no skin at all.
    EXPECT_TRUE(app->abort_window_redraw()) << "a skin not loaded yet";

    app->delete_global_gui_skin();
    EXPECT_EQ(WINDOWED_APPLICATION_FRAMEWORK::get_global_gui_skin(), nullptr);
    EXPECT_TRUE(app->abort_window_redraw()) << "no skin";
    app->create_global_gui_skin();
    EXPECT_NE(WINDOWED_APPLICATION_FRAMEWORK::get_global_gui_skin(), nullptr);

    TARN_APPLICATION::shutdown();
    EXPECT_EQ(WINDOWED_APPLICATION_FRAMEWORK::get_global_gui_skin(), nullptr);
    EXPECT_EQ(WINDOWED_APPLICATION_FRAMEWORK::get_running(), nullptr);
    EXPECT_EQ(WM_WINDOW_MANAGER::get_instance(), nullptr);
}

TEST_F(Frameworks, WindowOperationsWithoutAWindowGiveNeutralAnswers)
{
    auto* app = new TEST_CLIENT;
    void* main_handle = open_main_window(*app);
    ASSERT_NE(main_handle, nullptr);
    // Its address is a valid non-null pointer that no window has as its handle, which separates a
    // failed lookup from the null check.
    int unknown_window = 0;
    struct CASE
    {
        const char* why;
        void* handle;
        bool without_manager;
    };
    // Without a manager last: it does not come back.
    const CASE cases[] = {
        {"a null handle", nullptr, false},
        {"a handle that names no window", &unknown_window, false},
        {"no window manager", main_handle, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        if (c.without_manager)
        {
            // From here to the end of the test get_instance gives null, so the checks after the
            // loop also run without a manager.
            WM_WINDOW_MANAGER::shutdown();
            WM_WINDOW_MANAGER::destroy();
        }
        const OPEN_GRAPHICS_SIZES minimum = app->get_window_minimum_size(c.handle);
        const OPEN_GRAPHICS_SIZES maximum = app->get_window_maximum_size(c.handle);
        // The cast makes the check independent of the field's sign: -1 and 65535 both become 65535
        // as a 16-bit unsigned value.
        EXPECT_EQ(static_cast<uint16_t>(minimum.width), 65535);
        EXPECT_EQ(static_cast<uint16_t>(minimum.height), 65535);
        EXPECT_EQ(static_cast<uint16_t>(maximum.width), 65535);
        EXPECT_EQ(static_cast<uint16_t>(maximum.height), 65535);
        EXPECT_EQ(app->get_window_backbuffer(c.handle), nullptr);
        EXPECT_FALSE(app->is_handle_to_floating_window(c.handle));
        // The main window is open in the first two cases, so a handler that fell back to window 0
        // for an unknown handle would move, minimise or close it, and the checks below would show
        // that.
        app->handle_window_moved(c.handle, 5, 5);
        app->handle_window_minimised(c.handle);
        app->handle_window_closed(c.handle);
        // An immediate paint goes ahead without a loaded skin, so passing 1 rules out the skin as
        // the reason that nothing is painted here.
        app->handle_paint_window(c.handle, 1);
        EXPECT_EQ(app->window_painted, 0);
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
        {
            const WM_WINDOW* main = manager->get_window(0);
            ASSERT_NE(main, nullptr) << "the main window is not closed";
            EXPECT_EQ(main->state, WM_WINDOW::SHOWN) << "nor minimised";
            EXPECT_NE(main->position.x, 5);
        }
    }
    // With no manager to search, the answer is still 0, the main window's index, so a 0 does not
    // prove that the handle belongs to an open window.
    EXPECT_EQ(app->get_window_index(main_handle), 0);
    EXPECT_FALSE(app->get_is_full_screen());
    app->set_is_full_screen(true);
    EXPECT_EQ(app->get_focal_window(), nullptr);
    EXPECT_EQ(app->get_backbuffer_from_index(0), nullptr);
    // The same mode is suitable in the display-mode test below, where a manager exists; the
    // refusal here comes from its absence.
    EXPECT_FALSE(app->is_display_mode_suitable(60, 32, 1024, 768));
    const DISPLAY_SETTINGS settings = app->get_display_settings();
    EXPECT_EQ(settings.refresh_rate, 60);
    EXPECT_EQ(settings.colour_depth, 32);
    EXPECT_EQ(settings.width, 1024);
    EXPECT_EQ(settings.height, 768);
    // The floating windows are known by index alone.
    EXPECT_TRUE(app->is_floating_window(3));
    EXPECT_TRUE(app->is_floating_window(4));
    EXPECT_FALSE(app->is_floating_window(0));
}

TEST_F(Frameworks, APaintBringsTheBackgroundAndBackBufferToTheWindowsSize)
{
    auto* app = new TEST_CLIENT;
    void* handle = open_main_window(*app);
    ASSERT_NE(handle, nullptr);
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    WM_PAGE_MANAGER* pages = manager->get_page_manager(0);
    IMAGE* background = pages->get_background(1);
    // Going from 10 x 10 to 800 x 600 scales by 80 across and 60 down, so the 4 x 4 mark grows to
    // about 320 x 240. The pixel at x 150, y 100 then lies well inside it and the one at x 600, y
    // 450 well outside, away from any blending at the edge.
    background->reset(10, 10);
    background->clear(COLOUR(0xFF336699), 1);
    background->fill_rect(0, 0, 4, 4, COLOUR(0xFFFFCC00), 0);

    // Not immediate, skin not loaded: nothing.
    app->handle_paint_window(handle, 0);
    EXPECT_EQ(background->width, 10);
    EXPECT_EQ(app->window_painted, 0);
    EXPECT_TRUE(app->areas.empty());
    EXPECT_TRUE(renderer->locks.empty());

    // Loaded: the background is resampled, the back buffer made anew
    // under the render manager's lock and filled from it, the areas laid
    // out and every page refreshed.
    app->gui_skin->loaded = 1;
    app->handle_paint_window(handle, 0);
    EXPECT_EQ(background->width, 800);
    EXPECT_EQ(background->height, 600);
    const IMAGE* back = manager->get_back_buffer(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 800);
    EXPECT_EQ(back->height, 600);
    EXPECT_EQ(back->row(0)[0].argb, 0xFFFFCC00u) << "the resampled background: its marked quarter";
    EXPECT_EQ(back->row(100)[150].argb, 0xFFFFCC00u);
    EXPECT_EQ(back->row(450)[600].argb, 0xFF336699u);
    EXPECT_EQ(back->row(599)[799].argb, 0xFF336699u);
    if (const char* folder = std::getenv("WM_PICTURE_DIR"))
        image_goldens::write_png(*back, std::string(folder) + "/painted_back_buffer.png");
    EXPECT_EQ(renderer->locks, std::vector<int>{0});
    EXPECT_EQ(renderer->unlocks, std::vector<int>{0});
    EXPECT_EQ(app->areas, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(app->window_painted, 1);

    // Painted: further paints do nothing until a size change.
    app->handle_paint_window(handle, 0);
    EXPECT_EQ(app->areas.size(), 1u);

    // A background already at the window's size only sets the flag.
    app->window_painted = 0;
    app->handle_paint_window(handle, 0);
    EXPECT_EQ(app->areas.size(), 1u);
    EXPECT_EQ(renderer->locks.size(), 1u);
    EXPECT_EQ(app->window_painted, 1);

    // Immediate: proceeds without a loaded skin and presents the window
    // instead of touching the back buffer.
    app->gui_skin->loaded = 0;
    app->window_painted = 0;
    // Shrunk again so that the paint has a resize to do; the lock count staying at 1 while the
    // layouts go to 2 shows that the back buffer was left out.
    background->reset(10, 10);
    app->handle_paint_window(handle, 1);
    EXPECT_EQ(background->width, 800);
    EXPECT_EQ(renderer->locks.size(), 1u);
    EXPECT_EQ(app->areas.size(), 2u);
}

TEST_F(Frameworks, AResizeCountsOnlyOnceAWindowHasBeenDrawn)
{
    auto* app = new TEST_CLIENT;
    void* handle = open_main_window(*app);
    WM_WINDOW* window = WM_WINDOW_MANAGER::get_instance()->get_window(0);
    // Starts at 1 so that a drop to 0 marks an accepted resize, after which the next paint has
    // work to do again.
    app->window_painted = 1;
    TARN_WINDOWED_APPLICATION::first_window_drawn = 0;
    app->handle_window_resized(handle, {900, 700});
    EXPECT_EQ(window->size.width, 800) << "ignored before the first window is drawn";
    EXPECT_EQ(app->window_painted, 1);

    TARN_WINDOWED_APPLICATION::first_window_drawn = 1;
    app->handle_window_resized(handle, {800, 600});
    EXPECT_EQ(app->window_painted, 1) << "the same size";
    app->handle_window_resized(handle, {900, 700});
    EXPECT_EQ(window->size.width, 900);
    EXPECT_EQ(window->size.height, 700);
    EXPECT_EQ(app->window_painted, 0);
}

TEST_F(Frameworks, ADisplayModeIsSuitableWhenLargeEnough32BitAndNew)
{
    auto* app = new TEST_CLIENT;
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    // Emptied so that modes the manager may have listed for itself cannot make a case fail as a
    // duplicate.
    manager->supported_display_settings.clear();
    // The limits are the framework's min_window_size, 1024 x 758, and are inclusive: 1024 and 758
    // pass, 1023 and 757 miss by one. The 16-bit case is larger than both, so the depth alone
    // refuses it.
    struct CASE
    {
        int16_t rate, bits, width, height;
        bool suitable;
        const char* why;
    } const cases[] = {
        {60, 32, 1024, 768, true, "the default, not listed"},
        {60, 32, 1024, 758, true, "the minimum height"},
        {60, 32, 1023, 768, false, "narrower than the minimum"},
        {60, 32, 1024, 757, false, "lower than the minimum"},
        {60, 16, 1280, 1024, false, "16 bits"},
        {75, 32, 1280, 1024, true, "another mode"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(app->is_display_mode_suitable(c.rate, c.bits, c.width, c.height), c.suitable) << c.why;

    manager->supported_display_settings.add(new DISPLAY_SETTINGS{60, 32, 1024, 768});
    EXPECT_FALSE(app->is_display_mode_suitable(60, 32, 1024, 768)) << "listed already";
    EXPECT_TRUE(app->is_display_mode_suitable(75, 32, 1024, 768)) << "another rate";

    // The current entry when the index names one, the default otherwise.
    manager->supported_display_settings.add(new DISPLAY_SETTINGS{75, 32, 1280, 1024});
    // The list now has two entries, at 0 and 1. Index 1 gives the one 1280 wide; 5 lies past the
    // end and -1 before the start, and both fall back to the default.
    manager->display_setting_index = 1;
    EXPECT_EQ(app->get_display_settings().width, 1280);
    manager->display_setting_index = 5;
    EXPECT_EQ(app->get_display_settings().width, 1024);
    manager->display_setting_index = -1;
    EXPECT_EQ(app->get_display_settings().height, 768);
}

TEST_F(Frameworks, TheClientKeepsTheServersAddressInItsSettingsFile)
{
    mkdir((root + "/data/debug").c_str(), 0755);
    // This options file turns on the main stream's output to main.txt; without it the stream is
    // silent and the log checks below would have nothing to read.
    hx_testing::write_file(root + "/data/debug/main_release.cfg", "write_to_file\n\t1\n");
    // Ports are kept in 16 bits, so 70000 - 65536 gives 4464, and 4294967297, which is 2^32 + 1,
    // gives 1. Cutting the latter to 32 bits before the range check would leave a plausible 1 and
    // no warning, which is why it has its own case. Cases with no usable number expect 0, the
    // value a new object starts with.
    struct CASE
    {
        const char* file;
        const char* host;
        uint16_t port;
        const char* warning;  // the line about PORT_NUMBER, or null for none
        const char* why;
    } const cases[] = {
        {"HOST_NAME\n\tpatch.example.org\nPORT_NUMBER\n\t7001\n", "patch.example.org", 7001, nullptr, "both"},
        {"PORT_NUMBER\n\t70000\n", "", 4464, "PORT_NUMBER 70000 is not a port; its low 16 bits give 4464\n",
         "past 16 bits: the low 16 bits"},
        {"PORT_NUMBER\n\t4294967297\n", "", 1, "PORT_NUMBER 4294967297 is not a port; its low 16 bits give 1\n",
         "past 32 bits is seen as well"},
        {"HOST_NAME\n\tonly\n", "only", 0, nullptr, "no port: left as it was"},
        // The write-back puts the number used in place of the text: the
        // text is named first.
        {"PORT_NUMBER\n\tnone\n", "", 0, "PORT_NUMBER \"none\" in launcher.cfg is not a number; it counts as missing\n",
         "not a number: left as it was"},
        {"PORT_NUMBER\n\t7OOO\n", "", 7, "PORT_NUMBER \"7OOO\" in launcher.cfg is not a number; 7, from its start, is used\n",
         "letters after a digit: the digit"},
        // Read 64-bit, it would be the largest number: named as written.
        {"PORT_NUMBER\n\t99999999999999999999999\n", "", 0,
         "PORT_NUMBER \"99999999999999999999999\" in launcher.cfg is a number past 64 bits; it counts as missing\n",
         "past 64 bits: left as it was"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::remove((root + "/data/debug/main.txt").c_str());
        auto* app = new TEST_CLIENT;
        // Constructing the framework does not make the config folder, so it is made here for the
        // file. From the second case on it already exists, and mkdir's failure changes nothing.
        mkdir((root + "/data/config").c_str(), 0755);
        hx_testing::write_file(config_path(), c.file);
        app->read_from_config_file(nullptr);
        EXPECT_STREQ(app->host_name, c.host);
        EXPECT_EQ(app->port_number, c.port);
        TARN_APPLICATION::shutdown();
        const std::string log = hx_testing::read_file(root + "/data/debug/main.txt");
        EXPECT_NE(log.find("host_name = " + std::string(c.host) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("port_number = " + std::to_string(c.port) + "\n"), std::string::npos) << log;
        // The search for the case without a warning is in capitals with a space after the name, so
        // the lower-case port_number line that is logged for each case does not match.
        if (c.warning)
            EXPECT_EQ(hx_testing::count_of(log, c.warning), 1) << log;
        else
            EXPECT_EQ(log.find("PORT_NUMBER "), std::string::npos) << log;
    }

    // Round trip: written in order, read back by a new object.
    auto* writer = new TEST_CLIENT;
    // 300 characters is past the limit, so this shows the cut; the shorter name set afterwards
    // must replace it whole, with nothing left of the old text.
    writer->set_host_name(std::string(300, 'h').c_str());
    EXPECT_EQ(std::string(writer->host_name), std::string(255, 'h')) << "cut to 255 characters";
    writer->set_host_name("server.example.org");
    // The largest 16-bit value: treated as signed anywhere on the way to the file and back, it
    // would turn into -1.
    writer->port_number = 65535;
    writer->write_to_config_file(nullptr);
    TARN_APPLICATION::shutdown();
    const std::string written = hx_testing::read_file(config_path());
    EXPECT_NE(written.find("HOST_NAME\n\tserver.example.org\n"), std::string::npos) << written;
    EXPECT_NE(written.find("PORT_NUMBER\n\t65535\n"), std::string::npos) << written;
    // This key belongs to the base framework, so the client's write has to include its base's
    // setting as well as its own two.
    EXPECT_NE(written.find("THREAD_STACK_SIZE\n\t"), std::string::npos) << written;
    auto* reader = new TEST_CLIENT;
    reader->read_from_config_file(nullptr);
    EXPECT_STREQ(reader->host_name, "server.example.org");
    EXPECT_EQ(reader->port_number, 65535);
}

TEST_F(Frameworks, TheClientSetsTheInterfaceConstants)
{
    // Each starts at a value other than the one expected below, so the checks can pass only if
    // constructing the client assigned it.
    COLOUR::alpha_solid_threshold = 255;
    IMAGE::chiseled_light_blend_value = 0.2;
    IMAGE::chiseled_dark_blend_value = -0.2;
    WM_DIALOG::darken_background = 1;
    IMAGE_BOX::store_local_result = 0;
    WM_DIALOG::grey_background = 1;
    new TEST_CLIENT;
    EXPECT_EQ(COLOUR::alpha_solid_threshold, 250);
    EXPECT_DOUBLE_EQ(IMAGE::chiseled_light_blend_value, 0.15);
    EXPECT_DOUBLE_EQ(IMAGE::chiseled_dark_blend_value, -0.1);
    EXPECT_EQ(WM_DIALOG::darken_background, 0);
    EXPECT_EQ(IMAGE_BOX::store_local_result, 1);
    EXPECT_EQ(WM_DIALOG::grey_background, 0);
    TARN_APPLICATION::shutdown();
    // Put back for the tests after this one in the process.
    COLOUR::alpha_solid_threshold = 255;
    IMAGE::chiseled_light_blend_value = 0.2;
    IMAGE::chiseled_dark_blend_value = -0.2;
    // The two dialog flags need no putting back: the client left them at 0, which is also their
    // starting value.
    IMAGE_BOX::store_local_result = 0;
}

namespace
{
    // A window of the manager's slot opened at 400 x 300 (shown), its handle.
    void* open_window(char index)
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        const OPEN_GRAPHICS_SIZES size{400, 300};
        EXPECT_NE(manager->add_window(index, 1, size, size, size), 0);
        uint8_t no_window = 0, changed = 0;
        manager->draw_window(index, 0, no_window, changed);
        EXPECT_EQ(no_window, 0);
        return manager->get_window_handle(index);
    }

    // Goes in where platform events do instead of calling a handler, so the test also covers the
    // step from a window pointer and a kind of change to the framework's handler.
    void send_window_change(void* window, host::WINDOW_CHANGE change)
    {
        host::EVENT event;
        event.kind = host::EVENT_KIND::WINDOW;
        event.change = change;
        event.window = window;
        dispatch_event(event);
    }
}

// The platform's window events for windows the framework knows: the close
// box of a second window (a child slot, or the desktop-alerts slot) takes
// that window away and leaves the main window; minimising one minimises
// it; a new desktop size becomes the main window's minimum.
TEST_F(Frameworks, EventsForKnownWindowsCloseOrMinimiseOnlyThem)
{
    auto* app = new TEST_CLIENT;
    void* main_handle = open_main_window(*app);
    ASSERT_NE(main_handle, nullptr);
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    for (const char slot : {char{1}, WM_WINDOW_MANAGER::ALERTS_WINDOW})
    {
        SCOPED_TRACE(int{slot});
        void* second = open_window(slot);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second, main_handle);
        EXPECT_EQ(app->get_window_index(second), slot);

        // Minimising comes before closing, since afterwards the slot is empty and has no state to
        // read. The main window's state is checked after both, as an event applied to the wrong
        // window would show there.
        send_window_change(second, host::WINDOW_CHANGE::MINIMISED);
        ASSERT_NE(manager->get_window(slot), nullptr);
        EXPECT_EQ(manager->get_window(slot)->state, WM_WINDOW::MINIMISED);
        EXPECT_EQ(manager->get_window(0)->state, WM_WINDOW::SHOWN);

        send_window_change(second, host::WINDOW_CHANGE::CLOSE);
        EXPECT_EQ(manager->get_window(slot), nullptr) << "the closed window is gone";
        ASSERT_NE(manager->get_window(0), nullptr) << "the main window stays";
        EXPECT_EQ(manager->get_window(0)->state, WM_WINDOW::SHOWN);
        EXPECT_EQ(manager->get_window_handle(0), main_handle);
        EXPECT_EQ(platform_state().window_aborted, 0) << "closing a second window ends nothing";
    }

    send_window_change(main_handle, host::WINDOW_CHANGE::MINIMISED);
    EXPECT_EQ(manager->get_window(0)->state, WM_WINDOW::MINIMISED);
    send_window_change(main_handle, host::WINDOW_CHANGE::RESTORED);
    EXPECT_EQ(manager->get_window(0)->state, WM_WINDOW::SHOWN);

    // Both figures are below the 1024 x 758 the framework starts with, so the check shows that the
    // minimum can go down, not just that a larger one is taken.
    app->handle_desktop_size_changed(OPEN_GRAPHICS_SIZES{1000, 700});
    const OPEN_GRAPHICS_SIZES minimum = manager->get_min_dimensions(0);
    EXPECT_EQ(minimum.width, 1000);
    EXPECT_EQ(minimum.height, 700);
}
