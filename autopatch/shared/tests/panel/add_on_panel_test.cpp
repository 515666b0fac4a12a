// The add-on panel in the launcher's default skin: the header rows for
// each kind of add-on, the exact description text, the 3D warning, the
// picture, the visible lines, a rebuild while the description's context
// menu is open, and a picture for a person to look at (into
// $WM_PICTURE_DIR when it is set).
#include "autopatch/shared/code/add_on_panel.h"

#include "autopatch/shared/code/add_on.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/gui/profile_grid.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_image.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "testing/image_goldens.h"
#include "testing/main_window_test.h"
#include "testing/skin_sources.h"
#include "testing/test_support.h"
#include "testing/window_input.h"
#include "testing/winman_test_app.h"

#include "host/events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    // The launcher's staged data as $APPDATA, and the skin store filled
    // from the default skin's sources as the skin loader fills it.
    void use_default_skin()
    {
        // The program folder is a temporary one whose data entry is a link to the launcher's
        // staged data.
        const std::string base = hx_testing::make_temp_dir("program");
        // Creating the link throws if the name is already there, so whatever stands at data goes
        // first. Removing a link leaves its target alone, and removing a name that does not exist
        // is no error.
        std::filesystem::remove(base + "/data");
        std::filesystem::create_directory_symlink(LAUNCHER_DATA_PATH, base + "/data");
        DISK_MANAGER::set_base_folder_for_tests(base.c_str());
        DISK_MANAGER skin;
        ASSERT_TRUE(skin_sources::open_default_skin(skin));
        // The loader answers with its complaint as text, so an empty string is success and a
        // failure prints the reason.
        EXPECT_EQ(skin_sources::load_from_sources(*WM_PAGE_TOOL_MANAGER::get_instance(), skin), "");
    }

    // The text of a cell of a grid. The cast is unchecked: the caller must pass an object that is
    // a WM_SCRIPT, as the title, label and entry cells are.
    const char* text_of(WM_SCREEN_OBJECT* object)
    {
        // A missing cell gives a text no row holds, so a comparison fails with a readable message
        // instead of reading through null.
        if (object == nullptr)
            return "(none)";
        return static_cast<WM_SCRIPT*>(object)->text.value.text;
    }

    // The direct children in list order, not the whole tree below. grid() relies on that order to
    // tell the header from the description.
    std::vector<WM_SCREEN_OBJECT*> children_of(WM_SCREEN_OBJECT& object)
    {
        std::vector<WM_SCREEN_OBJECT*> found;
        WM_OBJECT_SNAPSHOT walk(&object.children);
        for (int32_t i = 0; i < walk.size(); ++i)
            found.push_back(walk.at(i));
        return found;
    }

    // A record as the add-ons manager holds it.
    ADD_ON* make_add_on(ADD_ON::ADD_ON_TYPE type, const char* title, uint16_t version, uint32_t size,
                        std::vector<const char*> lines = {}, const char* path = "thing")
    {
        // The caller owns the record. A panel showing it keeps a pointer to it, so a test takes
        // the panel away with remove() before it deletes the record.
        auto* add_on = new ADD_ON;
        add_on->type = type;
        add_on->version = version;
        add_on->size = size;
        add_on->set_title(title);
        add_on->set_path(path);
        for (const char* line : lines)
            add_on->add_description_line(line);
        return add_on;
    }

    // Each test gets a main window and a freshly loaded default skin. A test builds a record with
    // make_add_on(), puts it on the window with show(), reads the two grids or the back buffer,
    // and calls remove() before it deletes the record. One frame is shown at a time, as only the
    // last one is remembered.
    class AddOnPanel : public MAIN_WINDOW_TEST, public WINDOW_INPUT
    {
    protected:
        void SetUp() override
        {
            MAIN_WINDOW_TEST::SetUp();
            // A fatal assertion in the base set-up only leaves that function, so without this
            // check the skin would be loaded for a window that was never made.
            if (HasFatalFailure())
                return;
            // Emptied before it is filled, so that nothing an earlier test left in the store mixes
            // with the default skin.
            skin_sources::reset_store();
            use_default_skin();
        }
        void TearDown() override
        {
            // The window goes first, while the skin its controls were built from is still in the
            // store; only then is the store emptied and the base folder put back.
            MAIN_WINDOW_TEST::TearDown();
            skin_sources::reset_store();
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
            // A static that outlives the test: two tests set it to 0, and the 3D warning test
            // expects to find 1 at its start.
            ADD_ON_PANEL::is_3d_capable = 1;
        }
        void* input_window() override { return manager->get_window_handle(0); }

        // As the download page shows it: in the inner rectangle of its
        // "Currently Downloading" frame.
        ADD_ON_PANEL* show(const ADD_ON& add_on)
        {
            frame = new PANEL_FRAME(47, 44, 752, 455, "Currently Downloading", nullptr, 0, -1, -1, 0, "DIALOG",
                                    nullptr, nullptr, nullptr, nullptr, 0);
            area().add_object(frame, 0);
            // The panel is given its last column and row, not its width and height: in a frame
            // with 600 inner columns it runs from 0 to 599. The record's address is passed, not a
            // copy.
            auto* panel = new ADD_ON_PANEL(0, 0, s16(frame->get_internal_width() - 1),
                                           s16(frame->get_internal_height() - 1), &add_on, "DIALOG", 1, nullptr,
                                           nullptr, nullptr, 0);
            frame->add_object(panel, 1);
            return panel;
        }
        // The frame goes with the panel in it.
        void remove()
        {
            // Call it before the next show(), which overwrites the pointer to the frame. Any
            // panel, grid or text box reference taken from this frame is dead afterwards.
            area().remove_object(frame, 1, 0);
            frame = nullptr;
        }
        // A 16-bit value less one is an int in C++; the cast back is written out once here.
        static int16_t s16(int value) { return static_cast<int16_t>(value); }
        static PROFILE_GRID& header(ADD_ON_PANEL& panel) { return grid(panel, 0); }
        static PROFILE_GRID& description(ADD_ON_PANEL& panel) { return grid(panel, 1); }
        static PROFILE_GRID& grid(ADD_ON_PANEL& panel, size_t which)
        {
            // The panel holds exactly two grids, the header first and the description second. The
            // count is checked without stopping the test, but at() throws for an index that is not
            // there, so a missing grid never becomes a stray reference.
            std::vector<WM_SCREEN_OBJECT*> children = children_of(*panel.internal_area);
            EXPECT_EQ(children.size(), 2u);
            return *static_cast<PROFILE_GRID*>(children.at(which));
        }
        static TEXT_BOX& box(ADD_ON_PANEL& panel)
        {
            // The description is not written in grid cells: one text box, held as the grid's
            // special object, lies over its rows.
            return *static_cast<TEXT_BOX*>(description(panel).special_object);
        }
        static uint32_t description_colour()
        {
            // The colour the description returns to after a coloured word. It is looked up in the
            // loaded skin, so the expected texts follow the skin instead of repeating a number
            // from it.
            return GUI_SKIN::get_style_set("DESCRIPTION", "DIALOG", nullptr)->fg_colour.argb;
        }

        // The frame on the window now, or null when nothing is shown.
        PANEL_FRAME* frame = nullptr;
    };

    // Three types, each with and without a version and a size: twelve cases, so that a missing
    // version cannot change the size row or the other way round.
    TEST_F(AddOnPanel, HeaderRowsForEachTypeVersionAndSize)
    {
        struct CASE
        {
            ADD_ON::ADD_ON_TYPE type;
            // Version 0 stands for an add-on that is not installed and size 0 for a size not
            // known; both are shown as words or marks, not as 0.
            uint16_t version;
            uint32_t size;
            const char* name;
            const char* type_text;
            const char* build;
            const char* size_text;
        };
        // 1536 bytes are 1.5 times 1024, hence "1.5 kb", with one decimal.
        const CASE cases[] = {
            {ADD_ON::ADD_ON_TYPE_APPLICATION, 0, 0, "Application", "Client", "Not installed", "???"},
            {ADD_ON::ADD_ON_TYPE_APPLICATION, 12, 0, "Application", "Client", "12", "???"},
            {ADD_ON::ADD_ON_TYPE_APPLICATION, 0, 1536, "Application", "Client", "Not installed", "1.5 kb"},
            {ADD_ON::ADD_ON_TYPE_APPLICATION, 12, 1536, "Application", "Client", "12", "1.5 kb"},
            {ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 0, 0, "Classic Blue", "Miscellaneous", "Not installed", "???"},
            {ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 12, 0, "Classic Blue", "Miscellaneous", "12", "???"},
            {ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 0, 1536, "Classic Blue", "Miscellaneous", "Not installed", "1.5 kb"},
            {ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, 12, 1536, "Classic Blue", "Miscellaneous", "12", "1.5 kb"},
            {ADD_ON::ADD_ON_TYPE_SKIN, 0, 0, "Classic Blue", "Skin", "Not installed", "???"},
            {ADD_ON::ADD_ON_TYPE_SKIN, 12, 0, "Classic Blue", "Skin", "12", "???"},
            {ADD_ON::ADD_ON_TYPE_SKIN, 0, 1536, "Classic Blue", "Skin", "Not installed", "1.5 kb"},
            {ADD_ON::ADD_ON_TYPE_SKIN, 12, 1536, "Classic Blue", "Skin", "12", "1.5 kb"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.type_text) + " v" + std::to_string(c.version) + " size " +
                         std::to_string(c.size));
            // The application gets the title "Classic Blue" too, yet its rows must say
            // "Application": for that type the title is passed over.
            ADD_ON* add_on = make_add_on(c.type, "Classic Blue", c.version, c.size);
            ADD_ON_PANEL* panel = show(*add_on);
            EXPECT_EQ(panel->add_on, add_on);
            PROFILE_GRID& rows = header(*panel);
            EXPECT_EQ(rows.grid_type, PROFILE_GRID_TYPE_PICTURE);
            // Row 0 is the title, rows 1 to 4 the labelled values. The name therefore stands
            // twice, in the title and beside "Add On Name".
            EXPECT_EQ(rows.grid->lines, 5);
            EXPECT_EQ(rows.get_number_of_rows(), 5);
            EXPECT_STREQ(text_of(rows.get_title_object(0, 0)), c.name);
            const char* labels[] = {"Add On Name", "Type", "Build Number", "Size"};
            const char* values[] = {c.name, c.type_text, c.build, c.size_text};
            for (int16_t row = 1; row <= 4; ++row)
            {
                // The arrays begin at 0 and the labelled rows at 1, so row 1 is compared with
                // labels[0].
                EXPECT_STREQ(text_of(rows.get_label_script(0, row)), labels[row - 1]);
                EXPECT_STREQ(text_of(rows.get_entry_object(0, row)), values[row - 1]);
            }
            remove();
            delete add_on;
        }
    }

    TEST_F(AddOnPanel, SizeCountsTheChildrensArchives)
    {
        ADD_ON* parent = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Pack", 3, 0);
        ADD_ON* child = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Part", 3, 2048);
        child->set_parent(parent);
        ADD_ON_PANEL* panel = show(*parent);
        EXPECT_STREQ(text_of(header(*panel).get_entry_object(0, 4)), "2.0 kb");
        remove();
        // Only the parent is deleted; the child was handed to it by set_parent().
        delete parent;
    }

    TEST_F(AddOnPanel, DescriptionTextLinksOnlyForTheGameClient)
    {
        const uint32_t fg = description_colour();
        // With a colour of 0 the expected texts would be built on a failed look-up, and comparing
        // them would prove little.
        ASSERT_NE(fg, 0u) << "the skin's DIALOG_DESCRIPTION gives the text colour";
        // The tag that ends the red of the link, so that the full stop after it is in the
        // description's own colour again.
        const std::string back = "<:colour#" + std::to_string(fg) + ">";
        struct CASE
        {
            ADD_ON::ADD_ON_TYPE type;
            std::vector<const char*> lines;
            std::string text;
        };
        // Every description line ends in a line break, and the client's web-site line begins with
        // one more, which leaves a blank line between them. Without description lines the client's
        // text therefore starts with a line break, and another type's text is empty. 4294901760 is
        // 0xFFFF0000, opaque red.
        const CASE cases[] = {
            {ADD_ON::ADD_ON_TYPE_APPLICATION,
             {"The game itself.", "Second line."},
             "The game itself.\nSecond line.\n\nFor more information and for news and support visit "
             "<:colour#4294901760><www.quendale.com:url#www.quendale.com>" +
                 back + "."},
            {ADD_ON::ADD_ON_TYPE_APPLICATION,
             {},
             "\nFor more information and for news and support visit "
             "<:colour#4294901760><www.quendale.com:url#www.quendale.com>" +
                 back + "."},
            {ADD_ON::ADD_ON_TYPE_SKIN, {"A blue skin."}, "A blue skin.\n"},
            {ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, {}, ""},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.text);
            ADD_ON* add_on = make_add_on(c.type, "Title", 5, 100, c.lines);
            // First the text as the function makes it for a given colour, then below what the
            // panel put in its box. The two agree only if the panel takes the same colour from the
            // skin.
            EXPECT_EQ(ADD_ON_PANEL::get_description_text(*add_on, fg), c.text);
            ADD_ON_PANEL* panel = show(*add_on);
            TEXT_BOX& text = box(*panel);
            // The last case has no text at all, and a std::string must not be made from a null
            // pointer.
            EXPECT_EQ(std::string(text.text ? text.text : ""), c.text) << "what the box holds";
            EXPECT_EQ(text.flags, 0x0B);
            EXPECT_STREQ(text.style_prefix, "DIALOG_DESCRIPTION");
            remove();
            delete add_on;
        }
    }

    TEST_F(AddOnPanel, ThreeDWarningOnlyWhenTheSystemCannot)
    {
        // The warning has the same red as the link and goes back to the description's colour after
        // its first word. It starts with a line break of its own, which leaves a blank line after
        // the description.
        const uint32_t fg = description_colour();
        const std::string warning = "\n<:colour#4294901760>Warning:<:colour#" + std::to_string(fg) +
                                    "> It appears that your system is unable to run 3D. This add on may not work "
                                    "as expected.\nPlease ensure that are running the latest drivers for your "
                                    "graphics card.\n";
        // The path "match3d" is what marks the add-on as 3D. The component and the flat add-on
        // both keep the default path "thing" and differ only in the parent, so the component's
        // warning can come only from there.
        ADD_ON* match = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Match 3D", 2, 10, {"Watch in 3D."}, "match3d");
        ADD_ON* component = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Stadium", 2, 10, {"A stadium."});
        component->set_parent(match);
        ADD_ON* flat = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Flat", 2, 10, {"Flat."});

        EXPECT_EQ(ADD_ON_PANEL::is_3d_capable, 1) << "the start value";
        // The same record is asked before and after the flag changes: the text is made anew at
        // each call, not kept in the record.
        EXPECT_EQ(ADD_ON_PANEL::get_description_text(*match, fg), "Watch in 3D.\n");
        ADD_ON_PANEL::is_3d_capable = 0;
        EXPECT_EQ(ADD_ON_PANEL::get_description_text(*match, fg), "Watch in 3D.\n" + warning);
        EXPECT_EQ(ADD_ON_PANEL::get_description_text(*component, fg), "A stadium.\n" + warning)
            << "a component of the 3D add-on needs 3D too";
        EXPECT_EQ(ADD_ON_PANEL::get_description_text(*flat, fg), "Flat.\n");
        // A client with the 3D path gets both additions, which shows their order. It has no
        // description lines, so the warning must stand at position 0.
        ADD_ON* client = make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "", 1, 10, {}, "match3d");
        const std::string client_text = ADD_ON_PANEL::get_description_text(*client, fg);
        EXPECT_EQ(client_text.find(warning), 0u) << "the warning comes before the web-site line";
        EXPECT_NE(client_text.find("www.quendale.com"), std::string::npos);

        ADD_ON_PANEL* panel = show(*match);
        EXPECT_EQ(std::string(box(*panel).text), "Watch in 3D.\n" + warning);
        remove();
        delete client;
        delete flat;
        // The component goes with match, its parent, and is not deleted by itself.
        delete match;
    }

    TEST_F(AddOnPanel, ColoursAreWrittenAsUnsignedThirtyTwoBitValues)
    {
        ADD_ON* client = make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "", 1, 10);
        // 0xFF000000 has its top bit set. Written as unsigned 32 bits it is 4278190080; widened to
        // 64 bits as a signed value it would be 18446744073692774400, whose first digits the
        // second check looks for.
        const std::string text = ADD_ON_PANEL::get_description_text(*client, 0xFF000000u);
        EXPECT_NE(text.find("<:colour#4278190080>."), std::string::npos) << text;
        EXPECT_EQ(text.find("18446744"), std::string::npos) << "no sign-extended colour";
        delete client;
    }

    // The picture control the header laid at the left of its rows.
    const IMAGE& picture_of(PROFILE_GRID& rows)
    {
        // A static, because the function returns a reference that must stay valid after it. It
        // also answers for a header with no picture, and its width of 0 tells the caller so.
        static IMAGE none;
        if (rows.left_picture_images.count != 1)
            return none;
        // The list holds untyped entries; each describes a picture and points to the control that
        // draws it. The image returned is that control's, as resized for the header, not the
        // add-on's logo.
        auto* info = static_cast<PROFILE_IMAGE_INFO*>(rows.left_picture_images[0]);
        return static_cast<WM_IMAGE*>(info->image)->image;
    }

    TEST_F(AddOnPanel, OwnLogoOrTheSkinsAppLogo)
    {
        const IMAGE* app_logo = GUI_SKIN::get_image("APP_LOGO", nullptr, nullptr);
        ASSERT_GT(app_logo->width, 0) << "the default skin has APP_LOGO";

        struct CASE
        {
            int16_t w, h;  // 0: no logo pixels
            bool own;
        };
        // Both sides must be above 0 for a logo to count: 48x0 and 0x48 hold no pixels and must
        // fall back to the skin's picture as 0x0 does.
        const CASE cases[] = {{0, 0, false}, {48, 0, false}, {0, 48, false}, {40, 40, true}};
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
            ADD_ON* add_on = make_add_on(ADD_ON::ADD_ON_TYPE_SKIN, "Logo", 1, 10);
            if (c.w > 0 || c.h > 0)
            {
                add_on->logo->reset(c.w, c.h);
                // Filled with a colour of its own, so that one pixel tells whose picture is shown.
                if (c.w > 0 && c.h > 0)
                    add_on->logo->clear(COLOUR(0xFF12AB34), 1);
            }
            ADD_ON_PANEL* panel = show(*add_on);
            const IMAGE& shown = picture_of(header(*panel));
            ASSERT_GT(shown.width, 0);
            ASSERT_GT(shown.height, 0);
            // The centre lies inside the logo however it was scaled or centred.
            const uint32_t centre = shown.row(shown.height / 2)[shown.width / 2].argb;
            if (c.own)
                EXPECT_EQ(centre, 0xFF12AB34u) << "the add-on's own logo";
            else
                EXPECT_NE(centre, 0xFF12AB34u);
            if (!c.own)
            {
                // Whole pixels shift the proportions a little when a picture is resized, so they
                // are compared with a tolerance of 0.1.
                const int16_t ah = app_logo->height, aw = app_logo->width;
                // Resized to the rows' room, keeping its shape.
                EXPECT_NEAR(double(shown.width) / shown.height, double(aw) / ah, 0.1);
            }
            remove();
            delete add_on;
        }
    }

    // Whatever the size of an add-on's own logo, the picture beside the
    // header's rows takes the place of the skin's APP_LOGO, so every row
    // from "Add On Name" to "Size" starts at the same x, in every panel:
    // a smaller logo sits centred in that place, a larger one is scaled
    // down into it, keeping its shape.
    TEST_F(AddOnPanel, TheLogoColumnKeepsItsSizeWhateverTheLogosSize)
    {
        constexpr uint32_t LOGO = 0xFF12AB34u;
        const IMAGE* app_logo = GUI_SKIN::get_image("APP_LOGO", nullptr, nullptr);
        ASSERT_GT(app_logo->width, 0);
        // The skin's picture sets the place, so the expected size is read from it.
        const int16_t column_w = app_logo->width, column_h = app_logo->height;
        struct CASE
        {
            // A zero width leaves the record's logo untouched, and the panel falls back to the
            // skin's picture.
            int16_t w, h;  // 0: no logo of its own
            // A point of the picture, from its centre, that shows the logo
            // (or, false, what is behind it).
            int dx, dy;
            bool logo_there;
        };
        // Worked for a place of 64x64: 200x50 shrinks by 64/200 to 64x16, so 28 to the right of
        // the centre is still logo (half the width is 32) and 12 below it is not (half the height
        // is 8). 40x100 shrinks to about 26x64, which 28 below the centre still meets. An 8x8 logo
        // is not enlarged: it ends 4 from the centre, and 6 is outside.
        const CASE cases[] = {
            {0, 0, 0, 0, false},       // the skin's own picture
            {8, 8, 0, 0, true},        // the 3D match view's
            {8, 8, 6, 0, false},       // ... and beside it, the panel
            {64, 64, 28, 28, true},    // the size the rows are laid out for
            {200, 50, 28, 0, true},    // wider: down to the column's width
            {200, 50, 0, 12, false},   // ... and no taller than its shape
            {40, 100, 0, 28, true},    // taller: down to the column's height
            {300, 300, 28, -28, true}, // both
        };
        // The rows' positions in the first case, which shows the skin's picture; every later case
        // must repeat them.
        std::vector<int16_t> first_row_x;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
            ADD_ON* add_on = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "3D Match View", 2, 10);
            if (c.w > 0)
            {
                add_on->logo->reset(c.w, c.h);
                add_on->logo->clear(COLOUR(LOGO), 1);
            }
            ADD_ON_PANEL* panel = show(*add_on);
            // The colours are read from the back buffer below, so the window needs passes to lay
            // out and draw the panel first.
            for (int i = 0; i < 3; ++i)
                pass_after(50);
            // Two cases use the 8x8 logo; the offset picks one of them, so the picture is saved
            // once.
            if (c.w == 8 && c.dx == 0)
                save_picture("add_on_panel_small_logo");
            PROFILE_GRID& rows = header(*panel);
            ASSERT_EQ(rows.left_picture_images.count, 1);
            const WM_SCREEN_OBJECT& picture = *static_cast<PROFILE_IMAGE_INFO*>(rows.left_picture_images[0])->image;
            EXPECT_EQ(picture.width, column_w);
            EXPECT_EQ(picture.height, column_h);
            std::vector<int16_t> row_x;
            for (int16_t row = 1; row <= 4; ++row)
                row_x.push_back(rows.get_label_script(0, row)->x);
            EXPECT_EQ(row_x, std::vector<int16_t>(4, row_x[0])) << "every row starts at the same x";
            EXPECT_GT(row_x[0], picture.x + picture.width) << "right of the picture";
            if (first_row_x.empty())
                first_row_x = row_x;
            EXPECT_EQ(row_x, first_row_x) << "as beside the skin's picture";
            // The picture's position is in window coordinates, as the back buffer's rows and
            // columns are, so its centre plus the case's offset is the pixel to read.
            const uint32_t seen = manager->get_back_buffer(0)
                                      ->row(picture.y + picture.height / 2 + c.dy)[picture.x + picture.width / 2 + c.dx]
                                      .argb;
            EXPECT_EQ(seen == LOGO, c.logo_there);
            remove();
            delete add_on;
        }
    }

    TEST_F(AddOnPanel, DescriptionShowsTheLinesThatFit)
    {
        ADD_ON* add_on = make_add_on(ADD_ON::ADD_ON_TYPE_SKIN, "Lines", 1, 10, {"One."});
        ADD_ON_PANEL* panel = show(*add_on);
        // Both distances come from the skin, and the expected layout is worked out from them, so a
        // skin with other values still passes.
        const int16_t r = GUI_SKIN::get_constant("PROFILE_ROW_HEIGHT", "DIALOG", nullptr);
        const int16_t s = GUI_SKIN::get_constant("MIDDLE_AREA_PANEL_Y_SPACING", nullptr, nullptr);
        ASSERT_GT(r, 0);
        const int16_t ih = panel->get_internal_height();
        PROFILE_GRID& text_grid = description(*panel);
        EXPECT_EQ(text_grid.grid_type, PROFILE_GRID_TYPE_STANDARD);
        // What is left below the five header rows and the spacing, in whole rows. With rows of 20,
        // a spacing of 5 and an inner height of 300 that is (300 - 100 - 5) / 20, so 9 lines.
        EXPECT_EQ(text_grid.grid->lines, (ih - 5 * r - s) / r);
        EXPECT_EQ(text_grid.y, header(*panel).y + 5 * r + s) << "the spacing below the header";
        EXPECT_EQ(header(*panel).height, 5 * r);
        // The grid fills the rest of the panel even where its rows do not: in the same example 9
        // rows need 180 of the 195 left.
        EXPECT_EQ(text_grid.y + text_grid.height, panel->get_internal_y() + ih) << "down to the panel's bottom";
        EXPECT_STREQ(text_of(text_grid.get_title_object(0, 0)), "Description");
        TEXT_BOX& text = box(*panel);
        EXPECT_GT(text.width, 0) << "laid over the description rows";
        EXPECT_GT(text.y, text_grid.y) << "below the title row";
        remove();
        delete add_on;
    }

    TEST_F(AddOnPanel, ASkinWithoutTheRowHeightStillBuildsThePanel)
    {
        // Every look-up misses: no row height to divide the room by.
        skin_sources::reset_store();
        // Makes sure that the store really is empty; with a row height the checks below would test
        // the ordinary layout.
        ASSERT_EQ(GUI_SKIN::get_constant("PROFILE_ROW_HEIGHT", "DIALOG", nullptr), 0);
        ADD_ON* add_on = make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "", 1, 10, {"Still here."});
        ADD_ON_PANEL* panel = show(*add_on);
        pass_after(20);
        // The description keeps one line, so that it is still there when no number of lines can be
        // worked out.
        EXPECT_EQ(description(*panel).grid->lines, 1);
        EXPECT_EQ(picture_of(header(*panel)).width, 0) << "no APP_LOGO: no empty picture frame";
        // Only the beginning is compared: the client's web-site line follows, with a colour that
        // this empty skin does not give. rfind() with position 0 looks at the start alone.
        EXPECT_EQ(std::string(box(*panel).text).rfind("Still here.\n", 0), 0u);
        remove();
        delete add_on;
    }

    TEST_F(AddOnPanel, RebuiltWhileTheDescriptionsMenuIsOpen)
    {
        ADD_ON* add_on = make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "", 7, 4096, {"Some words to select."});
        ADD_ON_PANEL* panel = show(*add_on);
        pass_after(20);
        TEXT_BOX& text = box(*panel);
        // A point a little inside the box's top left corner, over its first words.
        const int px = text.x + 20, py = text.y + 12;
        host::EVENT e;
        // The pointer is moved there before the button goes down, as a real mouse would be. One
        // event is used throughout: the position, and later the button, carry over to the next
        // kind. The pass after each send lets the window act on it.
        e.kind = host::EVENT_KIND::MOUSE_MOTION;
        e.x = px;
        e.y = py;
        send(e);
        pass_after(20);
        e.kind = host::EVENT_KIND::MOUSE_DOWN;
        e.button = host::MOUSE_BUTTON_RIGHT;
        send(e);
        pass_after(20);
        e.kind = host::EVENT_KIND::MOUSE_UP;
        send(e);
        pass_after(20);
        ASSERT_NE(text.context_menu, nullptr) << "the menu opened";
        // The open menu counts as a modal object of the area; the count must fall back to 0 when
        // the box goes.
        ASSERT_EQ(area().get_modal_object_count(), 1);

        // As the download page does when the next add-on comes: the old
        // panel goes, a new one takes its place, and passes go on.
        remove();
        // The box is gone with its frame, so the menu can only be looked for through the area, no
        // longer through the reference to the box.
        EXPECT_EQ(area().get_modal_object_count(), 0) << "the menu went with its box";
        ADD_ON* next = make_add_on(ADD_ON::ADD_ON_TYPE_SKIN, "Next", 2, 100, {"Next one."});
        ADD_ON_PANEL* again = show(*next);
        // These passes would run into anything still pointing at the removed box or its menu.
        pass_after(20);
        pass_after(20);
        EXPECT_STREQ(text_of(header(*again).get_title_object(0, 0)), "Next");
        remove();
        delete next;
        delete add_on;
    }

    TEST_F(AddOnPanel, LooksFinishedOnTheWindow)
    {
        // The client has the default path, so it gets the web-site line but no 3D warning although
        // 3D is switched off below. Version 0 shows "Not installed".
        ADD_ON* add_on = make_add_on(ADD_ON::ADD_ON_TYPE_APPLICATION, "", 0, 25u * 1024u * 1024u,
                                     {"The Quendale game client: the match engine, the menus and the sounds.",
                                      "Installs into its own folder; older versions are kept until it is done."});
        ADD_ON_PANEL::is_3d_capable = 0;
        // Never shown itself: it is the parent that makes the stadium below a 3D add-on.
        ADD_ON* match = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Match 3D", 2, 10, {}, "match3d");
        ADD_ON_PANEL* panel = show(*add_on);
        for (int i = 0; i < 3; ++i)
            pass_after(50);
        // Saved before the checks, so a picture is there to look at when one of them fails.
        save_picture("add_on_panel_client");
        const IMAGE& back = *manager->get_back_buffer(0);
        // The link's red is drawn inside the description box.
        TEXT_BOX& text = box(*panel);
        int red = 0;
        for (int y = text.y; y < text.y + text.height; ++y)
            for (int x = text.x; x < text.x + text.width; ++x)
            {
                const COLOUR c = back.row(y)[x];
                // The link's colour is pure red, 255, 0, 0. The limits also take in the smoothed
                // edges of the letters that are still mostly red, and leave out light and grey
                // text, where the three parts are close together. Each match adds 1.
                red += c.get_red() > 180 && c.get_green() < 90 && c.get_blue() < 90;
            }
        EXPECT_GT(red, 20) << "the web-site link is red";
        remove();

        ADD_ON* stadium = make_add_on(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "Stadium", 3, 3u * 1024u * 1024u,
                                      {"The stadium of the 3D match view."});
        // The warning in the second picture comes from this parent; the stadium's own path is the
        // default one.
        stadium->set_parent(match);
        show(*stadium);
        for (int i = 0; i < 3; ++i)
            pass_after(50);
        save_picture("add_on_panel_3d_warning");
        remove();
        // Takes the stadium with it, which is why its panel was removed first.
        delete match;
        delete add_on;
    }
}
