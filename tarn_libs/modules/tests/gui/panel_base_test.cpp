// The panel base: its background by flags, the two areas inside the
// background's gaps, generic adds landing in the internal area, a resize
// that changes nothing and a click that never reaches the callback.
#include "tarn_libs/modules/code/gui/panel_base.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/tests/gui/gui_control_fixture.h"

#include <gtest/gtest.h>

namespace
{
    // Builds PANEL_BASE objects over style sets with known fills and gaps, then checks which
    // background is drawn, where the inner areas lie and where added objects end up. SetUp
    // registers the three sets, make puts a panel on the page, and pass must run before pixels are
    // read. The panel's first child is its background label, which in turn holds the internal and
    // the upper area. The three fills differ, so a single pixel tells which set was used.
    constexpr uint32_t PLAIN = 0xFF806040, EXTENDED = 0xFF408060, BLANK = 0xFF303030;

    class PanelBase : public GUI_CONTROL_TEST
    {
    protected:
        void SetUp() override
        {
            GUI_CONTROL_TEST::SetUp();
            // The last argument is the gap on each side. The 6 comes back below as an internal x
            // of 106 and a width of 188; BLANK's 0 leaves no border.
            add_style_set("PANEL_BACKGROUND", PLAIN, 6);
            add_style_set("PANEL_BACKGROUND_EXTENDED", EXTENDED, 6);
            add_style_set("BLANK", BLANK, 0);
        }

        // A panel over (100, 50)-(299, 149) in the page's area.
        PANEL_BASE* make(char flags, WM_SCREEN_OBJECT::HANDLE_CALLBACK callback = nullptr, void* data = nullptr)
        {
            // The second corner is inclusive: 299 - 100 + 1 = 200 wide and 149 - 50 + 1 = 100
            // high.
            auto* panel = new PANEL_BASE(100, 50, 299, 149, flags, callback, data, nullptr, 0);
            area().add_object(panel, 0);
            return panel;
        }

        // Relies on the background being the first child. A node's data points to the stored
        // object pointer, hence the double dereference, and a panel without children gives null.
        // The cast is not checked here; the flags test compares kind_flags for that.
        static WM_SCRIPT* background_of(PANEL_BASE* panel)
        {
            const LISTNODE* node = panel->children.head;
            return node ? static_cast<WM_SCRIPT*>(*static_cast<WM_SCREEN_OBJECT* const*>(node->data)) : nullptr;
        }
    };

    // Counts calls through the panel's data pointer, since a static function has no object of its
    // own. The counter has to outlive the clicks that may reach it.
    struct COUNTER
    {
        int calls = 0;
        static WM_MESG count(WM_SCREEN_OBJECT*, void* data, void*)
        {
            ++static_cast<COUNTER*>(data)->calls;
            return 1;
        }
    };
}

TEST_F(PanelBase, FlagsPickTheBackgroundOfButtonAndLabel)
{
    struct CASE
    {
        char flags;
        uint32_t colour;
        const char* why;
    } const cases[] = {
        {0x00, PLAIN, "no flag: the plain background"},
        {0x02, EXTENDED, "extended"},
        {0x01, BLANK, "blank"},
        {0x03, BLANK, "blank wins over extended, the lowest bit first"},
        {0x06, EXTENDED, "bits above the two are not read"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        PANEL_BASE* panel = make(c.flags);
        // The byte is kept whole, so 0x06 stays 0x06 although only its 0x02 bit picks a
        // background.
        EXPECT_EQ(panel->flags, static_cast<uint8_t>(c.flags));
        ASSERT_NE(background_of(panel), nullptr);
        EXPECT_EQ(background_of(panel)->kind_flags & WM_SCREEN_OBJECT::KIND_SCRIPT, WM_SCREEN_OBJECT::KIND_SCRIPT);
        pass();
        EXPECT_EQ(pixel(150, 100), c.colour) << "inside";
        EXPECT_EQ(pixel(100, 50), c.colour) << "top-left corner";
        // The last pixel inside; the next two checks step one past it, to x 300 and y 150.
        EXPECT_EQ(pixel(299, 149), c.colour) << "bottom-right corner";
        EXPECT_EQ(pixel(300, 100), BACKDROP) << "right of the panel";
        EXPECT_EQ(pixel(150, 150), BACKDROP) << "below the panel";
        // The cases share one place on the page, so a panel left there would lie under the next
        // one.
        area().remove_object(panel, 1, 0);
        pass();
    }
}

TEST_F(PanelBase, AreasSitInsideTheBackgroundsGaps)
{
    PANEL_BASE* panel = make(0);
    // The background label covers the panel exactly; the areas are its
    // children.
    WM_SCRIPT* label = background_of(panel);
    EXPECT_EQ(label->x, 100);
    EXPECT_EQ(label->y, 50);
    EXPECT_EQ(label->width, 200);
    EXPECT_EQ(label->height, 100);
    // Both areas hang from the label, not from the panel, so they do not appear among the panel's
    // direct children.
    EXPECT_EQ(panel->internal_area->parent, label);
    EXPECT_EQ(panel->upper_area->parent, label);
    EXPECT_EQ(panel->internal_area->kind_flags & WM_SCREEN_OBJECT::KIND_MANAGER, WM_SCREEN_OBJECT::KIND_MANAGER);

    // With gaps of 6 the internal area measures 200 - 12 = 188 by 100 - 12 = 88. The upper area
    // fills rows 50 to 55, and the internal one starts right below it at 56.
    struct CASE
    {
        int16_t got, want;
        const char* what;
    } const cases[] = {
        {panel->get_width(), 200, "panel width"},
        {panel->get_height(), 100, "panel height"},
        {panel->get_internal_x(), 106, "internal x: x1 + left gap"},
        {panel->get_internal_y(), 56, "internal y: y1 + top gap"},
        {panel->get_internal_width(), 188, "internal width: less both side gaps"},
        {panel->get_internal_height(), 88, "internal height: less top and bottom gaps"},
        {panel->get_upper_area_x(), 106, "upper x"},
        {panel->get_upper_area_y(), 50, "upper y: the panel's top"},
        {panel->get_upper_area_width(), 188, "upper width"},
        {panel->get_upper_area_height(), 6, "upper height: the top gap"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(PanelBase, ZeroGapsGiveTheWholePanelAndAnUpperAreaOfTheWindowsHeight)
{
    // This is the panel's flag, not the fill colour of the same name declared above.
    PANEL_BASE* panel = make(PANEL_BASE::BLANK);
    EXPECT_EQ(panel->get_internal_x(), 100);
    EXPECT_EQ(panel->get_internal_y(), 50);
    EXPECT_EQ(panel->get_internal_width(), 200);
    EXPECT_EQ(panel->get_internal_height(), 100);
    EXPECT_EQ(panel->get_upper_area_width(), 200);
    // A container below 1 pixel high takes its window's height.
    EXPECT_EQ(panel->get_upper_area_height(), 500);
}

TEST_F(PanelBase, ANegativeCornerDoesNotSizeThePanelToItsText)
{
    // The size follows the inclusive rule even here: -1 - 20 + 1 = -20 and -1 - 30 + 1 = -30. A
    // script given -1, -1, as in the picture test, is not measured this way.
    auto* panel = new PANEL_BASE(20, 30, -1, -1, 0, nullptr, nullptr, nullptr, 0);
    area().add_object(panel, 0);
    EXPECT_EQ(panel->get_width(), -20);
    EXPECT_EQ(panel->get_height(), -30);
}

TEST_F(PanelBase, ResizeChangesNothing)
{
    PANEL_BASE* panel = make(0);
    // One smaller and one larger size, with both values of the last argument; the panel, its
    // background and its areas must keep the sizes they were built with.
    panel->resize(50, 40, 1);
    panel->resize(400, 300, 0);
    EXPECT_EQ(panel->get_width(), 200);
    EXPECT_EQ(panel->get_height(), 100);
    EXPECT_EQ(background_of(panel)->width, 200);
    EXPECT_EQ(panel->get_internal_width(), 188);
    EXPECT_EQ(panel->get_internal_height(), 88);
    EXPECT_EQ(panel->get_upper_area_height(), 6);
}

TEST_F(PanelBase, GenericAddAndRemoveGoToTheInternalArea)
{
    PANEL_BASE* panel = make(0);
    auto* content = new WM_MANAGER(0);
    content->resize(10, 10, 0);
    // Set before the add, while the position is still relative. Joining the internal area at (106,
    // 56) turns (4, 5) into (110, 61), and removal takes the same offset off again.
    content->move(4, 5);
    panel->add_object(content, 1);
    EXPECT_EQ(content->parent, panel->internal_area);
    EXPECT_EQ(content->x, 110) << "relative to the internal area";
    EXPECT_EQ(content->y, 61);
    EXPECT_TRUE(panel->internal_area->find_object(content));

    // The object survives this removal: the test goes on reading it and deletes it itself.
    panel->remove_object(content, 0, 1);
    EXPECT_EQ(content->parent, nullptr);
    EXPECT_FALSE(panel->internal_area->find_object(content));
    EXPECT_EQ(content->x, 4) << "relative again";
    delete content;

    auto* top = new WM_MANAGER(0);
    panel->add_upper_area_object(top, 1);
    EXPECT_EQ(top->parent, panel->upper_area);
    auto* inner = new WM_MANAGER(0);
    panel->add_internal_object(inner, 1);
    panel->clear_internal_objects(0, 0, 1);
    EXPECT_FALSE(panel->internal_area->find_object(inner));
    EXPECT_TRUE(panel->upper_area->find_object(top)) << "clearing one area leaves the other";
}

TEST_F(PanelBase, AClickNeverCallsTheCallback)
{
    COUNTER counter;
    make(0, COUNTER::count, &counter);
    pass();
    // The first click falls within the internal area, the second one pixel inside the corner, on
    // the bare border.
    click(150, 100);
    click(101, 51);
    EXPECT_EQ(counter.calls, 0);
}

TEST_F(PanelBase, PictureOfAPanelWithContent)
{
    PANEL_BASE* panel = make(0);
    WM_STYLE_SET& text = add_style_set("TEXT", 0xFF000080, 2);
    // Placed at (4, 4) in the internal area, so it starts at (110, 60) on the page. The pixel
    // checked at (111, 61) lies within the text style's own gap of 2, where its fill shows.
    panel->add_internal_object(new WM_SCRIPT(4, 4, -1, -1, text, "Content", 0), 1);
    pass();
    EXPECT_EQ(pixel(103, 53), PLAIN) << "the border gap shows the background";
    EXPECT_EQ(pixel(111, 61), 0xFF000080) << "content starts inside the gaps";
    save_picture("panel_base");
}
