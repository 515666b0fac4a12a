// The profile grid and its cells: grid types, picture acceptance and the
// room pictures take from the cells beside them, picture scaling from both
// sources, the special object, selection, scrolling, forwarded events, and
// the cells' looks from the 64-bit style-flag word.
#include "tarn_libs/modules/code/gui/profile_grid.h"
#include "tarn_libs/modules/code/image_cache.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_image.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/tests/gui/gui_control_fixture.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
    // These reach the grid through the skin constants set in SetUp. BORDER is kept free on each
    // side of a picture, so a picture takes its width plus 8 from its cell.
    constexpr int16_t BORDER = 4, ROW_HEIGHT = 24;

    // Every style-set name the grid and its cells may look up; each gets a
    // text colour of its own, so a cell shows which one it was given.
    const char* const NAMES[] = {
        "PROFILE_GRID", "PROFILE_GRID_REPORT", "PROFILE_SCROLLBAR", "PROFILE_LABEL", "PROFILE_LABEL_CENTRED",
        "PROFILE_LABEL_WITH_ICON", "PROFILE_LABEL_GREYED_OUT", "PROFILE_LABEL_BOLD_WITH_ICON", "PROFILE_ENTRY",
        "PROFILE_ENTRY_ATTRIBUTE_VERY_GOOD", "PROFILE_ENTRY_BOLD", "PROFILE_ENTRY_LEFT_ALIGNED",
        "PROFILE_TITLE_FIRST", "PROFILE_TITLE_MIDDLE", "PROFILE_TITLE_LAST", "PROFILE_TITLE_ONLY",
        "PROFILE_TITLE_FIRST_CENTRED", "PROFILE_TITLE_ONLY_CENTRED", "PROFILE_TITLE_LAST_WITH_ICON",
        "PROFILE_TITLE_BACK", "PROFILE_TITLE_NEXT"};

    // An object that says when it dies; its flag must outlive it (the
    // fixture's, as the window's objects go at TearDown).
    class TRACKED : public WM_MANAGER
    {
    public:
        // Construction resets the flag, so one flag can serve several objects one after another,
        // but it can follow only one living object at a time.
        explicit TRACKED(bool& gone_flag) : WM_MANAGER(0), gone(gone_flag) { gone = false; }
        ~TRACKED() override { gone = true; }
        bool& gone;
    };

    // Keeps the number of calls and the arguments of the last one. data1 must point to the EVENTS
    // itself, as the static function has no other way to reach it.
    struct EVENTS
    {
        int calls = 0;
        WM_SCREEN_OBJECT* sender = nullptr;
        void* data1 = nullptr;
        void* data2 = nullptr;
        static WM_MESG record(WM_SCREEN_OBJECT* sender, void* data1, void* data2)
        {
            auto* self = static_cast<EVENTS*>(data1);
            ++self->calls;
            self->sender = sender;
            self->data1 = data1;
            self->data2 = data2;
            return 0;
        }
    };

    class ProfileGrid : public GUI_CONTROL_TEST
    {
    protected:
        void SetUp() override
        {
            GUI_CONTROL_TEST::SetUp();
            // Each name's colour is 0x080402 above the one before. The 21 names end at 0xFFB06038,
            // so no colour byte overflows into its neighbour and the alpha stays 0xFF.
            uint32_t next = 0xFF101010;
            for (const char* name : NAMES)
            {
                colours[name] = next;
                // The sets are stored only with the DIALOG_ prefix, while the map is keyed by the
                // bare name. A colour that matches therefore also proves that the prefix was used
                // in the lookup.
                WM_STYLE_SET& style = add_style_set(("DIALOG_" + std::string(name)).c_str(), 0xFFE0E0E0, 0, next);
                style.bg_colour = COLOUR_INVISIBLE;
                next += 0x00080402;
            }
            WM_STYLE_SET& grid_style = *store->find_style_set("DIALOG_PROFILE_GRID", nullptr);
            grid_style.bg_colour = COLOUR(GRID_FILL);
            // The 2-pixel border leaves 396 by 196 pixels of a 400 by 200 grid. Most of the sizes
            // below come from these two numbers, such as the row height 196 / 5 = 39.
            grid_style.border_left_gap = grid_style.border_right_gap = 2;
            grid_style.border_top_gap = grid_style.border_bottom_gap = 2;
            WM_STYLE_SET& blank = add_style_set("BLANK", 0, 0);
            blank.bg_colour = COLOUR_INVISIBLE;
            add_constant("DIALOG_PROFILE_ROW_HEIGHT", ROW_HEIGHT);
            add_constant("DIALOG_PROFILE_PICTURE_IMAGE_BORDER_SIZE", BORDER);
        }

        // A dialog profile grid over (50, 50)-(50 + w - 1, 249) with 5
        // visible lines.
        PROFILE_GRID* make(char type, int16_t columns = 1, const int16_t* layout = nullptr, int16_t w = 400,
                           WM_SCREEN_OBJECT::HANDLE_CALLBACK callback = nullptr, void* data1 = nullptr,
                           void* data2 = nullptr)
        {
            auto* grid = new DIALOG_PROFILE_GRID(50, 50, static_cast<int16_t>(50 + w - 1), 249, type, columns, layout,
                                                 5, callback, data1, data2, 0);
            area().add_object(grid, 0);
            return grid;
        }

        // A type 2 grid like the add-on panel's header: a title, four
        // label-and-value rows.
        PROFILE_GRID* header(int16_t columns = 1, const int16_t* layout = nullptr)
        {
            // A picture grid takes titles only in row 0 and pictures only from row 1, so the title
            // goes in the first row and the four labels fill the others.
            PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_PICTURE, columns, layout);
            grid->add_title_script(0, 0, "Add-on", 0);
            const char* const labels[] = {"Name", "Type", "Build", "Size"};
            for (int16_t r = 1; r <= 4; ++r)
                for (int16_t c = 0; c < columns; ++c)
                    grid->add_script(c, r, labels[r - 1], "value", 0);
            return grid;
        }

        // Returns the image it was given, so that it can be filled within a call's argument list.
        // The same image is refilled for several pictures, so it shows only its latest content.
        static IMAGE& solid(IMAGE& image, int16_t w, int16_t h, uint32_t colour)
        {
            image.reset(w, h);
            image.clear(COLOUR(colour), 1);
            return image;
        }

        static int16_t left_gap(PROFILE_GRID* grid, int16_t column, int16_t row)
        {
            // The cast is unchecked: use this only on a cell that is a cell grid or is empty. An
            // empty cell gives -1, which cannot be mistaken for a gap of 0.
            auto* cell = static_cast<WM_GRID*>(grid->grid->get_object(column, row));
            return cell ? cell->grid_style.border_left_gap : -1;
        }
        static int16_t right_gap(PROFILE_GRID* grid, int16_t column, int16_t row)
        {
            auto* cell = static_cast<WM_GRID*>(grid->grid->get_object(column, row));
            return cell ? cell->grid_style.border_right_gap : -1;
        }
        uint32_t colour_of(WM_SCREEN_OBJECT* object) const
        {
            // Buttons and scripts keep their text colour in different classes, so the kind flag
            // decides the cast. An object without the button flag is taken for a script, so pass
            // nothing else.
            if (object->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON)
                return static_cast<WM_BUTTON*>(object)->text_colour.argb;
            return static_cast<WM_SCRIPT*>(object)->text_colour.argb;
        }

        static constexpr uint32_t GRID_FILL = 0xFFF0F0E0;
        bool gone = false, first_gone = false, second_gone = false;
        std::map<std::string, uint32_t> colours;
    };
}

// ---- construction

TEST_F(ProfileGrid, RowHeightAndStyleByType)
{
    struct CASE
    {
        // Standard and picture grids divide their body by the visible lines, 196 / 5 = 39, with
        // the remainder lost. The other types take the skin's 24 or its double, whatever the
        // height of the grid.
        char type;
        int16_t row_height;
        const char* grid_style;
        const char* why;
    } const cases[] = {
        {PROFILE_GRID_TYPE_STANDARD, 39, "PROFILE_GRID", "(196 body pixels) / 5 visible lines"},
        {PROFILE_GRID_TYPE_PICTURE, 39, "PROFILE_GRID", "as standard"},
        {PROFILE_GRID_TYPE_REPORT, ROW_HEIGHT, "PROFILE_GRID_REPORT", "the skin's row height"},
        {PROFILE_GRID_TYPE_DOUBLE_HEIGHT, 2 * ROW_HEIGHT, "PROFILE_GRID", "twice the row height"},
        {9, 2 * ROW_HEIGHT, "PROFILE_GRID", "an unknown type is built as double height"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        PROFILE_GRID* grid = make(c.type);
        EXPECT_EQ(grid->grid->row_height, c.row_height);
        EXPECT_EQ(grid->grid->grid_style.fg_colour.argb, colours[c.grid_style]);
        EXPECT_EQ(grid->grid->scrollbar_style.fg_colour.argb, colours["PROFILE_SCROLLBAR"]);
        // The constant is compared as a whole mask, so the check also holds if it consists of more
        // than one bit.
        EXPECT_EQ(grid->kind_flags & WM_SCREEN_OBJECT::KIND_TOOLKIT_FRAME, WM_SCREEN_OBJECT::KIND_TOOLKIT_FRAME);
        EXPECT_STREQ(grid->style_prefix, "DIALOG");
        EXPECT_EQ(grid->grid->parent, grid);
        EXPECT_EQ(grid->grid->x, 50);
        EXPECT_EQ(grid->grid->width, 400);
        area().remove_object(grid, 1, 0);
    }
}

TEST_F(ProfileGrid, ANullPrefixLooksNamesUpBare)
{
    // The two bare sets differ in text colour and the bare row height is 30, not 24, so each check
    // shows that the name without a prefix was found.
    add_style_set("PROFILE_GRID", 0, 0, 0xFF0000AA);
    add_style_set("PROFILE_GRID_REPORT", 0, 0, 0xFF0000BB);
    add_constant("PROFILE_ROW_HEIGHT", 30);
    // The base class is built directly, because the dialog and panel grids supply a prefix of
    // their own.
    auto* grid = new PROFILE_GRID(0, 0, 99, 99, PROFILE_GRID_TYPE_REPORT, 1, nullptr, 5, nullptr, nullptr, nullptr,
                                  nullptr, 0);
    area().add_object(grid, 0);
    EXPECT_STREQ(grid->style_prefix, "");
    EXPECT_EQ(grid->grid->row_height, 30);
    EXPECT_EQ(grid->grid->grid_style.fg_colour.argb, 0xFF0000BBu);
    auto* standard = new PANEL_PROFILE_GRID(0, 0, 99, 99, 0, 1, nullptr, 5, nullptr, nullptr, nullptr, 0);
    area().add_object(standard, 0);
    EXPECT_STREQ(standard->style_prefix, "PANEL");
    EXPECT_NE(standard->grid->grid_style.fg_colour.argb, 0xFF0000AAu) << "PANEL_PROFILE_GRID is not PROFILE_GRID";
}

// ---- pictures

TEST_F(ProfileGrid, PicturesOnlyInAPictureGridFromRowOneToTheLastVisible)
{
    IMAGE image;
    solid(image, 20, 20, 0xFFFF0000);
    struct CASE
    {
        // With 5 visible lines the valid rows are 1 to 4: row 0 is the title's and row 5 is just
        // past the last. The other types refuse even a row that would be valid.
        char type;
        int16_t row;
        bool taken;
    } const cases[] = {
        {PROFILE_GRID_TYPE_PICTURE, 0, false}, {PROFILE_GRID_TYPE_PICTURE, 1, true},
        {PROFILE_GRID_TYPE_PICTURE, 4, true},  {PROFILE_GRID_TYPE_PICTURE, 5, false},
        {PROFILE_GRID_TYPE_PICTURE, -1, false}, {PROFILE_GRID_TYPE_STANDARD, 1, false},
        {PROFILE_GRID_TYPE_REPORT, 1, false},  {PROFILE_GRID_TYPE_DOUBLE_HEIGHT, 1, false},
        {9, 1, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " row " << c.row);
        PROFILE_GRID* grid = make(c.type);
        const int32_t children = grid->children.count;
        // Both sides are tried on the same grid, so an accepted case adds two children, of which
        // one is in the left list. A refused picture must not be left behind as a child.
        for (bool right : {false, true})
        {
            WM_SCREEN_OBJECT* picture = right ? grid->add_right_picture_image(0, c.row, image, 0, nullptr, nullptr, nullptr)
                                              : grid->add_left_picture_image(0, c.row, image, 0, nullptr, nullptr, nullptr);
            EXPECT_EQ(picture != nullptr, c.taken);
        }
        EXPECT_EQ(grid->left_picture_images.count, c.taken ? 1 : 0);
        EXPECT_EQ(grid->children.count, children + (c.taken ? 2 : 0)) << "a refusal leaves nothing behind";
        area().remove_object(grid, 1, 0);
    }
}

TEST_F(ProfileGrid, APictureWidensTheGapOfTheCellsItOverlaps)
{
    // Two columns of equal share, so the test can see that a picture changes only its own column.
    const int16_t layout[] = {1, 1};
    PROFILE_GRID* grid = header(2, layout);
    // Rows are 39 pixels high; the 60-pixel picture from the top of row 1
    // reaches into row 2, not row 3.
    IMAGE image;
    WM_SCREEN_OBJECT* first = grid->add_left_picture_image(0, 1, solid(image, 60, 60, 0xFFFF0000), 0, nullptr,
                                                           nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 60);
    int16_t x1, y1, x2, y2;
    grid->grid->get_cell_coords(0, 1, x1, y1, x2, y2);
    // The picture sits one border inside the cell and so covers y1 + 4 to y1 + 63. Row 2 begins at
    // y1 + 39 and is overlapped; row 3 begins at y1 + 78 and is not.
    EXPECT_EQ(first->x, x1 + BORDER) << "the picture border inside the cell";
    EXPECT_EQ(first->y, y1 + BORDER);
    struct CASE
    {
        // The gap is 60 + 2 x 4 = 68 in each row the picture reaches, and the rows below keep 0.
        int16_t column, row, gap;
        const char* why;
    } const after_first[] = {
        {0, 1, 68, "the picture's row: width + 2 x border"},
        {0, 2, 68, "overlapped below"},
        {0, 3, 0, "wholly below the picture"},
        {0, 4, 0, "wholly below"},
        {1, 1, 0, "another column"},
    };
    for (const CASE& c : after_first)
        EXPECT_EQ(left_gap(grid, c.column, c.row), c.gap) << c.why;
    // The label moves right with the gap.
    pass();
    // Read after a pass, as the new gap moves the label when the cell is laid out again.
    EXPECT_EQ(grid->get_label_script(0, 1)->x, x1 + 68);
    EXPECT_EQ(grid->get_left_border_adjustment(0, 1), 68);
    EXPECT_EQ(grid->get_right_border_adjustment(0, 1), 0);

    // A wider, lower second picture: the widest counts, not the sum.
    ASSERT_NE(grid->add_left_picture_image(0, 1, solid(image, 80, 45, 0xFF00FF00), 0, nullptr, nullptr, nullptr),
              nullptr);
    // 80 + 8 = 88 replaces 68; adding the two would give 156. At 45 pixels high, the picture ends
    // at y1 + 48 and still reaches row 2.
    EXPECT_EQ(left_gap(grid, 0, 1), 88);
    EXPECT_EQ(left_gap(grid, 0, 2), 88);
    EXPECT_EQ(left_gap(grid, 0, 3), 0);

    // A cell made now starts with the room taken.
    grid->add_script(0, 2, "Again", "value", 0);
    // The replaced cell is a new object, so its gap has to be worked out again from the pictures
    // already there.
    EXPECT_EQ(left_gap(grid, 0, 2), 88);

    grid->clear_left_picture_images();
    // With no picture left, the gaps must fall back to 0 in each picture row of both columns,
    // including the cell that was made after the pictures.
    for (int16_t r = 1; r <= 4; ++r)
        for (int16_t c = 0; c < 2; ++c)
            EXPECT_EQ(left_gap(grid, c, r), 0) << "column " << c << " row " << r;
    EXPECT_EQ(grid->left_picture_images.count, 0);
    pass();
    grid->grid->get_cell_coords(0, 1, x1, y1, x2, y2);
    EXPECT_EQ(grid->get_label_script(0, 1)->x, x1);

    // The right side works on the right gaps alone.
    ASSERT_NE(grid->add_right_picture_image(1, 1, solid(image, 30, 30, 0xFF0000FF), 1, nullptr, nullptr, nullptr),
              nullptr);
    // 30 + 2 x 4 = 38, on the right side of column 1 only.
    EXPECT_EQ(right_gap(grid, 1, 1), 38);
    EXPECT_EQ(left_gap(grid, 1, 1), 0);
    EXPECT_EQ(right_gap(grid, 0, 1), 0);
}

TEST_F(ProfileGrid, AGapIsOnlyWrittenInCellGrids)
{
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_PICTURE);
    // A plain object in a picture row: it is not a cell grid and its
    // memory must not be read or written as one.
    auto* plain = new TRACKED(gone);
    // Put straight into the inner grid, past the functions that wrap a value in a cell grid.
    // Adding and clearing pictures both visit this row, and both have to check the object's kind
    // first.
    grid->grid->add_object(0, 1, plain);
    IMAGE image;
    ASSERT_NE(grid->add_left_picture_image(0, 1, solid(image, 40, 40, 0xFFFF0000), 0, nullptr, nullptr, nullptr),
              nullptr);
    grid->clear_left_picture_images();
    EXPECT_FALSE(gone);
    EXPECT_EQ(grid->get_label_script(0, 1), nullptr);
}

TEST_F(ProfileGrid, PicturesAreScaledToTheirRoom)
{
    // Cell width W = grid width - 4 (the grid's border gaps); the room
    // across is, left, max(W / 2 - b, W - 2b - 250); right, max((W - 2b) /
    // 4, W - 2b - 250); down, H - 2b over rows 1 to 4 (156 pixels).
    struct CASE
    {
        // For a grid 300 wide, W is 296: left gives max(144, 38) = 144 and right max(72, 38) = 72.
        // At 700, W is 696 and the second term wins on both sides, 696 - 8 - 250 = 438.
        int16_t grid_width;
        bool right;
        int16_t expect_width;
        const char* why;
    } const cases[] = {
        {300, false, 144, "left: half the column less the border"},
        {300, true, 72, "right: a quarter of the column less both borders"},
        {700, false, 438, "left: the column less 250 is larger"},
        {700, true, 438, "right: the column less 250 is larger"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_PICTURE, 1, nullptr, c.grid_width);
        IMAGE image;
        WM_SCREEN_OBJECT* wide =
            c.right ? grid->add_right_picture_image(0, 1, solid(image, 1000, 100, 0xFFFF0000), 0, nullptr, nullptr, nullptr)
                    : grid->add_left_picture_image(0, 1, solid(image, 1000, 100, 0xFFFF0000), 0, nullptr, nullptr, nullptr);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(wide->width, c.expect_width);
        // Integer division drops the rest: 144 across gives 14 down, 72 gives 7 and 438 gives 43.
        EXPECT_EQ(wide->height, 100 * c.expect_width / 1000) << "the aspect ratio is kept";
        if (c.right)
        {
            int16_t x1, y1, x2, y2;
            grid->grid->get_cell_coords(0, 1, x1, y1, x2, y2);
            EXPECT_EQ(wide->x, x2 - wide->width - BORDER) << "against the cell's right edge";
        }
        area().remove_object(grid, 1, 0);
    }

    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_PICTURE);
    IMAGE image;
    WM_SCREEN_OBJECT* tall =
        grid->add_left_picture_image(0, 1, solid(image, 50, 1000, 0xFFFF0000), 1, nullptr, nullptr, nullptr);
    ASSERT_NE(tall, nullptr);
    // From row 1 the four rows give 156 pixels, less both borders 148. The width follows as 50 x
    // 148 / 1000 = 7.
    EXPECT_EQ(tall->height, 4 * 39 - 2 * BORDER);
    EXPECT_EQ(tall->width, 50 * (4 * 39 - 2 * BORDER) / 1000);
    WM_SCREEN_OBJECT* small =
        grid->add_left_picture_image(0, 2, solid(image, 20, 10, 0xFFFF0000), 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(small->width, 20) << "a picture that fits keeps its size";
    // The border is painted over the edge pixels of the control's own image, so the picture stays
    // 20 wide and its outermost row turns black.
    EXPECT_EQ(static_cast<WM_IMAGE*>(small)->image.row(0)[5].argb, 0xFF000000u) << "the border is drawn";
    EXPECT_EQ(static_cast<WM_IMAGE*>(small)->image.row(5)[5].argb, 0xFFFF0000u) << "inside stays";
}

TEST_F(ProfileGrid, CachedPicturesAreScaledToTheirRoomToo)
{
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
    ASSERT_TRUE(folder.move_down("profile_pictures", 1, 0));
    char path[DISK_MANAGER::LOCATION_SIZE];
    folder.get_relative_path(path);
    struct FILE_CASE
    {
        const char* name;
        int16_t w, h;
    } const files[] = {{"wide", 1000, 100}, {"tall", 50, 1000}, {"small", 20, 10}};
    // Each picture is written as a PNG and closed before the cache has to open it. The names are
    // given to the cache without the extension.
    for (const FILE_CASE& f : files)
    {
        IMAGE image;
        solid(image, f.w, f.h, 0xFF00A000);
        std::string file = std::string(f.name) + ".png";
        DATA_FILE* data = folder.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(image.save_png(data));
        DISK_MANAGER::close(data);
    }
    IMAGE_CACHE cache;
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_PICTURE, 1, nullptr, 300);
    // Room: 144 across (left); down, 148 from row 1, 109 from row 2.
    struct CASE
    {
        // The room depends on the starting row: 4 x 39 - 8 = 148 from row 1 and 3 x 39 - 8 = 109
        // from row 2. The tall picture is limited by its height, the wide one by the 144 across,
        // and the small one by neither.
        const char* name;
        int16_t row;
        int16_t w, h;
    } const cases[] = {
        {"tall", 1, 50 * 148 / 1000, 148},
        {"wide", 2, 144, 14},
        {"small", 3, 20, 10},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        WM_SCREEN_OBJECT* picture = grid->add_left_picture_image(0, c.row, cache, path, c.name, 0, 0, nullptr,
                                                                 nullptr, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, c.w);
        EXPECT_EQ(picture->height, c.h);
        const COLOUR middle = static_cast<WM_IMAGE*>(picture)->image.row(c.h / 2)[c.w / 2];
        // Green is left out of this comparison and only has to be above 0x60, since scaling may
        // change it a little from 0xA0. Red, blue and alpha must match exactly.
        EXPECT_EQ(middle.argb & 0xFFFF00FFu, 0xFF000000u) << "the picture's green, opaque";
        EXPECT_GT(middle.argb & 0xFF00u, 0x6000u);
    }
    WM_SCREEN_OBJECT* missing = grid->add_left_picture_image(0, 4, cache, path, "missing", 0, 0, nullptr, nullptr,
                                                             nullptr);
    ASSERT_NE(missing, nullptr) << "a missing picture is an empty control";
    EXPECT_EQ(missing->width, 0);
    // Checked while the pictures are still in the grid. A count of 0 means that the cache can drop
    // an entry without harming a control that shows it.
    for (int32_t i = 0; i < cache.entries.count; ++i)
        EXPECT_EQ(static_cast<IMAGE_CACHE::CACHE_ENTRY*>(cache.entries[i])->reference_count, 0)
            << "the control keeps a copy, not a reference";
}

// ---- the special object

TEST_F(ProfileGrid, TheSpecialObjectCoversColumnZeroFromRowOneAndIsReplaced)
{
    // A standard grid will do here: the special object is not bound to the picture type as
    // pictures are.
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD);
    auto* first = new TRACKED(first_gone);
    grid->set_special_object(first);
    EXPECT_EQ(grid->special_object, first);
    EXPECT_EQ(first->parent, grid);
    int16_t x1, y1, x2, y2, last_x1, last_y1, last_x2, last_y2;
    grid->grid->get_cell_coords(0, 1, x1, y1, x2, y2);
    grid->grid->get_cell_coords(0, 4, last_x1, last_y1, last_x2, last_y2);
    EXPECT_EQ(first->x, x1);
    EXPECT_EQ(first->y, y1) << "row 1";
    EXPECT_EQ(first->width, 396);
    // Cell corners are inclusive, hence the + 1: four rows of 39 make 156 pixels.
    EXPECT_EQ(first->height, last_y2 - y1 + 1) << "rows 1 to 4, the last visible";

    grid->set_special_object(nullptr);
    EXPECT_EQ(grid->special_object, first) << "null changes nothing";
    // Replacing deletes the old object, so setting the current one again must be caught first, or
    // the grid would be left with a deleted object.
    grid->set_special_object(first);
    EXPECT_FALSE(first_gone) << "setting the same object again keeps it";

    auto* second = new TRACKED(second_gone);
    // The longer form names the first and last cell by column and row. Rows 2 to 3 give 2 x 39 =
    // 78 pixels of height.
    grid->set_special_object(0, 2, 0, 3, second);
    EXPECT_TRUE(first_gone);
    grid->grid->get_cell_coords(0, 2, x1, y1, x2, y2);
    grid->grid->get_cell_coords(0, 3, last_x1, last_y1, last_x2, last_y2);
    EXPECT_EQ(second->y, y1);
    EXPECT_EQ(second->height, last_y2 - y1 + 1);
    // The special object is a child of the profile grid and not of a row, so it outlives the rows
    // and needs a clear call of its own.
    grid->clear();
    EXPECT_FALSE(second_gone) << "clearing the rows leaves it";
    grid->clear_special_object();
    EXPECT_TRUE(second_gone);
    EXPECT_EQ(grid->special_object, nullptr);
    // With nothing set, another clear must do nothing.
    grid->clear_special_object();
}

// ---- selection, scrolling and events

TEST_F(ProfileGrid, SelectionAndHighlight)
{
    // The header has five rows, 0 to 4, so 5 is the first row number out of range.
    PROFILE_GRID* grid = header();
    grid->set_selected_row(2);
    EXPECT_EQ(grid->get_selected_row(), 2);
    EXPECT_EQ(grid->get_highlighted(2), 1);
    EXPECT_EQ(grid->grid->select_rows, 1);
    // Selecting a row moves the highlight along: the row selected before loses it.
    grid->set_selected_row(3);
    EXPECT_EQ(grid->get_highlighted(2), 0);
    EXPECT_EQ(grid->get_highlighted(3), 1);
    grid->set_selected_row(5);
    EXPECT_EQ(grid->get_selected_row(), 3) << "beyond the last row: nothing";
    grid->set_selected_row(-2);
    EXPECT_EQ(grid->get_selected_row(), 3);
    // -1 is the one value below zero that is obeyed, and it means no selection. -2 was ignored
    // just before and left row 3 selected.
    grid->set_selected_row(-1);
    EXPECT_EQ(grid->get_selected_row(), -1);
    EXPECT_EQ(grid->get_highlighted(3), 0);
    // The highlight can also be set by itself: row 1 lights up while no row is selected.
    grid->set_highlighted(1, 1);
    EXPECT_EQ(grid->get_highlighted(1), 1);
    grid->set_highlighted(7, 1);
    EXPECT_EQ(grid->get_highlighted(7), 0);
    EXPECT_EQ(grid->get_number_of_rows(), 5);
    EXPECT_EQ(grid->get_number_of_columns(1), 1);
    EXPECT_EQ(grid->get_number_of_columns(5), 0);
    EXPECT_EQ(grid->get_number_of_columns(-1), 0);
}

TEST_F(ProfileGrid, GridEventsReachTheOwnerFromTheProfileGrid)
{
    EVENTS events;
    int marker = 0;
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD, 1, nullptr, 400, EVENTS::record, &events, &marker);
    for (int16_t r = 0; r < 4; ++r)
        grid->add_script(0, r, "Row", "value", 0);
    // Starts without a selection, so the row found at the end must come from the click.
    grid->set_selected_row(-1);
    pass();
    click(200, 150);
    // One click may raise more than one event, so only a lower bound is checked.
    EXPECT_GE(events.calls, 1);
    // The click lands in the inner grid, but the owner must see the profile grid as the sender,
    // with its own two data pointers unchanged.
    EXPECT_EQ(events.sender, grid);
    EXPECT_EQ(events.data2, &marker);
    // The body starts at y 52 and rows are 39 high, so (150 - 52) / 39 gives row 2.
    EXPECT_EQ(grid->get_selected_row(), 2) << "y 150 is in row 2";
}

TEST_F(ProfileGrid, ScrollPositionZeroIsTheBottom)
{
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD);
    // Twenty rows in a view of five, so that top and bottom are different positions.
    for (int16_t r = 0; r < 20; ++r)
        grid->add_script(0, r, "Row", "value", 0);
    pass();
    grid->set_scroll_to_bottom();
    EXPECT_TRUE(grid->is_scroll_at_bottom());
    EXPECT_EQ(grid->get_scroll_position(), 0);
    EXPECT_FALSE(grid->is_scroll_at_top());
    grid->set_scroll_to_top();
    EXPECT_TRUE(grid->is_scroll_at_top());
    // The position counts up from the bottom, so the top has the larger value and not 0.
    EXPECT_GT(grid->get_scroll_position(), 0);
    pass();
}

// ---- cells

TEST_F(ProfileGrid, TheFirstSetBitOfAGroupPicksTheStyleSet)
{
    struct CASE
    {
        // Flags are 64 bits wide because the value group goes on past bit 31. Within a group the
        // lowest set bit decides: 0x2000 beats bit 31. Bit 32 counts only when no other value bit
        // is set.
        uint64_t flags;
        const char* label;
        const char* value;
        const char* why;
    } const cases[] = {
        {0, "PROFILE_LABEL", "PROFILE_ENTRY", "no bits"},
        {0x10 | 0x20, "PROFILE_LABEL_CENTRED", "PROFILE_ENTRY", "the first label bit wins"},
        {0x1000, "PROFILE_LABEL_BOLD_WITH_ICON", "PROFILE_ENTRY", "the last label bit"},
        {0x2000 | 0x80000000ULL, "PROFILE_LABEL", "PROFILE_ENTRY_ATTRIBUTE_VERY_GOOD", "the first value bit wins"},
        {0x80000000ULL, "PROFILE_LABEL", "PROFILE_ENTRY_BOLD", "bit 31"},
        {0x100000000ULL, "PROFILE_LABEL", "PROFILE_ENTRY_LEFT_ALIGNED", "bit 32 alone"},
        {0x100000000ULL | 0x80000000ULL, "PROFILE_LABEL", "PROFILE_ENTRY_BOLD", "bit 32 loses to any value bit"},
        {0x40 | 0x2000, "PROFILE_LABEL_GREYED_OUT", "PROFILE_ENTRY_ATTRIBUTE_VERY_GOOD", "groups combine"},
        {0x1 | 0x4 | 0xF000000000ULL, "PROFILE_LABEL", "PROFILE_ENTRY", "title and width bits are not looks"},
    };
    // One grid serves the whole table: each round writes cell (0, 1) again and so replaces the
    // cell of the round before.
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_STREQ(PROFILE_GRID::label_style_name(c.flags), c.label);
        EXPECT_STREQ(PROFILE_GRID::value_style_name(c.flags), c.value);
        WM_SCREEN_OBJECT* value = grid->add_script(0, 1, "Label", "Value", c.flags & ~0xE00000000ULL);
        ASSERT_NE(value, nullptr);
        // Looking a name up with [] would insert a zero colour, so a name that has no colour of
        // its own is left out of the comparison.
        if (colours.count(c.label))
        {
            EXPECT_EQ(colour_of(grid->get_label_script(0, 1)), colours[c.label]) << "looked up under DIALOG";
        }
        if (colours.count(c.value))
        {
            EXPECT_EQ(colour_of(value), colours[c.value]);
        }
    }
}

TEST_F(ProfileGrid, TitlesByPositionAndFlags)
{
    struct CASE
    {
        // The order of precedence shows in the mixed cases: centred beats back, and back beats
        // next. Back and next ignore the column, while the plain, centred and icon names depend on
        // the title's place, with a single column counting as ONLY.
        int16_t columns, column;
        uint64_t flags;
        const char* name;
    } const cases[] = {
        {1, 0, 0, "PROFILE_TITLE_ONLY"},
        {3, 0, 0, "PROFILE_TITLE_FIRST"},
        {3, 1, 0, "PROFILE_TITLE_MIDDLE"},
        {3, 2, 0, "PROFILE_TITLE_LAST"},
        {1, 0, PROFILE_STYLE_TITLE_CENTRED, "PROFILE_TITLE_ONLY_CENTRED"},
        {3, 0, PROFILE_STYLE_TITLE_CENTRED | PROFILE_STYLE_TITLE_BACK, "PROFILE_TITLE_FIRST_CENTRED"},
        {3, 2, PROFILE_STYLE_TITLE_WITH_ICON, "PROFILE_TITLE_LAST_WITH_ICON"},
        {3, 1, PROFILE_STYLE_TITLE_BACK, "PROFILE_TITLE_BACK"},
        {1, 0, PROFILE_STYLE_TITLE_BACK | PROFILE_STYLE_TITLE_NEXT, "PROFILE_TITLE_BACK"},
        {3, 2, PROFILE_STYLE_TITLE_NEXT, "PROFILE_TITLE_NEXT"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(PROFILE_GRID::title_style_name(c.flags, c.column, c.columns), c.name);
        PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD, c.columns);
        WM_SCREEN_OBJECT* title = grid->add_title_script(c.column, 0, "Title", c.flags);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(colour_of(title), colours[c.name]);
        EXPECT_EQ(grid->get_title_object(c.column, 0), title);
        // A title fills its cell by itself without a cell grid, so there is no label to find.
        EXPECT_EQ(grid->get_label_script(c.column, 0), nullptr);
        // Takes the place of the script title in the same cell, so title must not be used after
        // this line.
        WM_SCREEN_OBJECT* button = grid->add_title_button(c.column, 0, "Button", c.flags, nullptr, nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(colour_of(button), colours[c.name]);
        area().remove_object(grid, 1, 0);
    }
}

TEST_F(ProfileGrid, TitlesAreRefusedByGridType)
{
    struct CASE
    {
        // Only the picture grid ties titles to row 0. The unknown type 9 refuses them even there,
        // although it is built like the double-height grid.
        char type;
        int16_t row;
        bool placed;
    } const cases[] = {
        {PROFILE_GRID_TYPE_PICTURE, 0, true},  {PROFILE_GRID_TYPE_PICTURE, 1, false},
        {PROFILE_GRID_TYPE_STANDARD, 1, true}, {PROFILE_GRID_TYPE_REPORT, 3, true},
        {PROFILE_GRID_TYPE_DOUBLE_HEIGHT, 2, true}, {9, 0, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " row " << c.row);
        PROFILE_GRID* grid = make(c.type);
        EXPECT_EQ(grid->add_title_script(0, c.row, "Title", 0) != nullptr, c.placed);
        EXPECT_EQ(grid->add_title_button(0, c.row, "Title", 0, nullptr, nullptr, nullptr) != nullptr, c.placed);
        // Placing something in a row also creates the rows above it: a title in row 3 makes four
        // rows. A refused title creates none.
        EXPECT_EQ(grid->get_number_of_rows(), c.placed ? c.row + 1 : 0);
        area().remove_object(grid, 1, 0);
    }
}

TEST_F(ProfileGrid, AReplacedCellIsDeleted)
{
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD);
    grid->add_object(0, 1, "Label", new TRACKED(gone), 0);
    EXPECT_FALSE(gone);
    grid->add_script(0, 1, "Label", "Value", 0);
    EXPECT_TRUE(gone);
    // The new object sets the flag back to false, so the check after the title is about this
    // object and not the first.
    grid->add_object(0, 2, "Label", new TRACKED(gone), 0);
    grid->add_title_script(0, 2, "Title", 0);
    EXPECT_TRUE(gone) << "a title replaces a cell grid too";
    grid->add_object(0, 3, "Label", nullptr, 0);
    // Rows 0 to 2 exist by now, and a null object for row 3 must not add a fourth.
    EXPECT_EQ(grid->get_number_of_rows(), 3) << "a null object adds nothing";
}

TEST_F(ProfileGrid, ColumnWidthsOfACell)
{
    PROFILE_GRID* grid = make(PROFILE_GRID_TYPE_STANDARD);
    const int label_width = 5 * advance;  // "Label" in the monospaced font
    struct CASE
    {
        uint64_t flags;
        bool label;
        // Where the value starts within its cell. The cell is 396 wide, 400 less the grid's
        // border, so 396 pushes the value out of sight and 0 gives it the whole cell.
        int label_column;  // -1: the label's own width
        bool value_shown;
        const char* why;
    } const cases[] = {
        {0, true, -1, true, "the label as wide as its text"},
        {PROFILE_STYLE_LABEL_WIDTH_200, true, 200, true, "200 pixels"},
        {PROFILE_STYLE_LABEL_ONLY, true, 396, false, "the label takes the cell"},
        {PROFILE_STYLE_ENTRY_ONLY, true, 0, true, "the value takes the cell"},
        {0, false, 0, true, "no label"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
            // Any object would do as the value here, since only its position and width are read.
            auto* value = new TRACKED(gone);
        grid->add_object(0, 1, c.label ? "Label" : nullptr, value, c.flags);
        auto* cell = static_cast<WM_GRID*>(grid->grid->get_object(0, 1));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind_flags & WM_SCREEN_OBJECT::KIND_GRID, WM_SCREEN_OBJECT::KIND_GRID);
        EXPECT_EQ(grid->get_entry_object(0, 1), value);
        EXPECT_EQ(grid->get_label_script(0, 1) != nullptr, c.label);
        // The label's own width is read from the control and not computed, as its style may add to
        // the text. The check below only asks that it is at least as wide as its five letters.
        const int expect = c.label_column == -1 ? grid->get_label_script(0, 1)->get_width() : c.label_column;
        if (c.label_column == -1)
        {
            EXPECT_GE(expect, label_width);
        }
        EXPECT_EQ(value->x - cell->x, expect);
        if (c.value_shown)
        {
            EXPECT_EQ(value->x + value->width, cell->x + cell->width) << "the value fills the rest";
        }
        else
        {
            // A hidden value may keep a width of one pixel, so 0 is not demanded.
            EXPECT_LE(value->width, 1);
        }
    }
}

TEST_F(ProfileGrid, PictureOfAnAddOnLikePanel)
{
    PROFILE_GRID* head = header();
    IMAGE logo;
    solid(logo, 64, 64, 0xFF3070C0);
    // The inner square covers 16 to 47 in both directions, so the logo's centre and its edge can
    // be told apart by colour.
    logo.fill_rect(16, 16, 47, 47, COLOUR(0xFFFFD040), 0);
    ASSERT_NE(head->add_left_picture_image(0, 1, logo, 1, nullptr, nullptr, nullptr), nullptr);
    // Written again after the logo, so the new cell has to take the logo's room into account from
    // the start.
    head->add_script(0, 1, "Name", "Example add-on", 0);
    auto* description = new DIALOG_PROFILE_GRID(50, 260, 449, 459, PROFILE_GRID_TYPE_STANDARD, 1, nullptr, 5,
                                                nullptr, nullptr, nullptr, 0);
    area().add_object(description, 0);
    description->add_title_script(0, 0, "Description", 0);
    WM_STYLE_SET& text = add_style_set("TEXT", 0xFFFFFFFF, 4, 0xFF000000);
    // Built with a size of one pixel, because the grid stretches the special object over rows 1 to
    // 4.
    description->set_special_object(new WM_SCRIPT(0, 0, 0, 0, text, "A special object over rows 1-4", 0));
    pass();
    save_picture("profile_grid");
    // Row 1 starts at y 52 + 39 = 91 and the column at x 52, so the logo's corner is at (56, 95).
    // It fits its room unscaled, so 32 pixels further in is the middle of the inner square.
    EXPECT_EQ(pixel(52 + BORDER, 91 + BORDER), 0xFF000000u) << "the logo's border";
    EXPECT_EQ(pixel(52 + BORDER + 32, 91 + BORDER + 32), 0xFFFFD040u) << "the logo";
    // The second grid's row 1 starts at 262 + 39 = 301, and four rows reach down to 456. (60, 360)
    // lies inside that, where the object's white background shows.
    EXPECT_EQ(pixel(60, 300 + 60), 0xFFFFFFFFu) << "the special object";
}
