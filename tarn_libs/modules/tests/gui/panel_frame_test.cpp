// The tabbed panel frame: the tab-less dialog frame of the download page,
// tab rows, selection, the tab menu, overflow, the settings bytes, and the
// rows and icon bars along its edges.
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/tests/gui/gui_control_fixture.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/message.h"
#include "testing/skin_sources.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
    // Each kind of piece has an opaque colour of its own, so one pixel probe tells which kind was
    // drawn at a point. Pieces of one kind share a colour, so a probe cannot tell a first piece
    // from a middle or last one.
    constexpr uint32_t BACKGROUND = 0xFF303030, TOP = 0xFF505050, TITLE = 0xFF206020, CENTRE = 0xFF602020,
                       BOTTOM = 0xFF202060, TAB = 0xFF808000, SELECTED = 0xFFC0C000, SUB = 0xFF008080,
                       ICONS = 0xFF800080, MENU = 0xFF404040;

    // The skin set up here has small round gaps, and the positions the tests expect are sums of
    // them. A frame from make() has its corner at (20, 10), so its inside begins at (22, 12), past
    // the background's gap of 2.
    class PanelFrame : public GUI_CONTROL_TEST
    {
    protected:
        // Every style set and constant of a frame under prefix (empty: none).
        void add_skin(const std::string& prefix)
        {
            // The underscore belongs to the prefix: "DIALOG" gives DIALOG_PANEL_FRAME_TITLE, while
            // an empty prefix must give the bare PANEL_FRAME_TITLE without a leading underscore.
            const std::string p = prefix.empty() ? "" : prefix + "_";
            // Hands back the stored set by reference, so that a caller can add a spacing to the
            // same set in one statement.
            auto set = [&](const char* name, uint32_t colour, int16_t gap) -> WM_STYLE_SET& {
                return add_style_set((p + name).c_str(), colour, gap);
            };
            set("PANEL_FRAME_BACKGROUND", BACKGROUND, 2);
            for (const char* name : {"PANEL_FRAME_TOP_FIRST", "PANEL_FRAME_TOP_LAST", "PANEL_FRAME_TOP_NO_TABS_FIRST",
                                     "PANEL_FRAME_TOP_NO_TABS_LAST", "PANEL_FRAME_TOP_NO_TABS_MID",
                                     "PANEL_FRAME_TOP_MID", "PANEL_FRAME_TOP_MID_SELECTED"})
                set(name, TOP, 4);  // 8 wide when sized by the set, 24 high
            for (const char* name : {"PANEL_FRAME_TAB_FIRST", "PANEL_FRAME_TAB_MID", "PANEL_FRAME_TAB_LAST"})
                set(name, TAB, 2);
            // Selected main and sub tabs share one colour and a gap of 2. The test of long sub
            // tabs recolours its sub styles before building the frame, because it has to tell them
            // apart.
            for (const char* name :
                 {"PANEL_FRAME_TAB_FIRST_SELECTED", "PANEL_FRAME_TAB_MID_SELECTED", "PANEL_FRAME_TAB_LAST_SELECTED",
                  "PANEL_FRAME_SUB_FIRST_SELECTED", "PANEL_FRAME_SUB_MID_SELECTED", "PANEL_FRAME_SUB_LAST_SELECTED"})
                set(name, SELECTED, 2);
            for (const char* name : {"PANEL_FRAME_SUB_FIRST", "PANEL_FRAME_SUB_MID", "PANEL_FRAME_SUB_LAST"})
                set(name, SUB, 0);
            set("PANEL_FRAME_TITLE", TITLE, 3).x_spacing = 4;
            // The gap of 5 insets the content on each side. The x_spacing of 2 is what separates
            // the content from the icon bar when there is one.
            for (const char* name : {"PANEL_FRAME_CENTRE", "PANEL_FRAME_CENTRE_SMALL_BORDER",
                                     "PANEL_FRAME_CENTRE_HOLDER", "PANEL_FRAME_CENTRE_HOLDER_SMALL_BORDER"})
                set(name, CENTRE, 5).x_spacing = 2;
            set("PANEL_FRAME_ICON_BAR", ICONS, 3).y_spacing = 2;
            // Gap 4 insets the objects of the lower row. Only the last piece's holder set gets a
            // spacing, 3, which is the distance between two neighbours in that row.
            for (const char* name : {"PANEL_FRAME_BOTTOM_FIRST", "PANEL_FRAME_BOTTOM_MID", "PANEL_FRAME_BOTTOM_LAST",
                                     "PANEL_FRAME_BOTTOM_FIRST_HOLDER", "PANEL_FRAME_BOTTOM_MID_HOLDER"})
                set(name, BOTTOM, 4);
            set("PANEL_FRAME_BOTTOM_LAST_HOLDER", BOTTOM, 4).x_spacing = 3;
            // These sets have no gap of their own, so the title box is inset by the title area's 3
            // pixels alone.
            for (const char* name : {"PANEL_FRAME_TITLE_TEXT_BOX_WORD", "PANEL_FRAME_TITLE_TEXT_BOX_BACKGROUND",
                                     "PANEL_FRAME_TITLE_TEXT_BOX_GRID"})
                set(name, TITLE, 0);
            // Start positions count from the background's inner edge: the first main tab is at 20
            // + 2 + 10 = 32 and the first sub tab at 20 + 2 + 6 = 28.
            add_constant((p + "PANEL_FRAME_MAIN_TAB_START_X").c_str(), 10);
            add_constant((p + "PANEL_FRAME_MAIN_TAB_X_GAP").c_str(), 2);
            add_constant((p + "PANEL_FRAME_SUB_TAB_START_X").c_str(), 6);
            add_constant((p + "PANEL_FRAME_SUB_TAB_X_GAP").c_str(), 4);
            // With the icon bar's gap of 3 on both sides, a width of 30 leaves 24 pixels in which
            // icons are centred.
            add_constant((p + "PANEL_FRAME_ICON_BAR_WIDTH").c_str(), 30);
        }
        void SetUp() override
        {
            // The base fixture goes first, since add_skin() puts its sets and constants in through
            // that fixture's helpers.
            GUI_CONTROL_TEST::SetUp();
            add_skin("");
            for (const char* name : {"FLOATING_MENU_POPUP", "FLOATING_MENU_TITLE", "FLOATING_MENU_ITEM",
                                     "FLOATING_MENU_ITEM_ALTERNATE", "FLOATING_MENU_SEPARATOR"})
                add_style_set(name, MENU, 1);
        }

        // Selection -1, -1 means no tab is chosen. The settings message and the callback data stay
        // the caller's, and the frame writes to the message when it is destroyed, so the message
        // must live at least that long.
        PANEL_FRAME* make(int16_t w, int16_t h, const char* title, const std::vector<PANEL_FRAME_TAB>& tabs,
                          int32_t sel = -1, int32_t sel2 = -1, char flags = 0, const char* prefix = nullptr,
                          MESSAGE* settings = nullptr, WM_SCREEN_OBJECT::HANDLE_CALLBACK cb = nullptr,
                          void* data = nullptr)
        {
            // The constructor takes inclusive corners, hence the - 1: 400 by 300 covers x 20 to
            // 419 and y 10 to 309. An empty tab list is passed as a null pointer with count 0.
            auto* frame = new PANEL_FRAME(20, 10, static_cast<int16_t>(20 + w - 1), static_cast<int16_t>(10 + h - 1),
                                          title, tabs.empty() ? nullptr : tabs.data(),
                                          static_cast<int32_t>(tabs.size()), sel, sel2, flags, prefix, settings, cb,
                                          data, nullptr, 0);
            // From here the frame belongs to the window's area. A test that wants it gone earlier
            // calls remove_object(frame, 1, 0) and must not delete it directly.
            area().add_object(frame, 0);
            return frame;
        }

        // Makes a textless box of a known size for the rows and icon columns. It belongs to the
        // caller until a frame accepts it, so a test must delete a box that was refused.
        static WM_SCRIPT* label(int16_t w, int16_t h, uint32_t colour, WM_STYLE_SET& style)
        {
            auto* l = new WM_SCRIPT(0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1), style, "", 0);
            // Set after construction, so it replaces the style's colour and the box can be found
            // by its pixels.
            l->background_colour = COLOUR(colour);
            return l;
        }
        // Relies on the bare-named skin from SetUp. The result of the lookup is used unchecked, so
        // this must not be called once the store has been cleared.
        WM_STYLE_SET& plain() { return *store->find_style_set("PANEL_FRAME_TITLE", nullptr); }
    };

    // The main tab (1, 5) with sub tabs (11, 5) and (12, 5), then the main
    // tab (2, 6) without sub tabs.
    std::vector<PANEL_FRAME_TAB> two_mains()
    {
        // The second field is the level, 0 for a main tab and 1 for a sub tab, and a sub tab
        // belongs to the main tab before it, so the order matters. Beta is entry 3 of this flat
        // list, which is why tests read tabs[3].
        return {{"Alpha", 0, 1, 5, 0}, {"One", 1, 11, 5, 0}, {"Two", 1, 12, 5, 0}, {"Beta", 0, 2, 6, 0}};
    }

    struct COUNTER
    {
        int calls = 0;
        // A plain function without an object, so the count is reached through the data pointer.
        // That pointer must be the address of the COUNTER given to the frame.
        static WM_MESG count(WM_SCREEN_OBJECT*, void* data, void*)
        {
            ++static_cast<COUNTER*>(data)->calls;
            return 1;
        }
    };
}

// The download page's frame: prefix DIALOG, no tabs, flags 0, a title.
TEST_F(PanelFrame, DialogFrameWithoutTabs)
{
    add_skin("DIALOG");
    PANEL_FRAME* frame = make(400, 300, "Currently Downloading", {}, -1, -1, 0, "DIALOG");
    pass();
    save_picture("panel_frame_dialog");

    EXPECT_TRUE(frame->tab_buttons.empty());
    EXPECT_EQ(frame->tab_menu, nullptr);
    ASSERT_NE(frame->title_area, nullptr);
    ASSERT_NE(frame->get_title(), nullptr);
    EXPECT_STREQ(frame->get_title(), "Currently Downloading");
    EXPECT_STREQ(frame->prefix, "DIALOG");
    EXPECT_NE(frame->kind_flags & 0x4000u, 0u);

    // Background gap 2, the strip 24 high under no tab row, the bottom strip
    // 24 high, centre gap 5.
    EXPECT_EQ(frame->title_area->x, 20 + 2);
    // Without a tab row the title strip lies directly under the background's gap, at y 12, and
    // takes the full inner width, 396.
    EXPECT_EQ(frame->title_area->y, 10 + 2);
    EXPECT_EQ(frame->title_area->width, 400 - 4);
    EXPECT_EQ(frame->title_area->height, 24);
    // The centre fills what the two strips leave: it starts at 12 + 24 = 36 and ends at 310 - 2 -
    // 24 = 284, so it is 248 high.
    EXPECT_EQ(frame->centre->y, 10 + 2 + 24);
    EXPECT_EQ(frame->centre->y + frame->centre->height, 10 + 300 - 2 - 24);
    // The content starts at (27, 41) and is 386 wide. Its height of 262 takes it down to y 303,
    // five pixels above the background's inner edge at 308 and well past the centre's end at 284.
    EXPECT_EQ(frame->get_internal_x(), 20 + 2 + 5);
    EXPECT_EQ(frame->get_internal_y(), 10 + 2 + 24 + 5);
    EXPECT_EQ(frame->get_internal_width(), 400 - 4 - 10);
    // Without flag 0x02 the content reaches down over the bottom strip.
    EXPECT_EQ(frame->get_internal_height(), 300 - 4 - 24 - 10);
    // The three bottom pieces must tile x 22 to 418 without a hole or an overlap: each begins
    // exactly where the one before ends.
    EXPECT_EQ(frame->bottom_first->x, 22);
    EXPECT_EQ(frame->bottom_last->x + frame->bottom_last->width, 20 + 400 - 2);
    EXPECT_EQ(frame->bottom_mid->x, frame->bottom_first->x + frame->bottom_first->width);
    EXPECT_EQ(frame->bottom_mid->x + frame->bottom_mid->width, frame->bottom_last->x);

    // Generic adds land in the centre.
    auto* content = label(10, 10, 0xFFFFFFFF, plain());
    // The object is handed to the frame but becomes a child of centre_holder, so code that walks
    // up from content meets the holder before the frame.
    frame->add_object(content, 1);
    EXPECT_EQ(content->parent, frame->centre_holder);

    // Window coordinates. (23, 13) is inside the title area's 3-pixel gap, which starts at (22,
    // 12), so no title text can cover it. (419, 309) is the last pixel of the frame, which pins
    // down the inclusive size.
    struct PROBE
    {
        int px, py;
        uint32_t colour;
        const char* why;
    } const probes[] = {
        {20, 10, BACKGROUND, "the background's corner"},
        {23, 13, TITLE, "the title area's left gap"},
        {200, 200, CENTRE, "the centre"},
        {25, 300, BOTTOM, "the bottom strip"},
        {419, 309, BACKGROUND, "the background's far corner"},
        {10, 5, BACKDROP, "outside the frame"},
    };
    for (const PROBE& p : probes)
        EXPECT_EQ(pixel(p.px, p.py), p.colour) << p.why;
}

// The same frame in the default skin's own style sets, built from the
// skin's staged sources (with their art) as the skin loader builds them,
// for a person to look at: the pieces must join into one frame.
TEST_F(PanelFrame, DialogFrameInTheDefaultSkin)
{
    const std::string staged = STAGED_LAUNCHER_DATA;
    // The staged data is made by the build, so a build without it skips this test and does not
    // fail.
    if (!std::filesystem::is_directory(staged + "/skins/viredudi/style_sets/frame"))
        GTEST_SKIP() << "the launcher's data is not staged in this build";
    const std::string base = hx_testing::make_temp_dir("skin_program");
    // The link makes the staged data appear as the "data" folder of a temporary program folder,
    // without copying it.
    std::filesystem::create_directory_symlink(staged, base + "/data");
    DISK_MANAGER::set_base_folder_for_tests(base.c_str());
    // Drops the flat test skin from SetUp, so that a style set found from here on can only come
    // from the skin's sources.
    store->clear();
    WM_STYLE_SET::cache_flags = 1;
    WM_STYLE_SET::cache_ibox_data = 1;
    DISK_MANAGER skin;
    ASSERT_TRUE(skin_sources::open_default_skin(skin));
    // The loader returns a text that is empty on success. Comparing it with "" makes a failure
    // print the loader's own message.
    EXPECT_EQ(skin_sources::load_from_sources(*store, skin), "");
    ASSERT_NE(store->find_style_set("DIALOG_PANEL_FRAME_BACKGROUND", nullptr), nullptr);

    PANEL_FRAME* frame = make(460, 300, "Currently Downloading", {}, -1, -1, 0, "DIALOG");
    pass();
    save_picture("panel_frame_dialog_skin");
    // Real art has no single known colour, so these checks only ask whether the backdrop was
    // covered. (250, 150) and (250, 300) lie inside the frame's 20 to 479 by 10 to 309.
    EXPECT_NE(pixel(250, 150), BACKDROP) << "the centre is drawn";
    EXPECT_NE(pixel(250, 300), BACKDROP) << "the bottom strip is drawn";
    EXPECT_EQ(pixel(10, 5), BACKDROP) << "nothing outside the frame";
    ASSERT_NE(frame->title_area, nullptr);
    EXPECT_STREQ(frame->get_title(), "Currently Downloading");
    // The content sits inside the frame, below the title strip.
    EXPECT_GT(frame->get_internal_y(), frame->title_area->y);
    EXPECT_LT(frame->get_internal_x() + frame->get_internal_width(), 20 + 460);
    EXPECT_GT(frame->get_internal_height(), 100);
    // The frame goes before the store is cleared, so that no control built from these style sets
    // is still on the window when they vanish.
    area().remove_object(frame, 1, 0);
    store->clear();
    WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
    WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
    // The base folder is set through a static function and would otherwise stay on the temporary
    // folder for later tests in the same process.
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
}

TEST_F(PanelFrame, OneTabHasNoButtonsButAMenuAndItsNameAsTitle)
{
    // With a single tab there is nothing to choose between, so no row is built, yet the menu still
    // gets its one item. The title argument is null here, which is why the tab's name can step in.
    PANEL_FRAME* frame = make(400, 200, nullptr, {{"Only", 0, 3, 4, 0}});
    EXPECT_TRUE(frame->tab_buttons.empty());
    ASSERT_NE(frame->tab_menu, nullptr);
    EXPECT_EQ(frame->tab_menu->item_count, 1);
    EXPECT_TRUE(frame->tab_menu->owned_elsewhere);
    ASSERT_NE(frame->get_title(), nullptr);
    EXPECT_STREQ(frame->get_title(), "Only");
    // Without a tab row the title starts at the background's left gap.
    EXPECT_EQ(frame->title_area->x, 22);
}

TEST_F(PanelFrame, NullTabsWithACountAreNoTabs)
{
    PANEL_FRAME_TAB tab("x", 0, 1, 1, 0);
    // Calls the constructor directly, because make() takes the count from the list and cannot
    // produce a null pointer with a count of 5. The frame must bring the count down to 0, or a
    // loop over the tabs would read through null.
    auto* frame = new PANEL_FRAME(0, 0, 299, 199, "T", nullptr, 5, -1, -1, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0);
    area().add_object(frame, 0);
    EXPECT_EQ(frame->tab_count, 0);
    EXPECT_EQ(frame->tab_menu, nullptr);
    (void)tab;
}

TEST_F(PanelFrame, MainTabTakesItsFirstSubTabsPairAndSelectionGoesToItsMain)
{
    struct CASE
    {
        // Alpha starts as (1, 5). Building the frame first gives it the pair of its first sub tab,
        // (11, 5). A selection of (12, 5) names the second sub tab, and that pair then replaces
        // the one in Alpha.
        int32_t sel, sel2;
        int32_t main_id, main_second;
        const char* why;
    } const cases[] = {
        {-1, -1, 11, 5, "no selection: the main tab leads to its first sub tab"},
        {12, 5, 12, 5, "a selected sub tab's id goes to its main tab, which first took (11, 5)"},
    };
    for (const CASE& c : cases)
    {
        PANEL_FRAME* frame = make(500, 200, nullptr, two_mains(), c.sel, c.sel2);
        EXPECT_EQ(frame->tabs[0].id, c.main_id) << c.why;
        EXPECT_EQ(frame->tabs[0].second_id, c.main_second) << c.why;
        // Beta has no sub tabs to take a pair from, so its id stays 2 in both cases.
        EXPECT_EQ(frame->tabs[3].id, 2) << c.why;
        area().remove_object(frame, 1, 0);
    }
}

TEST_F(PanelFrame, TabRowsMenuAndDisabledTabs)
{
    std::vector<PANEL_FRAME_TAB> tabs = two_mains();
    // A negative id marks a tab as disabled: it keeps its place in the row and in the menu but
    // cannot be chosen.
    tabs.push_back({"Gamma", 0, -7, 1, 0});
    PANEL_FRAME* frame = make(600, 200, "Title", tabs, 12, 5);
    pass();
    save_picture("panel_frame_tabs");

    // Three main tabs and the two sub tabs of the selected first one.
    ASSERT_EQ(frame->tab_buttons.size(), 5u);
    // The buttons are ordered by row, not as in the list: the main tabs Alpha, Beta and Gamma are
    // 0 to 2, and the sub tabs One and Two follow as 3 and 4.
    EXPECT_STREQ(frame->tab_buttons[0]->text, "Alpha");
    EXPECT_STREQ(frame->tab_buttons[3]->text, "One");
    EXPECT_EQ(frame->tab_buttons[0]->x, 20 + 2 + 10);
    EXPECT_EQ(frame->tab_buttons[0]->y, 10 + 2);
    EXPECT_EQ(frame->tab_buttons[2]->enabled, 0) << "a negative id is disabled in the row";
    EXPECT_EQ(frame->tab_buttons[0]->enabled, 1);
    // The sub row starts after the sub start x; the title follows it and is
    // right-aligned because sub tabs exist.
    EXPECT_EQ(frame->tab_buttons[3]->x, 20 + 2 + 6);
    // The right edge of the title box stops 3 pixels short of the title area's, which is the
    // area's own gap.
    EXPECT_EQ(frame->title_box->x + frame->title_box->get_width(),
              frame->title_area->x + frame->title_area->width - 3);

    // Menu: "Alpha - One", "Alpha - Two", separator, "Beta", separator, "Gamma".
    ASSERT_NE(frame->tab_menu, nullptr);
    int buttons = 0;
    WM_BUTTON* gamma = nullptr;
    // Separators are rows too, but get_button() returns null for them, so six menu rows yield only
    // four buttons. Alpha has no entry of its own, since its sub tabs stand for it.
    for (int16_t row = 0; row < frame->tab_menu->item_count; ++row)
    {
        if (WM_BUTTON* b = frame->tab_menu->get_button(row))
        {
            ++buttons;
            // Found by its text, as its row number would shift with the number of separators
            // before it.
            if (std::string(b->text) == "Gamma")
                gamma = b;
            if (buttons == 1)
            {
                EXPECT_STREQ(b->text, "Alpha - One");
            }
        }
    }
    EXPECT_EQ(buttons, 4);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->enabled, 0) << "a negative id is disabled in the menu";
}

TEST_F(PanelFrame, ClickingTheSelectedTabDoesNotCallTheOwner)
{
    COUNTER counter;
    PANEL_FRAME* frame = make(600, 200, nullptr, two_mains(), 12, 5, 0, nullptr, nullptr, COUNTER::count, &counter);
    pass();
    ASSERT_EQ(frame->tab_buttons.size(), 4u);
    WM_BUTTON* two = frame->tab_buttons[3];  // sub tab (12, 5), the selection
    // A click on the current selection stops before the callback, and the count stays 0. The later
    // click on Beta must then bring it to exactly 1.
    click(two->x + 2, two->y + 2);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(frame->selected_id, 12);

    WM_BUTTON* beta = frame->tab_buttons[1];
    click(beta->x + 2, beta->y + 2);
    EXPECT_EQ(counter.calls, 1);
    // The click itself stores the new pair in the frame, so the owner need not set the selection.
    EXPECT_EQ(frame->selected_id, 2);
    EXPECT_EQ(frame->selected_second_id, 6);
}

TEST_F(PanelFrame, RightClickPopsTheTabMenuAndActivationFindsThePair)
{
    PANEL_FRAME* frame = make(600, 200, nullptr, two_mains(), 12, 5);
    pass();
    WM_BUTTON* beta = frame->tab_buttons[1];
    ASSERT_FALSE(frame->tab_menu->is_modal_object());
    // A right click is spelled out as three events with a pass after each: the pointer first moves
    // over the tab, then the button goes down, then up. The menu should be open once the sequence
    // is done.
    for (host::EVENT_KIND kind : {host::EVENT_KIND::MOUSE_MOTION, host::EVENT_KIND::MOUSE_DOWN,
                                  host::EVENT_KIND::MOUSE_UP})
    {
        host::EVENT e;
        e.kind = kind;
        e.button = host::MOUSE_BUTTON_RIGHT;
        e.x = beta->x + 3;
        e.y = beta->y + 3;
        e.window = manager->get_window_handle(0);
        dispatch_event(e);
        pass();
    }
    EXPECT_TRUE(frame->tab_menu->is_modal_object());
    // The menu opens at the pointer, 3 pixels into the button, and not at the button's edge.
    EXPECT_EQ(frame->tab_menu->x, beta->x + 3);
    save_picture("panel_frame_tab_menu");

    // A button is found by both numbers of its pair. (2, 6) is Beta; (2, 7) matches only the first
    // number and must change nothing.
    frame->set_tab_activated(2, 6, 1);
    EXPECT_EQ(beta->activated, 1);
    frame->set_tab_activated(2, 7, 1);  // no such pair
    EXPECT_EQ(frame->tab_buttons[0]->activated, 0);
    // Deleting the frame with its menu shown takes the menu off the window.
    area().remove_object(frame, 1, 0);
    // One more pass with the frame gone, which would trip over the menu if the window still held
    // it.
    pass();
}

TEST_F(PanelFrame, OverflowingMainTabsShrinkWithHints)
{
    std::vector<PANEL_FRAME_TAB> tabs;
    for (int i = 0; i < 4; ++i)
        tabs.push_back({"A rather long tab name", 0, i, 0, 0});
    PANEL_FRAME* frame = make(300, 200, nullptr, tabs);
    ASSERT_EQ(frame->tab_buttons.size(), 4u);
    // The width one tab wants: a gap of 2 on each side and 22 characters in a font where each is
    // advance pixels wide.
    const int natural = 2 + 2 + 22 * advance;
    for (WM_BUTTON* b : frame->tab_buttons)
    {
        EXPECT_LT(b->width, natural);
        EXPECT_GT(b->width, 0);
        // The shortened button can no longer show its whole name, so the full text must be
        // available as its hint.
        ASSERT_NE(b->get_hint_text(), nullptr);
        EXPECT_STREQ(b->get_hint_text(), "A rather long tab name");
    }
}

TEST_F(PanelFrame, OverflowPercentageStaysWithinOneToNinetyNine)
{
    struct CASE
    {
        // The result is the numerator as a percentage of the divisor, held within 1 to 99: 500
        // over 300 would be 166 and becomes 99. A result of 100 is kept for a divisor of zero or
        // less and means that nothing is shrunk.
        int32_t numerator, divisor, expected;
        const char* why;
    } const cases[] = {
        {63, 100, 63, "an ordinary shrink"},
        {500, 300, 99, "over 127 would have wrapped as a signed byte"},
        {-20, 100, 1, "a negative numerator"},
        {50, 0, 100, "no divisor: no shrink"},
        {50, -10, 100, "a negative divisor: no shrink"},
        {0, 100, 1, "never zero width"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(PANEL_FRAME::overflow_percentage(c.numerator, c.divisor), c.expected) << c.why;
}

TEST_F(PanelFrame, OverWideTitleIsNarrowedToTheArea)
{
    PANEL_FRAME* frame = make(140, 100, "A title far wider than the title area can hold", {});
    ASSERT_NE(frame->title_box, nullptr);
    // The title area is 140 - 4 = 136 wide, and its gap of 3 on both sides leaves 130 for the
    // title box.
    const int inner = frame->title_area->width - 6;
    EXPECT_EQ(frame->title_box->get_width(), inner);
    EXPECT_EQ(frame->title_box->x, frame->title_area->x + 3);
}

TEST_F(PanelFrame, SettingsBytesInBothOrders)
{
    struct CASE
    {
        // Five 32-bit values: the number of main tabs, 2, then a pair for each. Alpha is stored as
        // (11, 5), the pair of its first sub tab, and Beta as (2, 6).
        BYTEORDER_TYPE order;
        const char* hex;
    } const cases[] = {
        {BYTEORDER_BIG, "00000002 0000000b 00000005 00000002 00000006"},
        {BYTEORDER_LITTLE, "02000000 0b000000 05000000 02000000 06000000"},
    };
    for (const CASE& c : cases)
    {
        MESSAGE settings;
        settings.byte_order = c.order;
        PANEL_FRAME* frame = make(500, 200, nullptr, two_mains(), -1, -1, 0, nullptr, &settings);
        // The frame writes its settings when it is destroyed, so it has to go before the buffer is
        // compared.
        area().remove_object(frame, 1, 0);
        std::string expected = c.hex;
        std::erase(expected, ' ');
        // Compared with an explicit length, because the data is full of zero bytes and a C string
        // would end at the first one.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.get_buffer()),
                              static_cast<size_t>(settings.get_length())),
                  hx_testing::hex_bytes(expected));
    }
}

TEST_F(PanelFrame, ReadingSettingsAppliesIdsByIdentifier)
{
    PANEL_FRAME* frame = make(500, 200, nullptr, two_mains());
    MESSAGE pairs;
    // A count of 2, then the pairs (12, 5) and (2, 6). The id 12 belongs to a sub tab of Alpha, so
    // it ends up in tabs[0].
    for (uint32_t v : {2u, 12u, 5u, 2u, 6u})
        pairs << v;
    // Writing leaves the position at the end, so the message is rewound before it is read.
    pairs.set_pos(0, 0);
    EXPECT_TRUE(frame->read_settings_from_data_device(pairs));
    EXPECT_EQ(frame->tabs[0].id, 12);
    EXPECT_EQ(frame->tabs[0].second_id, 5) << "the second value is not applied";
    EXPECT_EQ(frame->tabs[3].id, 2);

    // A hostile count with two pairs behind it: two pairs apply, the read
    // then fails at the end of the data.
    MESSAGE hostile;
    // The count promises far more pairs than the two that follow. Both name sub tabs of Alpha, so
    // the later one, 12, is what remains when the read gives up.
    for (uint32_t v : {0xFFFFFFFFu, 11u, 5u, 12u, 5u})
        hostile << v;
    hostile.set_pos(0, 0);
    EXPECT_FALSE(frame->read_settings_from_data_device(hostile));
    EXPECT_EQ(frame->tabs[0].id, 12);

    // The constructor undoes a failed restore.
    PANEL_FRAME* fresh = make(500, 200, nullptr, two_mains(), -1, -1, 0, nullptr, &hostile);
    // A direct read keeps what it applied before failing, but the constructor goes back to the
    // default, the first sub tab's 11. The two pairs, if kept, would have left 12.
    EXPECT_EQ(fresh->tabs[0].id, 11);
    area().remove_object(fresh, 1, 0);
    EXPECT_EQ(hostile.get_length(), 20) << "the destructor wrote the settings back";
}

// ---- rows and icon bars

TEST_F(PanelFrame, UpperRowShrinksFromNaturalWidthsRightToLeft)
{
    // Inner title width 100: background gap 2 and title gap 3 on each side.
    PANEL_FRAME* frame = make(110, 120, nullptr, {});
    ASSERT_NE(frame->title_area, nullptr);
    // The widths 40, 50 and 60 with two spacings of 4 need 158 pixels where 100 are free. That is
    // 63 percent, and 25.2, 31.5 and 37.8 are cut down to 25, 31 and 37.
    WM_SCRIPT* a = label(40, 10, 0xFFFF0000, plain());
    WM_SCRIPT* b = label(50, 10, 0xFF00FF00, plain());
    WM_SCRIPT* c = label(60, 10, 0xFF0000FF, plain());
    frame->add_upper_frame_objects({a, nullptr, b, c});
    const int right = frame->title_area->x + frame->title_area->width - 3;
    // The second round checks that a new layout starts from the natural widths. Starting from the
    // shrunk ones, 25 + 31 + 37 + 8 = 101 would again be too wide, and a would drop to 24 at 99
    // percent.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(a->width, 25);
        EXPECT_EQ(b->width, 31);
        EXPECT_EQ(c->width, 37);
        EXPECT_EQ(a->x + a->width, right);
        EXPECT_EQ(b->x + b->width, a->x - 4);
        EXPECT_EQ(c->x + c->width, b->x - 4);
        // Centred in the strip's inner height: 24 - 6 = 18, less the object's 10, leaves 4 above
        // it, so y is 12 + 3 + 4 = 19.
        EXPECT_EQ(a->y, frame->title_area->y + 3 + (24 - 6 - 10) / 2);
        frame->show_upper_frame_objects();
    }
    EXPECT_EQ(frame->upper_frame_objects.size(), 3u) << "null entries are skipped";

    // Resizing through the frame makes the new width natural.
    frame->resize_upper_frame_object(a, 10, 10);
    EXPECT_EQ(frame->upper_frame_widths[0], 10);
    // Never added to the row, so the frame must ignore the request to resize it, and the test
    // deletes it itself.
    WM_SCRIPT* stranger = label(5, 5, 0, plain());
    frame->resize_upper_frame_object(stranger, 30, 30);
    EXPECT_EQ(stranger->width, 5);
    delete stranger;
}

TEST_F(PanelFrame, IndexedAddsAndFind)
{
    PANEL_FRAME* frame = make(300, 120, nullptr, {});
    WM_SCRIPT* a = label(20, 10, 0, plain());
    WM_SCRIPT* b = label(20, 10, 0, plain());
    WM_SCRIPT* c = label(20, 10, 0, plain());
    frame->add_upper_frame_object(a);
    // An index past the end appends. With c then put in at 0, the order is c, a, b.
    frame->add_upper_frame_object(7, b);
    frame->add_upper_frame_object(0, c);
    EXPECT_EQ(frame->find_upper_frame_object(c), 0);
    EXPECT_EQ(frame->find_upper_frame_object(a), 1);
    EXPECT_EQ(frame->find_upper_frame_object(b), 2);
    EXPECT_GT(c->x, a->x) << "index 0 is the rightmost";
    EXPECT_EQ(frame->find_upper_frame_object(frame->title_area), -1);
}

TEST_F(PanelFrame, UnmetPreconditionsLeaveTheObjectAlone)
{
    // A frame 90 pixels wide gets no title area, though 110 is enough for one. The upper row has
    // no place without it, just as the lower row and the icon columns need their flags.
    PANEL_FRAME* narrow = make(90, 120, nullptr, {});
    EXPECT_EQ(narrow->title_area, nullptr);
    PANEL_FRAME* plain_frame = make(300, 120, nullptr, {});
    WM_SCRIPT* object = label(20, 10, 0, plain());
    // One object is offered to four rows that cannot take it. A refusal must leave its parent null
    // and must not take it over, as the test deletes it at the end.
    narrow->add_upper_frame_object(object);
    plain_frame->add_lower_frame_object(object);
    plain_frame->add_upper_icon_bar_object(object);
    plain_frame->add_lower_icon_bar_object(0, object);
    EXPECT_EQ(object->parent, nullptr);
    EXPECT_TRUE(narrow->upper_frame_objects.empty());
    EXPECT_TRUE(plain_frame->lower_frame_objects.empty());
    // Clearing a row that was never built has to be harmless.
    narrow->clear_upper_frame_objects();
    plain_frame->clear_lower_frame_objects();
    plain_frame->clear_upper_icon_bar_objects();
    delete object;  // still ours: ASan reports a double delete otherwise
}

TEST_F(PanelFrame, ClearingTheUpperRowKeepsTheTitle)
{
    PANEL_FRAME* frame = make(300, 120, "Keep me", {});
    frame->add_upper_frame_object(label(20, 10, 0, plain()));
    // The title lives in the same title area as the row's objects, so clearing must take out only
    // the row's own. Setting a new title afterwards shows that the title box still works.
    frame->clear_upper_frame_objects();
    EXPECT_TRUE(frame->upper_frame_objects.empty());
    ASSERT_NE(frame->get_title(), nullptr);
    EXPECT_STREQ(frame->get_title(), "Keep me");
    frame->set_title("Again", 1);
    EXPECT_STREQ(frame->get_title(), "Again");
    pass();
}

TEST_F(PanelFrame, LowerRowWidensTheLastBottomPieceLeftwards)
{
    PANEL_FRAME* frame = make(400, 200, nullptr, {}, -1, -1, PANEL_FRAME::LOWER_FRAME);
    WM_SCRIPT* a = label(30, 10, 0xFFFF0000, plain());
    WM_SCRIPT* b = label(40, 10, 0xFF00FF00, plain());
    // Here the first object is the leftmost, while the upper row counts from the right.
    frame->add_lower_frame_objects({a, b});
    pass();
    save_picture("panel_frame_lower_row");
    WM_SCRIPT* last = frame->bottom_last;
    // The piece grows to 81 pixels for the two objects, their spacing and its gaps. Its right edge
    // stays at 418, so its left edge moves to 337 and the middle piece gives up the difference.
    EXPECT_EQ(last->width, 4 + 30 + 3 + 40 + 4);
    EXPECT_EQ(last->x + last->width, 20 + 400 - 2);
    EXPECT_EQ(last->y + last->height, 10 + 200 - 2);
    EXPECT_EQ(frame->bottom_mid->x, frame->bottom_first->x + frame->bottom_first->width);
    EXPECT_EQ(frame->bottom_mid->x + frame->bottom_mid->width, last->x);
    EXPECT_EQ(a->x, last->x + 4);
    EXPECT_EQ(b->x, a->x + 30 + 3);
    // The strip's inner height is 24 - 8 = 16, so an object 10 high gets 3 pixels above it, at y
    // 184 + 4 + 3 = 191.
    EXPECT_EQ(a->y, last->y + 4 + (24 - 8 - 10) / 2);
    EXPECT_EQ(pixel(a->x, a->y), 0xFFFF0000u);
}

TEST_F(PanelFrame, IconColumnsStackFromBothEndsAndClearSeparately)
{
    PANEL_FRAME* frame = make(400, 300, nullptr, {}, -1, -1, PANEL_FRAME::ICON_BAR);
    ASSERT_NE(frame->icon_bar, nullptr);
    WM_SCRIPT* bar = frame->icon_bar;
    EXPECT_EQ(bar->width, 30);
    EXPECT_EQ(bar->x + bar->width, frame->centre->x + frame->centre->width - 5);
    // The content is 354 wide, from x 27 to 381. After the centre's spacing of 2 the bar begins at
    // 383 and ends at 413.
    EXPECT_EQ(frame->get_internal_width(), 400 - 4 - 10 - 30 - 2);

    WM_SCRIPT* up1 = label(10, 12, 0xFFFF0000, plain());
    WM_SCRIPT* up2 = label(14, 8, 0xFF00FF00, plain());
    WM_SCRIPT* low1 = label(20, 6, 0xFF0000FF, plain());
    WM_SCRIPT* low2 = label(16, 9, 0xFFFFFF00, plain());
    frame->add_upper_icon_bar_objects({up1, up2});
    frame->add_lower_icon_bar_objects({low1, low2});
    pass();
    save_picture("panel_frame_icon_bar");
    struct CASE
    {
        // The upper column grows down and the lower one grows up, each with a spacing of 2. For
        // low2 the space below is the gap 3, low1's height 6 and the spacing 2, so its lower edge
        // is 11 above the bar's end.
        WM_SCRIPT* object;
        int x, y;
        const char* why;
    } const cases[] = {
        {up1, bar->x + 3 + (24 - 10) / 2, bar->y + 3, "first from the top"},
        {up2, bar->x + 3 + (24 - 14) / 2, bar->y + 3 + 12 + 2, "below the first"},
        {low1, bar->x + 3 + (24 - 20) / 2, bar->y + bar->height - 6 - 3, "first at the bottom"},
        {low2, bar->x + 3 + (24 - 16) / 2, bar->y + bar->height - 9 - (3 + 2 + 6), "above it"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(c.object->x, c.x) << c.why;
        EXPECT_EQ(c.object->y, c.y) << c.why;
    }
    // The columns share one parent, the bar, so clearing one must go by its own list and not by
    // the bar's children. After this up1 and up2 are not used again.
    frame->clear_upper_icon_bar_objects();
    EXPECT_TRUE(frame->upper_icon_bar_objects.empty());
    ASSERT_EQ(frame->lower_icon_bar_objects.size(), 2u);
    EXPECT_EQ(low1->parent, bar) << "the other column lives on";
    frame->show_lower_icon_bar_objects();
    pass();
}

// A row of four long sub tabs in a narrow frame: the first and last in
// their own styles, the two between in the MID style; too wide for the
// strip, the row is shrunk by one percentage and each tab shows its full
// name as a hint.
TEST_F(PanelFrame, LongSubTabRowsUseTheMidStyleAndShrinkWithHints)
{
    constexpr uint32_t SUB_FIRST = 0xFF008000, SUB_MID = 0xFF00A0A0, SUB_LAST_SELECTED = 0xFFE0E000;
    // The colours are changed in the store before make(), because the buttons take them from the
    // style sets when they are built.
    store->find_style_set("PANEL_FRAME_SUB_FIRST", nullptr)->bg_colour = COLOUR(SUB_FIRST);
    store->find_style_set("PANEL_FRAME_SUB_MID", nullptr)->bg_colour = COLOUR(SUB_MID);
    store->find_style_set("PANEL_FRAME_SUB_LAST_SELECTED", nullptr)->bg_colour = COLOUR(SUB_LAST_SELECTED);
    const char* const names[] = {"First long sub tab", "Second long sub tab", "Third long sub tab",
                                 "Fourth long sub tab"};
    std::vector<PANEL_FRAME_TAB> tabs{{"Main", 0, 1, 0, 0}};
    for (int i = 0; i < 4; ++i)
        tabs.push_back({names[i], 1, 11 + i, 0, 0});
    tabs.push_back({"Other", 0, 2, 0, 0});
    PANEL_FRAME* frame = make(300, 200, "T", tabs, 14, 0);
    pass();
    save_picture("panel_frame_long_sub_tabs");

    ASSERT_EQ(frame->tab_buttons.size(), 6u) << "two main tabs and the four sub tabs of the first";
    // The selection (14, 0) is the fourth sub tab, so the last one is expected in the selected
    // style.
    const uint32_t styles[] = {SUB_FIRST, SUB_MID, SUB_MID, SUB_LAST_SELECTED};
    int right = 0;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(names[i]);
        // The first two buttons are the main tabs Main and Other, so the sub tabs start at index
        // 2.
        WM_BUTTON* sub = frame->tab_buttons[static_cast<size_t>(2 + i)];
        EXPECT_STREQ(sub->text, names[i]);
        EXPECT_EQ(sub->background_colour.argb, styles[i]);
        int in_style = 0;
        // Counts the pixels in the tab's background colour. More than half is enough, since the
        // text covers some of them.
        for (int py = sub->y; py < sub->y + sub->height; ++py)
            for (int px = sub->x; px < sub->x + sub->width; ++px)
                in_style += pixel(px, py) == styles[i];
        EXPECT_GT(in_style, sub->width * sub->height / 2) << "drawn in its style";
        // The width of the text alone, without any style gap. A tab narrower than this cannot show
        // its name in full.
        const int natural = fonts->get_string_width(0, SIZE, SIZE, names[i], -1, 0);
        EXPECT_GT(sub->width, 0);
        EXPECT_LT(sub->width, natural) << "shrunk";
        ASSERT_NE(sub->get_hint_text(), nullptr);
        EXPECT_STREQ(sub->get_hint_text(), names[i]);
        // right is the last pixel of the tab before, so an equal x would already be an overlap.
        EXPECT_GT(sub->x, right) << "in order, apart";
        right = sub->x + sub->width - 1;
    }
    // The last top piece is 8 wide inside the background's 2-pixel gap.
    EXPECT_LT(right, frame->x + 300 - 2 - 8) << "the row ends before the last top piece";
    // The main tabs fit and keep their sizes and no hint.
    EXPECT_EQ(frame->tab_buttons[0]->get_hint_text(), nullptr);
}
