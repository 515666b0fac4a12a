// Windows and their records: size limits, titles, the platform window's
// states, the interaction state, and how dirty rectangles are collected
// and merged.
#include "tarn_libs/modules/tests/winman/wm_test_app.h"

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"

#include <string>
#include <vector>

namespace
{
    // A region as (left, top, right, bottom), the order the callers pass.
    struct RECT
    {
        int16_t left, top, right, bottom;
        // EXPECT_EQ on vectors of RECT compares element by element and needs this operator, so a
        // failed match can come from one edge or from the order of the rectangles.
        bool operator==(const RECT&) const = default;
    };

    // GoogleTest prints a RECT in failure messages through this operator. It finds it by
    // argument-dependent lookup, so the operator has to stay in the same namespace as RECT.
    std::ostream& operator<<(std::ostream& out, const RECT& r)
    {
        return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    }

    // Copies the first pending_count slots in storage order. Later slots are not read, so tests
    // can empty the list by setting pending_count to 0, and their expected lists also fix where a
    // merged record ends up.
    std::vector<RECT> regions(const WM_WINDOW_INFO& info)
    {
        std::vector<RECT> out;
        for (int i = 0; i < info.pending_count; ++i)
        {
            const WM_REGION& r = info.pending_update_regions[i];
            out.push_back(RECT{r.left, r.top, r.right, r.bottom});
        }
        return out;
    }

    // A record of an 800 x 500 window that is not open.
    class WindowRecord : public WINMAN_TEST
    {
    protected:
        void SetUp() override
        {
            WINMAN_TEST::SetUp();
            // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use
            // a record that was not added.
            ASSERT_TRUE(add(1, {800, 500}));
            info = manager->get_window_info(1);
        }

        // Right and bottom are inclusive: the whole 800 x 500 window is (0, 0, 799, 499). The
        // margin belongs to this one call, so rectangles in the same list may have been added with
        // different margins.
        void add_region(RECT r, int16_t margin)
        {
            info->add_pending_update_region(r.left, r.top, r.right, r.bottom, margin);
        }

        // 100 rectangles of 2 x 2 pixels, none within margin 1 of another.
        void fill_separate()
        {
            for (int i = 0; i < WM_WINDOW_INFO::MAX_PENDING_REGIONS; ++i)
            {
                // Twenty rectangles per row at a pitch of 10: i = 23 gives x = 30, y = 10 and
                // covers 30 to 31 by 10 to 11. Eight clear pixels separate neighbours, far more
                // than the margin of 1.
                const auto x = static_cast<int16_t>((i % 20) * 10), y = static_cast<int16_t>((i / 20) * 10);
                add_region({x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)}, 1);
            }
            // The callers rely on a full list, so that their next separate rectangle is the one
            // that overflows. It also means pending_count must be 0 on entry.
            ASSERT_EQ(info->pending_count, WM_WINDOW_INFO::MAX_PENDING_REGIONS);
        }

        WM_WINDOW_INFO* info = nullptr;
    };
}

TEST_F(WindowRecord, RegionsAreContainedMergedWithinTheMarginOrKeptApart)
{
    struct CASE
    {
        const char* why;
        std::vector<std::pair<RECT, int16_t>> adds;  // rectangle, margin
        std::vector<RECT> expected;
    };
    // Expected lists follow storage order, with a merged rectangle at the end. In the
    // further-record case, 11 to 49 at margin 1 reaches both 0 to 10 and 50 to 60, giving 0 to 60
    // after the untouched 100 to 110. In the last-record case, slot 0 is merged away, the
    // rectangle at 200 moves into it, the one at 100 stays in slot 1 and the merged one follows.
    const CASE cases[] = {
        {"a rectangle inside another changes nothing",
         {{{10, 10, 20, 20}, 32}, {{12, 12, 18, 18}, 32}},
         {{10, 10, 20, 20}}},
        {"within the margin: merged into the bounding box",
         {{{10, 10, 20, 20}, 32}, {{30, 10, 40, 20}, 32}},
         {{10, 10, 40, 20}}},
        {"margin 0 keeps a gap of 9 pixels apart",
         {{{10, 10, 20, 20}, 0}, {{30, 10, 40, 20}, 0}},
         {{10, 10, 20, 20}, {30, 10, 40, 20}}},
        {"margin 0: neighbours without overlap stay apart, overlapping ones merge",
         {{{10, 10, 20, 20}, 0}, {{21, 10, 30, 20}, 0}, {{40, 10, 50, 20}, 0}, {{50, 15, 60, 30}, 0}},
         {{10, 10, 20, 20}, {21, 10, 30, 20}, {40, 10, 60, 30}}},
        {"a merge that reaches a further record merges that one too",
         {{{0, 0, 10, 10}, 0}, {{50, 0, 60, 10}, 0}, {{100, 0, 110, 10}, 0}, {{11, 0, 49, 10}, 1}},
         {{100, 0, 110, 10}, {0, 0, 60, 10}}},
        {"the last record moves into the merged one's place",
         {{{0, 0, 1, 1}, 0}, {{100, 0, 101, 1}, 0}, {{200, 0, 201, 1}, 0}, {{0, 2, 1, 3}, 1}},
         {{200, 0, 201, 1}, {100, 0, 101, 1}, {0, 0, 1, 3}}},
        {"only the bottom-right corner within the margin on both axes",
         {{{10, 10, 20, 20}, 6}, {{26, 26, 30, 30}, 6}},
         {{10, 10, 30, 30}}},
        {"near on one axis only stays apart",
         {{{10, 10, 20, 20}, 5}, {{26, 100, 30, 110}, 5}},
         {{10, 10, 20, 20}, {26, 100, 30, 110}}},
    };
    for (const CASE& c : cases)
    {
        // All cases share one record, so the list is emptied before each.
        info->pending_count = 0;
        for (const auto& [rect, margin] : c.adds)
            add_region(rect, margin);
        EXPECT_EQ(regions(*info), c.expected) << c.why;
    }
}

TEST_F(WindowRecord, TheHundredAndFirstSeparateRegionGivesTheWholeWindow)
{
    fill_separate();
    // The grid ends at (191, 41), so this rectangle is near no record and cannot be merged. With
    // no slot left, the list collapses to one record for the whole window.
    add_region({500, 400, 501, 401}, 1);
    EXPECT_EQ(regions(*info), (std::vector<RECT>{{0, 0, 799, 499}}));
    // The whole window now holds any later rectangle.
    add_region({300, 300, 310, 310}, 32);
    EXPECT_EQ(regions(*info), (std::vector<RECT>{{0, 0, 799, 499}}));
}

TEST_F(WindowRecord, TheWholeWindowOfAnUnsetSizeStillCoversTheWindow)
{
    struct CASE
    {
        const char* why;
        OPEN_GRAPHICS_SIZES size, minimum;
        RECT expected;
    };
    // The expected right and bottom are one less than the size in use: an unset 800 x 500 window
    // with a 640 x 480 minimum gives (0, 0, 639, 479).
    const CASE cases[] = {
        {"size known", {800, 500}, {640, 480}, {0, 0, 799, 499}},
        {"size unset: the minimum", {-1, -1}, {640, 480}, {0, 0, 639, 479}},
        {"neither known: the largest image, clipped by the redraw",
         {-1, -1},
         {-1, -1},
         {0, 0, IMAGE::MAX_WIDTH - 1, IMAGE::MAX_HEIGHT - 1}},
    };
    for (const CASE& c : cases)
    {
        info->window->size = c.size;
        // The extended minimum of -1 x -1 takes over the ordinary one, so the result does not
        // depend on whether the window is extended.
        info->window->set_min_dimensions(c.minimum, {-1, -1});
        info->pending_count = 0;
        fill_separate();
        add_region({500, 400, 501, 401}, 1);
        // A small region later must not merge the whole window away.
        add_region({20, 20, 25, 25}, 32);
        EXPECT_EQ(regions(*info), std::vector<RECT>{c.expected}) << c.why;
    }
}

TEST_F(WindowRecord, RegionsAreIgnoredWhileARedrawIsUnderWay)
{
    add_region({10, 10, 20, 20}, 0);
    // A left edge of 0 or more marks a redraw in progress, and the rectangle added next is
    // dropped, not queued for later.
    info->update_region = WM_REGION{0, 0, 799, 499};
    add_region({100, 100, 120, 120}, 0);
    EXPECT_EQ(regions(*info), (std::vector<RECT>{{10, 10, 20, 20}}));
    // Setting left to -1 alone ends the redraw state. The same rectangle is now accepted and, at
    // margin 0, stays apart from the first, which makes two.
    info->update_region.left = -1;
    add_region({100, 100, 120, 120}, 0);
    EXPECT_EQ(info->pending_count, 2);
}

TEST_F(WindowRecord, ClosingResetsTheInteractionStateBetweenRenderPauseAndResume)
{
    // These addresses point to no real objects. They only have to differ from null, and closing
    // must clear them without following them.
    auto* object = reinterpret_cast<WM_SCREEN_OBJECT*>(0x1000);
    info->focal_object = info->right_mouse_object = info->mouse_wheel_object = object;
    info->active_dialog = reinterpret_cast<WM_SCREEN_OBJECT*>(0x2000);
    info->active_menu = reinterpret_cast<WM_FLOATING_MENU*>(0x3000);
    // The reset value is 1, so the field starts at 0 to make the change visible.
    info->monitor_modals = 0;
    info->focal_object_monitored = 1;
    info->is_in_me_region = WM_REGION{1, 2, 3, 4};
    info->update_region = WM_REGION{1, 2, 3, 4};
    add_region({1, 1, 2, 2}, 0);
    WM_WINDOW* window = info->window;

    info->close_window();
    // The exact match demands one pause followed by one resume, and nothing logged before closing.
    EXPECT_EQ(renderer->log, "pause resume ");
    EXPECT_EQ(info->window, window) << "the WM_WINDOW stays for reuse";
    EXPECT_EQ(info->page_manager, nullptr);
    EXPECT_EQ(info->back_buffer, nullptr);
    EXPECT_EQ(info->focal_object, nullptr);
    EXPECT_EQ(info->right_mouse_object, nullptr);
    EXPECT_EQ(info->mouse_wheel_object, nullptr);
    EXPECT_EQ(info->active_dialog, nullptr);
    EXPECT_EQ(info->active_menu, nullptr);
    EXPECT_EQ(info->monitor_modals, 1);
    EXPECT_EQ(info->focal_object_monitored, 0);
    EXPECT_EQ(info->is_in_me_region.left, -1);
    EXPECT_EQ(info->is_in_me_region.bottom, -1);
    EXPECT_EQ(info->update_region.left, -1);
    EXPECT_EQ(info->pending_count, 0);

    // Closing dropped the page manager and back buffer, so a kept record needs this call before it
    // is used again.
    info->setup_window_data(1, 1);
    EXPECT_NE(info->page_manager, nullptr);
    ASSERT_NE(info->back_buffer, nullptr);
    EXPECT_LT(info->back_buffer->width, 1) << "created empty: the platform sizes it when the window opens";
}

TEST(WmWindow, MinimaTitlesAndTheExtendedFlag)
{
    WM_WINDOW window(1, {800, 500}, {-1, -1}, {-1, -1}, 1);
    EXPECT_EQ(window.state, WM_WINDOW::NEVER_SHOWN);
    EXPECT_EQ(window.handle, nullptr);
    EXPECT_EQ(window.size.width, -1);
    EXPECT_EQ(window.position.x, -1);
    EXPECT_EQ(window.target_position.y, -1);

    window.set_min_dimensions({800, 500}, {-1, 600});
    EXPECT_EQ(window.extended_minimum_size.width, 800) << "-1 takes the minimum's";
    EXPECT_EQ(window.extended_minimum_size.height, 600);
    // The height of 600 comes back before set_extended is called, so this window counts as
    // extended from its construction.
    EXPECT_EQ(window.get_min_dimensions().height, 600) << "extended: the extended minimum";

    // The width of 900 is enough but 400 is below 600, so both dimensions are replaced and the
    // width even shrinks to 800.
    window.size = {900, 400};
    window.set_extended(1);
    EXPECT_EQ(window.size.width, 800) << "one dimension short: the whole minimum";
    EXPECT_EQ(window.size.height, 600);
    // Leaving the extended state compares with the ordinary 800 x 500 minimum, which 900 x 700
    // satisfies.
    window.size = {900, 700};
    window.set_extended(0);
    EXPECT_EQ(window.size.width, 900) << "large enough: kept";
    EXPECT_EQ(window.get_min_dimensions().height, 500);

    const std::string long_title(150, 'x');
    window.set_title(long_title.c_str());
    // The title is cut to 99 characters. Building a string from it reads up to the terminator, so
    // this also checks that the cut title is terminated.
    EXPECT_EQ(std::string(window.title), std::string(99, 'x'));
    window.set_title(nullptr);
    EXPECT_STREQ(window.title, "");
}

TEST_F(WindowRecord, APlatformWindowOpensMovesHidesAndShows)
{
    WM_WINDOW& window = *info->window;
    window.set_title("Record");
    OPEN_GRAPHICS_SETTINGS settings;
    settings.title = window.title;
    settings.width = 640;
    settings.height = 400;
    // This index names the record added in SetUp, which is how the platform's sizing shows up in
    // info->back_buffer below.
    settings.window_index = 1;
    settings.hidden = 1;
    ASSERT_NE(window.open(settings), nullptr);
    EXPECT_EQ(window.state, WM_WINDOW::SHOWN);
    EXPECT_EQ(window.size.width, 640);
    EXPECT_EQ(window.size.height, 400);
    EXPECT_EQ(info->back_buffer->width, 640) << "the platform sized the record's back buffer";
    EXPECT_STREQ(host::window_title(window.handle), "Record");

    // An open window shows a new title at once, as UTF-8 for the desktop.
    window.set_title("Downloading 3 of 5 \xE9t\xE9");
    // The record holds each accented letter as the single byte E9, while the desktop title holds
    // it as two UTF-8 bytes, so the conversion must not be written back into the record.
    EXPECT_STREQ(window.title, "Downloading 3 of 5 \xE9t\xE9") << "the record keeps the 8-bit text";
    EXPECT_STREQ(host::window_title(window.handle), "Downloading 3 of 5 \u00E9t\u00E9");
    window.set_title(nullptr);
    EXPECT_STREQ(host::window_title(window.handle), "");

    // Moving updates both the platform window and the stored position, and leaves the width alone.
    window.move(50, 60);
    host::VIDEO_RECT bounds = host::window_bounds(window.handle);
    EXPECT_EQ(bounds.x, 50);
    EXPECT_EQ(bounds.y, 60);
    EXPECT_EQ(bounds.w, 640);
    EXPECT_EQ(window.position.x, 50);

    window.hide();
    EXPECT_EQ(window.state, WM_WINDOW::HIDDEN);
    EXPECT_FALSE(host::window_shown(window.handle));
    window.show();
    EXPECT_EQ(window.state, WM_WINDOW::SHOWN);
    EXPECT_TRUE(host::window_shown(window.handle));
    window.minimise();
    window.show();
    EXPECT_EQ(window.state, WM_WINDOW::SHOWN) << "show restores a minimised window";

    // A failed re-open keeps the handle and size it had.
    void* handle = window.handle;
    // A minimum one pixel wider than the largest image cannot be met, which forces the open to
    // fail while the earlier window still exists.
    settings.minimum = {IMAGE::MAX_WIDTH + 1, 10};
    EXPECT_EQ(window.open(settings), nullptr);
    EXPECT_EQ(window.handle, handle);
    EXPECT_EQ(window.size.width, 640);

    window.close();
    EXPECT_EQ(window.handle, nullptr);
    // The back buffer object outlives the close and only its pixels are gone, so code holding the
    // record must check pixels as well as the pointer.
    EXPECT_EQ(info->back_buffer->pixels, nullptr) << "the platform released the surface";
    window.set_title("Closed");  // stored only: there is no window to retitle
    EXPECT_STREQ(window.title, "Closed");
}
