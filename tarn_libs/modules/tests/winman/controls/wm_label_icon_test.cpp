// A label's icon on each side of its rectangle, in the gap or against the
// text, with the text left, right or centred on that axis: where the icon
// is drawn and the cell it reports; and a label's images found by name.
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

namespace
{
    using LabelIcon = CONTROL_TEST;

    constexpr uint32_t FILL = 0xFF000080;  // plain_style's
    constexpr uint32_t RED = 0xFFFF0000;   // the icon

    TEST_F(LabelIcon, EachSideInTheGapOrAgainstTheText)
    {
        // The label (50, 50)-(249, 89): x 50, y 50, w 200, h 40; every gap
        // 10, spacings 3, an 8 x 8 icon, "abc" th = 16 high. The text
        // starts at tx 60 (left), 239 - tw (right), 60 + (180 - tw) / 2
        // (centred); ty 60 (top), 63 (bottom), 62 (centred). The icon goes
        // at the cell's x1 + (x2 - x1 - 8) / 2, y1 + (y2 - y1 - 8) / 2.
        const int tw = 3 * advance;
        const int centred_tx = 60 + (180 - tw) / 2;
        using S = WM_STYLE_SET;
        struct CASE
        {
            const char* why;
            uint32_t flags;
            int ix, iy;  // the icon's top-left pixel
            int cell_x2;
        } const cases[] = {
            // On the left or right the cell's rows are the text line
            // (|8 - 16| < |8 - 40|): 62 .. 77, so iy = 62 + (15 - 8) / 2.
            {"left, in the gap", S::ICON_LEFT | S::RIGHT_JUSTIFY_TEXT, 51, 65, 60},
            {"left, attached to left text: the text moves by 11", S::ICON_LEFT | S::ICON_ATTACH_TO_TEXT | S::LEFT_JUSTIFY_TEXT,
             60, 65, 68},
            {"left, attached to centred text: the text moves by 5",
             S::ICON_LEFT | S::ICON_ATTACH_TO_TEXT, centred_tx + 5 - 3 - 8, 65, centred_tx + 5 - 3},
            {"left, attached to right text: the text stays",
             S::ICON_LEFT | S::ICON_ATTACH_TO_TEXT | S::RIGHT_JUSTIFY_TEXT, 239 - tw - 11, 65, 239 - tw - 3},
            {"right, in the gap: x + w - R - 1 .. x + w - 1", S::ICON_RIGHT | S::LEFT_JUSTIFY_TEXT, 240, 65, 249},
            {"right, attached to right text: the text moves by 11",
             S::ICON_RIGHT | S::ICON_ATTACH_TO_TEXT | S::RIGHT_JUSTIFY_TEXT, 230, 65, 238},
            {"right, attached to centred text: the text moves by 5", S::ICON_RIGHT | S::ICON_ATTACH_TO_TEXT,
             centred_tx - 5 + tw + 2, 65, centred_tx - 5 + tw + 10},
            {"right, attached to left text: the text stays", S::ICON_RIGHT | S::ICON_ATTACH_TO_TEXT | S::LEFT_JUSTIFY_TEXT,
             60 + tw + 2, 65, 60 + tw + 10},
            // Above or below, across the whole label (50 .. 249) in the gap,
            // or across the text (centred_tx .. centred_tx + tw - 1) attached.
            {"top, in the gap", S::ICON_TOP | S::BOTTOM_ALIGN_TEXT, 145, 51, 249},
            {"top, attached to top text: the text moves by 11", S::ICON_TOP | S::ICON_ATTACH_TO_TEXT | S::TOP_ALIGN_TEXT,
             centred_tx + (tw - 9) / 2, 60, centred_tx + tw - 1},
            {"top, attached to centred text: the text moves by 5", S::ICON_TOP | S::ICON_ATTACH_TO_TEXT,
             centred_tx + (tw - 9) / 2, 56, centred_tx + tw - 1},
            {"top, attached to bottom text: the text stays", S::ICON_TOP | S::ICON_ATTACH_TO_TEXT | S::BOTTOM_ALIGN_TEXT,
             centred_tx + (tw - 9) / 2, 52, centred_tx + tw - 1},
            {"bottom, in the gap: y + h - B - 1 .. y + h - 1", S::ICON_BOTTOM | S::TOP_ALIGN_TEXT, 145, 80, 249},
            {"bottom, attached to bottom text: the text moves by 11",
             S::ICON_BOTTOM | S::ICON_ATTACH_TO_TEXT | S::BOTTOM_ALIGN_TEXT, centred_tx + (tw - 9) / 2, 70,
             centred_tx + tw - 1},
            {"bottom, attached to centred text: the text moves by 5", S::ICON_BOTTOM | S::ICON_ATTACH_TO_TEXT,
             centred_tx + (tw - 9) / 2, 75, centred_tx + tw - 1},
            {"bottom, attached to top text: the text stays", S::ICON_BOTTOM | S::ICON_ATTACH_TO_TEXT | S::TOP_ALIGN_TEXT,
             centred_tx + (tw - 9) / 2, 78, centred_tx + tw - 1},
        };
        int picture = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            WM_STYLE_SET style;
            plain_style(style, 10);
            style.x_spacing = style.y_spacing = 3;
            style.flags |= c.flags;
            auto* label = new WM_SCRIPT(50, 50, 249, 89, style, "abc", 0);
            label->caption.icon.reset(8, 8);
            label->caption.icon.clear(COLOUR(RED), 1);
            area(0).add_object(label, 0);
            pass();
            skin_fixture::expect_probes(*back, {{c.ix, c.iy, RED, "the icon's first pixel"},
                                                {c.ix + 7, c.iy + 7, RED, "its last"},
                                                {c.ix - 1, c.iy, FILL, "left of it"},
                                                {c.ix + 8, c.iy + 7, FILL, "right of it"},
                                                {c.ix, c.iy - 1, FILL, "above it"},
                                                {c.ix + 7, c.iy + 8, FILL, "below it"}});
            EXPECT_EQ(label->caption.icon_x1, c.ix);
            EXPECT_EQ(label->caption.icon_x2, c.cell_x2);
            // The text is drawn, and apart from the icon.
            const INK all = ink(50, 50, 249, 89, FILL);
            EXPECT_TRUE(all.any());
            if (picture++ % 4 == 2)
                save_picture((std::string("label_icon_") + std::to_string(picture)).c_str());
            area(0).remove_object(label, 1, 0);
            pass();
        }
    }

    // A label's images by name, looked up among the skin's images already
    // loaded: the name itself, else "%s_up"; the flashing box
    // "%s_flashing"; a name not loaded, or none, leaves both empty.
    TEST_F(LabelIcon, ImagesByNameFallBackToTheUpBox)
    {
        skin_fixture::SKIN_FOLDER skin;
        for (const char* name : {"plain", "pressed_up", "pressed_flashing", "unloaded"})
            skin.write(name, 6, 6, 0xFF808080);
        IMAGE_BOX loaded[3];
        const char* const loaded_names[] = {"plain", "pressed_up", "pressed_flashing"};
        for (int i = 0; i < 3; ++i)
        {
            loaded[i].cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
            ASSERT_TRUE(loaded[i].load_images(skin.relative, loaded_names[i], 0));
        }
        WM_STYLE_SET style;
        plain_style(style, 2);
        WM_SCRIPT label(10, 10, 59, 29, style, "x", 0);
        struct CASE
        {
            const char* name;
            uint8_t valid;
            bool flashing;
        } const cases[] = {
            {"plain", 1, false},
            {"pressed", 1, true},
            {"unloaded", 0, false},
            {nullptr, 0, false},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name ? c.name : "no name");
            EXPECT_EQ(label.set_images(skin.relative, c.name, nullptr), c.valid);
            EXPECT_EQ(label.image_box.are_images_valid(), c.valid != 0);
            EXPECT_EQ(label.flashing_image_box.are_images_valid(), c.flashing);
        }
        label.clear_images();
        for (IMAGE_BOX& box : loaded)
            box.clear_images();
    }
}
