// Windows and back buffers on the off-screen driver: size and placement,
// presentation of exactly the dirty rectangle, back-buffer re-creation,
// closing, and a windowless application.
#include "tarn_libs/platform/tests/windowed_app_fixture.h"

#include "tarn_libs/platform/code/linux/udisplaystate.h"

namespace
{
    // The panel takes the top 24 rows, so 24 + 744 = 768 and the usable area still ends at the
    // desktop's bottom edge. A case using NO_PANELS has a usable area equal to the whole desktop.
    const host::VIDEO_RECT DESKTOP{0, 0, 1024, 768};
    const host::VIDEO_RECT NO_PANELS = DESKTOP;
    const host::VIDEO_RECT TOP_PANEL{0, 24, 1024, 744};

    // A position left at -1, -1 asks for no particular place, which the placement cases expect to
    // come out centred. Minimum, maximum, hidden, full_screen and title keep the defaults of
    // OPEN_GRAPHICS_SETTINGS until a test sets them.
    OPEN_GRAPHICS_SETTINGS sized(int16_t w, int16_t h, int16_t x = -1, int16_t y = -1)
    {
        OPEN_GRAPHICS_SETTINGS s;
        s.width = w;
        s.height = h;
        s.x = x;
        s.y = y;
        return s;
    }

    // Every pixel of the window that differs from background.
    std::vector<std::pair<int, int>> changed_pixels(void* window, uint32_t background)
    {
        std::vector<std::pair<int, int>> found;
        const host::VIDEO_RECT b = host::window_bounds(window);
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
            {
                uint32_t rgb = 0;
                // A pixel that cannot be read is skipped, so an empty result means that no
                // differing pixel was read, not that every pixel was.
                if (host::read_window_pixel(window, x, y, rgb) && rgb != background)
                    found.emplace_back(x, y);
            }
        return found;
    }
}

class PlatformWindows : public PLATFORM_TEST
{
};

namespace
{
    // One request to open window 0 and what must come of it. The content rectangle is not looked
    // at when opens is false, so refused cases leave it empty.
    struct PLACEMENT_CASE
    {
        const char* why;
        OPEN_GRAPHICS_SETTINGS settings;
        host::VIDEO_RECT usable;
        bool opens;
        host::VIDEO_RECT content;  // where the window is, and its size
        // The position found in the settings after the call. These are checked for refusals too,
        // and they can differ from the window's real place: a centred window still has -1, -1
        // here.
        int16_t written_x, written_y;
    };
    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // PLACEMENT_CASE. Without it a failing parameter would be printed as raw bytes.
    void PrintTo(const PLACEMENT_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    // Takes the settings by value and returns the changed copy, so that a table row can set extra
    // fields within a single expression.
    template <class CHANGE>
    OPEN_GRAPHICS_SETTINGS with(OPEN_GRAPHICS_SETTINGS s, CHANGE change)
    {
        change(s);
        return s;
    }

    // Centring halves the space left over after the limits have been applied. A 400 x 300 window
    // lands at (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234; a 100 x 50 request raised to 300
    // x 200 lands at 362, 284, not where 100 x 50 would have been centred.
    std::vector<PLACEMENT_CASE> placement_cases()
    {
        // Limits are judged against the usable area: a minimum height of 760 would fit the 768
        // desktop but not the 744 rows below the panel, so it is refused. In the "one less" case,
        // 1000 columns starting at 100 would end at 1100, past 1024; the window goes to 99, 99
        // while the settings keep 100, 100.
        return {
            {"-1 x -1: the desktop's width and free height, kept below the top panel", sized(-1, -1), TOP_PANEL, true,
             {0, 24, 1024, 744}, -1, -1},
            {"full-screen -1 x -1: the whole desktop at 0,0",
             with(sized(-1, -1), [](auto& s) { s.full_screen = 1; }), TOP_PANEL, true, {0, 0, 1024, 768}, -1, -1},
            {"a minimum taller than the free height is refused",
             with(sized(400, 300), [](auto& s) { s.minimum = {100, 760}; }), TOP_PANEL, false, {}, -1, -1},
            {"a maximum below the minimum is refused",
             with(sized(400, 300), [](auto& s) {
                 // Only the widths conflict, 300 against 200; the heights 100 and 500 are a valid
                 // range. One bad axis is enough for a refusal.
                 s.minimum = {300, 100};
                 s.maximum = {200, 500};
             }),
             NO_PANELS, false, {}, -1, -1},
            {"the minimum raises the size", with(sized(100, 50), [](auto& s) { s.minimum = {300, 200}; }), NO_PANELS,
             true, {362, 284, 300, 200}, -1, -1},
            {"the maximum lowers it", with(sized(900, 700), [](auto& s) { s.maximum = {800, 600}; }), NO_PANELS, true,
             {112, 84, 800, 600}, -1, -1},
            {"-1, -1 is centred", sized(400, 300), NO_PANELS, true, {312, 234, 400, 300}, -1, -1},
            {"0, 0 is taken as asked", sized(400, 300, 0, 0), NO_PANELS, true, {0, 0, 400, 300}, 0, 0},
            {"100, 100 where it fits", sized(400, 300, 100, 100), NO_PANELS, true, {100, 100, 400, 300}, 100, 100},
            {"100, 100 where it does not: one less", sized(1000, 700, 100, 100), NO_PANELS, true, {99, 99, 1000, 700},
             100, 100},
            {"a negative request counts as 0 and is written back", sized(400, 300, -5, 10), NO_PANELS, true,
             {0, 10, 400, 300}, 0, 10},
        };
    }

    // The parameter is added in a derived class so that the TEST_F tests can go on using
    // PlatformWindows, which has none.
    class PlatformWindowsPlacement : public PlatformWindows, public ::testing::WithParamInterface<PLACEMENT_CASE>
    {
    };
}

TEST_P(PlatformWindowsPlacement, SizeAndPlacement)
{
    const PLACEMENT_CASE& c = GetParam();
    // The desktop has to be in place before the window is opened, since size, placement and
    // refusal are all worked out from it.
    host::set_test_desktop(DESKTOP, c.usable);
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0, c.settings);
    // Stops the case if the outcome is not the expected one, so the branch below can go by the
    // window alone.
    ASSERT_EQ(window != nullptr, c.opens) << c.why;
    EXPECT_EQ(app.last_settings.x, c.written_x) << c.why;
    EXPECT_EQ(app.last_settings.y, c.written_y) << c.why;
    if (!window)
    {
        // The size reported is the whole desktop's, 768 high, even in the cases where the panel
        // leaves only 744 free.
        EXPECT_EQ(app.last_open_size.width, 1024) << c.why << ": a refusal still gives the desktop size";
        EXPECT_EQ(app.last_open_size.height, 768) << c.why;
        EXPECT_EQ(platform_state().main_window, nullptr) << c.why;
        return;
    }
    // The window, the size handed back to the caller and the back buffer must all agree. A limit
    // applied to just one of them would show up here as a mismatch.
    const host::VIDEO_RECT b = host::window_bounds(window);
    EXPECT_EQ(b.x, c.content.x) << c.why;
    EXPECT_EQ(b.y, c.content.y) << c.why;
    EXPECT_EQ(b.w, c.content.w) << c.why;
    EXPECT_EQ(b.h, c.content.h) << c.why;
    EXPECT_EQ(app.last_open_size.width, c.content.w) << c.why;
    EXPECT_EQ(app.last_open_size.height, c.content.h) << c.why;
    EXPECT_EQ(app.buffer(0).width, c.content.w) << c.why;
    EXPECT_EQ(app.buffer(0).height, c.content.h) << c.why;
    EXPECT_EQ(app.full_screen, c.settings.full_screen != 0) << c.why;
    EXPECT_TRUE(host::window_shown(window)) << c.why;
    EXPECT_EQ(platform_state().main_window, window) << c.why;
    TARN_APPLICATION::shutdown();
}
INSTANTIATE_TEST_SUITE_P(Cases, PlatformWindowsPlacement, ::testing::ValuesIn(placement_cases()));

TEST_F(PlatformWindows, FloatingWindowsStartOffTheScreen)
{
    host::set_test_desktop(DESKTOP, TOP_PANEL);
    FAKE_WINDOWED_APP& app = make_app();
    ASSERT_NE(app.open(0, sized(400, 300)), nullptr);
    // Asks for 10, 10, which the window must not get. It is placed one pixel beyond the desktop's
    // far corner instead: 1024 + 1 = 1025 and 768 + 1 = 769.
    OPEN_GRAPHICS_SETTINGS floating = sized(446, 208, 10, 10);
    floating.hidden = 1;
    void* window = app.open(FAKE_WINDOWED_APP::FLOATING_INDEX, floating);
    ASSERT_NE(window, nullptr);
    const host::VIDEO_RECT b = host::window_bounds(window);
    EXPECT_EQ(b.x, 1025) << "not constrained to the screen, and no requested position";
    EXPECT_EQ(b.y, 769);
    EXPECT_FALSE(host::window_shown(window));
    EXPECT_TRUE(app.called("resized 446x208")) << "windows other than the main one report their size";
    EXPECT_NE(platform_state().main_window, window);
}

// The original dimensions are taken once, at the first attempt to open a window, and are -1 until
// then. The desktop is changed between the refused call and the successful one: a record made only
// on success would read 800 x 600, while the current size does follow the change.
TEST_F(PlatformWindows, TheFirstCallRecordsTheDesktopEvenWhenItRefuses)
{
    EXPECT_EQ(platform_get_original_desktop_dimensions().width, -1);
    host::set_test_desktop(DESKTOP, NO_PANELS);
    FAKE_WINDOWED_APP& app = make_app();
    OPEN_GRAPHICS_SETTINGS too_tall = sized(400, 300);
    // 900 rows cannot fit in 768, which forces the refusal.
    too_tall.minimum = {100, 900};
    EXPECT_EQ(app.open(0, too_tall), nullptr);
    host::set_test_desktop({0, 0, 800, 600}, {0, 0, 800, 600});
    ASSERT_NE(app.open(0, sized(400, 300)), nullptr);
    EXPECT_EQ(platform_get_original_desktop_dimensions().width, 1024);
    EXPECT_EQ(platform_get_original_desktop_dimensions().height, 768);
    EXPECT_EQ(platform_get_desktop_size(0).width, 800);
}

TEST_F(PlatformWindows, PresentingCopiesExactlyTheDirtyRectangle)
{
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0, sized(64, 48));
    ASSERT_NE(window, nullptr);
    IMAGE& buffer = app.buffer(0);
    ASSERT_TRUE(buffer.is_dirty()) << "a new back buffer is shown whole";
    // This first present also clears the dirty mark that covers the new buffer. If it were left
    // out, the fill below would only add to a rectangle that already covers everything, and the
    // unmarked pixel would be shown as well.
    swap_screens(window, -1);
    EXPECT_TRUE(changed_pixels(window, 0).empty()) << "and it is black";

    // Both corners are inclusive: columns 10 to 19 and rows 5 to 14 make 10 x 10 = 100 pixels, the
    // count expected below.
    buffer.fill_rect(10, 5, 19, 14, COLOUR(0xFFFF0000u), 0);
    // Outside the dirty rectangle: drawn, but not marked, so not shown.
    buffer.row(40)[50] = COLOUR(0xFF0000FFu);
    // Set to 0 first so that the 1 read afterwards can only come from this present. swap_screens
    // raises it when it has copied something.
    platform_state().events_something_done = 0;
    swap_screens(window, -1);
    const auto changed = changed_pixels(window, 0);
    ASSERT_EQ(changed.size(), 100u);
    EXPECT_EQ(changed.front(), std::make_pair(10, 5));
    EXPECT_EQ(changed.back(), std::make_pair(19, 14));
    uint32_t rgb = 0;
    ASSERT_TRUE(host::read_window_pixel(window, 15, 9, rgb));
    EXPECT_EQ(rgb, 0xFF0000u);
    EXPECT_FALSE(buffer.is_dirty());
    EXPECT_EQ(platform_state().events_something_done, 1);

    // A clean back buffer copies nothing and leaves the tick's rate alone.
    platform_state().events_something_done = 0;
    swap_screens(window, -1);
    EXPECT_EQ(platform_state().events_something_done, 0);
    EXPECT_EQ(changed_pixels(window, 0).size(), 100u);

    // While someone else renders, nothing is presented.
    TARN_WINDOWED_APPLICATION::use_external_rendering = 1;
    // The whole buffer is marked, including the blue pixel at 50, 40 that has not been shown yet.
    // Had this swap copied anything, the count would rise from 100 to 101.
    buffer.mark_dirty_area(0, 0, 63, 47);
    swap_screens(window, -1);
    EXPECT_TRUE(buffer.is_dirty());
    EXPECT_EQ(changed_pixels(window, 0).size(), 100u);
    // Must be cleared before the last check. If it were still set, the buffer would stay dirty
    // because of external rendering, and the null window would not be tested at all.
    TARN_WINDOWED_APPLICATION::use_external_rendering = 0;

    // Without a window there is nowhere to copy to.
    swap_screens(nullptr, 0);
    EXPECT_TRUE(buffer.is_dirty());
}

// A hidden window is not presented: what was drawn stays marked, the tick's
// rate is left alone, and the first present once it is shown brings all of
// it, drawings from while it was hidden included.
TEST_F(PlatformWindows, AHiddenWindowIsPresentedWholeOnlyOnceShown)
{
    FAKE_WINDOWED_APP& app = make_app();
    OPEN_GRAPHICS_SETTINGS hidden = sized(64, 48);
    hidden.hidden = 1;
    void* window = app.open(0, hidden);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(host::window_shown(window));
    IMAGE& buffer = app.buffer(0);
    // Drawn while hidden: a fill of the whole buffer with a small green rectangle on top. The
    // dirty rectangle must still span rows 0 to 47 after the swap that presents nothing.
    buffer.fill_rect(0, 0, 63, 47, COLOUR(0xFF102030u), 0);
    buffer.fill_rect(2, 3, 5, 7, COLOUR(0xFF00FF00u), 0);
    platform_state().events_something_done = 0;
    swap_screens(window, -1);
    EXPECT_TRUE(buffer.is_dirty());
    EXPECT_EQ(platform_state().events_something_done, 0);
    EXPECT_EQ(buffer.dirty_x1, 0);
    EXPECT_EQ(buffer.dirty_y2, 47);

    show_window(window);
    // This fill marks only the bottom right corner. The other areas reach the window only if the
    // marks made while it was hidden were kept and joined with this one.
    buffer.fill_rect(60, 40, 63, 47, COLOUR(0xFFFF0000u), 0);
    swap_screens(window, -1);
    EXPECT_FALSE(buffer.is_dirty());
    EXPECT_EQ(platform_state().events_something_done, 1);
    struct PROBE
    {
        int x, y;
        uint32_t rgb;
    };
    // One point from each drawing: the first fill at 0, 0 and 30, 20, the green rectangle at 3, 4,
    // and the corner drawn after showing at 62, 46.
    for (const PROBE& p : {PROBE{0, 0, 0x102030u}, PROBE{3, 4, 0x00FF00u}, PROBE{30, 20, 0x102030u},
                           PROBE{62, 46, 0xFF0000u}})
    {
        uint32_t rgb = 0;
        ASSERT_TRUE(host::read_window_pixel(window, p.x, p.y, rgb));
        EXPECT_EQ(rgb, p.rgb) << p.x << "," << p.y;
    }
}

TEST_F(PlatformWindows, WideBackBuffersUseTheirWholeRow)
{
    // 4100 pixels are 16400 bytes a row: more than 14 bits can count.
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0, sized(4100, 3));
    ASSERT_NE(window, nullptr);
    IMAGE& buffer = app.buffer(0);
    // The stride counts pixels, not bytes. At 4 bytes a pixel a row takes 16400 bytes, and 14 bits
    // reach only 16383.
    EXPECT_GE(buffer.stride, 4100);
    swap_screens(window, -1);
    // Writing through row() does not mark anything dirty, hence the explicit mark below. The two
    // pixels sit at the far end of the last row and the start of the middle one, so a row length
    // cut short would move or lose them.
    buffer.row(2)[4099] = COLOUR(0xFF00FF00u);
    buffer.row(1)[0] = COLOUR(0xFF0000FFu);
    buffer.mark_dirty_area(0, 0, 4099, 2);
    swap_screens(window, -1);
    const auto changed = changed_pixels(window, 0);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 1}, {4099, 2}}));
}

TEST_F(PlatformWindows, BackBuffersAreMadeAnewOnlyForANewSize)
{
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0, sized(32, 16));
    ASSERT_NE(window, nullptr);
    IMAGE& buffer = app.buffer(0);
    void* surface = app.get_data_for_back_buffer(&buffer);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(buffer.external_buffer, 1);
    // A recognisable pixel, to tell a kept buffer from a new one. Position 4, 3 lies inside both
    // sizes, so it can be read again after the change to 20 x 40. The dirty mark is cleared so
    // that a new one would be noticed.
    buffer.row(3)[4] = COLOUR(0xFF123456u);
    buffer.set_not_dirty();

    create_back_buffer(&buffer, 32, 16);
    EXPECT_EQ(app.get_data_for_back_buffer(&buffer), surface);
    EXPECT_EQ(buffer.row(3)[4].argb, 0xFF123456u);
    EXPECT_FALSE(buffer.is_dirty());

    create_back_buffer(&buffer, 20, 40);
    // Only checked for being there: a new surface may be given the address of the old one, so
    // comparing the two pointers would prove nothing.
    EXPECT_NE(app.get_data_for_back_buffer(&buffer), nullptr);
    EXPECT_EQ(buffer.width, 20);
    EXPECT_EQ(buffer.height, 40);
    EXPECT_EQ(buffer.row(3)[4].argb, 0xFF000000u) << "black";
    EXPECT_EQ(buffer.row(39)[19].argb, 0xFF000000u);
    EXPECT_EQ(buffer.dirty_x1, 0);
    EXPECT_EQ(buffer.dirty_y1, 0);
    EXPECT_EQ(buffer.dirty_x2, 19) << "all of it dirty, nothing of the old size";
    EXPECT_EQ(buffer.dirty_y2, 39);
    EXPECT_EQ(buffer.active_x2, 19);
    EXPECT_EQ(buffer.active_y2, 39);
}

TEST_F(PlatformWindows, ReopeningAWindowReconfiguresIt)
{
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0, sized(200, 100));
    ASSERT_NE(window, nullptr);
    // Forgets the calls made by the first opening, so that "restored" and "focal" below must come
    // from the second.
    app.calls.clear();
    EXPECT_EQ(app.open(0, sized(300, 150, 20, 30)), window);
    EXPECT_TRUE(app.called("restored"));
    EXPECT_TRUE(app.called("focal"));
    const host::VIDEO_RECT b = host::window_bounds(window);
    EXPECT_EQ(b.x, 20);
    EXPECT_EQ(b.y, 30);
    EXPECT_EQ(b.w, 300);
    EXPECT_EQ(app.buffer(0).width, 300);

    // Into full-screen mode and out again.
    OPEN_GRAPHICS_SETTINGS full = sized(-1, -1);
    full.full_screen = 1;
    EXPECT_EQ(app.open(0, full), window);
    EXPECT_TRUE(app.full_screen);
    EXPECT_TRUE(platform_display_state().is_full_screen());
    // Full-screen mode is left by opening the same index again with full_screen unset. The window
    // handle stays the same throughout, so handles held elsewhere remain good.
    EXPECT_EQ(app.open(0, sized(300, 150)), window);
    EXPECT_FALSE(app.full_screen);
    EXPECT_FALSE(platform_display_state().is_full_screen());
    EXPECT_EQ(host::window_bounds(window).w, 300);
}

// A window opened with a minimum, re-opened at a size below it with a
// lower minimum (the launcher's 800 x 500 main window becoming its 500 x
// 250 error page), and grown back: the desktop's window takes each size
// its back buffer has.
TEST_F(PlatformWindows, ReopeningBelowTheOldMinimumShrinksTheWindow)
{
    FAKE_WINDOWED_APP& app = make_app();
    // Minimum and maximum both equal the size, so each opening allows exactly one size, and any
    // limit left over from the previous opening would conflict with the next.
    auto limited = [](int16_t w, int16_t h) {
        OPEN_GRAPHICS_SETTINGS s = sized(w, h);
        s.minimum = {w, h};
        s.maximum = {w, h};
        return s;
    };
    void* window = app.open(0, limited(800, 500));
    ASSERT_NE(window, nullptr);
    // Going from 800 x 500 to 500 x 250 breaks the old minimum and going back breaks the old
    // maximum, so the limits have to be replaced in both directions. The last step repeats the
    // shrink after a growth.
    const struct
    {
        int16_t w, h;
    } steps[] = {{500, 250}, {800, 500}, {500, 250}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.w) + " x " + std::to_string(step.h));
        ASSERT_EQ(app.open(0, limited(step.w, step.h)), window);
        const host::VIDEO_RECT b = host::window_bounds(window);
        EXPECT_EQ(b.w, step.w);
        EXPECT_EQ(b.h, step.h);
        EXPECT_EQ(app.buffer(0).width, step.w);
        EXPECT_EQ(app.buffer(0).height, step.h);
    }
}

TEST_F(PlatformWindows, RetitlingAnOpenWindowConvertsTheTextAsOpeningDoes)
{
    FAKE_WINDOWED_APP& app = make_app();
    OPEN_GRAPHICS_SETTINGS settings = sized(200, 100);
    // A single Latin-1 byte, which the window must show as the two-byte UTF-8 form of the same
    // letter.
    settings.title = "Caf\xE9";
    void* window = app.open(0, settings);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(host::window_title(window), "Caf\u00E9");
    struct CASE
    {
        const char* title;
        const char* shown;
    };
    // In the escape run, the hexadecimal code between the two \x01 bytes names the character: 20AC
    // gives the euro sign. The literal is split before the B because \x01B would be read as one
    // hexadecimal escape. A null title gives an empty one.
    const CASE cases[] = {
        {"Quendale Launcher", "Quendale Launcher"},
        {"Caf\xE9 \xC6", "Caf\u00E9 \u00C6"},         // Latin-1 above 0x7F
        {"A\x01,20AC\x01" "B", "A\u20AC" "B"},       // an escape run
        {nullptr, ""},
    };
    for (const CASE& c : cases)
    {
        set_window_title(window, c.title);
        EXPECT_STREQ(host::window_title(window), c.shown) << (c.title ? c.title : "null");
    }
    set_window_title(nullptr, "no window");  // nothing
}

TEST_F(PlatformWindows, ClosingReleasesTheBackBufferAndTheMainWindow)
{
    FAKE_WINDOWED_APP& app = make_app();
    // The first window opened becomes the main one, and opening the second does not change that.
    // Closing the second must likewise leave it alone; only closing the main window itself clears
    // it.
    void* main_window = app.open(0, sized(50, 40));
    void* other = app.open(1, sized(30, 20));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(platform_state().main_window, main_window);

    app.close(1);
    EXPECT_EQ(app.buffer(1).pixels, nullptr);
    EXPECT_EQ(app.get_data_for_back_buffer(&app.buffer(1)), nullptr);
    EXPECT_EQ(platform_state().main_window, main_window);

    app.close(0);
    EXPECT_EQ(platform_state().main_window, nullptr);
    // The next window opened becomes the main window.
    void* next = app.open(2, sized(30, 20));
    EXPECT_EQ(platform_state().main_window, next);
    close_window(nullptr);  // nothing

    // A closed window's back buffer keeps its size; opened again at that
    // size it gets pixels and a surface anew, and what it draws is shown.
    void* again = app.open(1, sized(30, 20));
    ASSERT_NE(again, nullptr);
    // The buffer still says 30 x 20, and for an unchanged size create_back_buffer normally keeps
    // what it has. Here the pixels were released on closing, so the size alone cannot decide
    // whether to make them anew.
    ASSERT_NE(app.buffer(1).pixels, nullptr);
    ASSERT_NE(app.get_data_for_back_buffer(&app.buffer(1)), nullptr);
    swap_screens(again, -1);
    app.buffer(1).fill_rect(2, 2, 2, 2, COLOUR(0xFFFFFFFFu), 0);
    swap_screens(again, -1);
    EXPECT_EQ(changed_pixels(again, 0), (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(PlatformWindows, AClosedFullScreenWindowIsForgottenByTheDisplayState)
{
    FAKE_WINDOWED_APP& app = make_app();
    OPEN_GRAPHICS_SETTINGS full = sized(-1, -1);
    full.full_screen = 1;
    void* window = app.open(0, full);
    ASSERT_NE(window, nullptr);
    // A reference to the shared state, so the checks after the close see what the close did to it.
    UDisplayState& display = platform_display_state();
    ASSERT_TRUE(display.is_full_screen());
    // The window manager may have let go of its flag already.
    app.full_screen = false;
    app.close(0);
    EXPECT_FALSE(display.is_full_screen());
    EXPECT_EQ(display.mWindow, nullptr);
    EXPECT_EQ(display.mFullScreenWindow, nullptr);
    // With no window left the display questions are about the main screen.
    EXPECT_EQ(display.GetDeviceToUse(nullptr), 0);
    EXPECT_EQ(display.GetDeviceWidth(nullptr), host::display_bounds(0).w);
}

TEST_F(PlatformWindows, AWindowlessApplicationOpensNothing)
{
    TARN_APPLICATION::create(0, nullptr);  // the plain fake: not windowed
    // An arbitrary starting value: if either call reported a size, the 7 would be overwritten.
    int16_t w = 7, h = 7;
    OPEN_GRAPHICS_SETTINGS settings = sized(100, 100);
    EXPECT_EQ(open_graphics(nullptr, settings, w, h), nullptr);
    EXPECT_EQ(open_graphics(nullptr, "title", w, h, OPEN_GRAPHICS_SIZES{100, 100}, 0), nullptr);
    EXPECT_EQ(w, 7) << "nothing is reported either";
    // Already has pixels of its own at 10 x 10. Without a windowed application the request for 20
    // x 20 must leave both its size and its ownership as they are.
    IMAGE image(10, 10);
    create_back_buffer(&image, 20, 20);
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.external_buffer, 0);
    swap_screens(nullptr, 0);
    close_window(nullptr);
    EXPECT_EQ(platform_state().main_window, nullptr);
}

TEST_F(PlatformWindows, DesktopGeometry)
{
    host::set_test_desktop(DESKTOP, TOP_PANEL);
    // The desktop size takes no account of the panel, so the height stays 768 and not 744. The
    // start positions do: their height carries the y of 24 where the usable area begins.
    EXPECT_EQ(platform_get_desktop_size(0).width, 1024);
    EXPECT_EQ(platform_get_desktop_size(1).height, 768);
    EXPECT_EQ(platform_get_window_start_positions().width, 0);
    EXPECT_EQ(platform_get_window_start_positions().height, 24);
}
