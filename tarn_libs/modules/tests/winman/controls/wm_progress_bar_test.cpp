// The progress bar: its fill by probe pixels (plain colours and skin
// boxes, across and down), its texts by comparison with a bar drawn to
// show the same, the redraws a position change causes, and its fatal
// rectangle check.
#include "tarn_libs/modules/code/winman/controls/wm_progress_bar.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "testing/skin_fixture.h"
#include "tarn_libs/modules/tests/winman/wm_probe.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "testing/font_files.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
    // Opaque ARGB values, each different from the others, so one probed pixel tells which layer
    // was drawn there: the page, the unfilled bar, the fill, the alternate part or a text.
    constexpr uint32_t BACKGROUND = 0xFF203040, BAR_BG = 0xFF404040, BAR = 0xFF20C040, ALT = 0xFF8080FF,
                       TEXT = 0xFFFFFFFF;
    // Skin slices: colours whose channels are 0 or 255 read back unchanged
    // through the PNG loader's gamma correction.
    constexpr uint32_t SKIN_BG = 0xFF00FFFF, SKIN_EMPTY = 0xFFFF00FF, SKIN_FULL = 0xFF00FF00, SKIN_ALT = 0xFFFFFF00;

    // Counts its drawings.
    class COUNTED_BAR : public WM_PROGRESS_BAR
    {
    public:
        using WM_PROGRESS_BAR::WM_PROGRESS_BAR;
        // Counts a drawing whether it comes from a pass or from set_pos() drawing at once, then
        // lets the real bar draw. The override has to call the base: without it the pixel probes
        // would find nothing drawn, and the shown flag would not be set.
        void draw_object() override
        {
            ++draws;
            WM_PROGRESS_BAR::draw_object();
        }
        // Tests that count set it back to 0 after the first pass, so the bar's first appearance is
        // not counted.
        int draws = 0;
    };

    // Holds the style that bars are built from, the skin folder and the font slot. A test changes
    // the style first and calls add() afterwards, because the style is handed to the bar's
    // constructor; the font and skin helpers follow the same order.
    class ProgressBar : public PAGE_TEST
    {
    public:  // for the lambdas of the text cases
        void SetUp() override
        {
            // The base set-up and the window come first, since the page manager and area 0 are
            // used from here on.
            PAGE_TEST::SetUp();
            open_window();
            pages->set_background_colour(COLOUR(BACKGROUND));
            style = WM_STYLE_SET();  // the cases of a table start afresh
            style.visible = 1;
            style.bg_colour = COLOUR(BAR_BG);
            style.fg_colour = COLOUR_INVISIBLE;  // no texts unless a test wants them
            style.highlight_colour = COLOUR(BAR);
            // No font and an invisible text colour go together: use_font() replaces both, and a
            // test that skips it probes a bar without texts.
            style.font = -1;
            style.font_x_sz = 12;
            style.font_y_sz = 12;
            // With these gaps a 200 x 30 object leaves a bar of 190 x 20. The 190 is the length in
            // the fill arithmetic below, and the 20 is the thickness use_skin() gives its bar
            // slices.
            style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 5;
        }

        // The base tear-down runs while the font is still loaded; the slot is given back
        // afterwards, so nothing the base does with the bars can meet a freed font.
        void TearDown() override
        {
            PAGE_TEST::TearDown();
            // Slot 0 is a valid slot, so the test is for 0 and above; -1 means that this test
            // loaded no font.
            if (font_slot >= 0)
                FONT_MANAGER::get_instance()->free_font(font_slot);
            font_slot = -1;
        }

        // Loads the free sans font into a slot for the style's texts.
        void use_font()
        {
            // Must run before add(), as it changes the style that the constructor receives. The
            // slot is remembered in the fixture so that TearDown() can free it.
            FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
            font_slot = load_font_file(fonts, "/usr/share/fonts/opentype/freefont/FreeSans.otf", -1);
            // A gtest ASSERT leaves the function with a plain return, which is why this helper
            // returns void and hands its result over through the style.
            ASSERT_GE(font_slot, 0);
            style.font = font_slot;
            // SetUp() made the texts invisible, so loading a font alone would still show none; the
            // colour has to be set along with it.
            style.fg_colour = COLOUR(TEXT);
        }

        // Builds a bar from the fixture's style as it stands now and puts it into area 0, where
        // the next pass draws it. The tests keep the returned pointer for probing and do not
        // delete it. A maximum of 0 is allowed and has cases of its own.
        COUNTED_BAR* add(int16_t bx, int16_t by, int16_t w, int16_t h, int32_t maximum, const char* label = nullptr,
                         uint8_t hide_text = 0)
        {
            auto* bar = new COUNTED_BAR(bx, by, w, h, label, maximum, style, 0, hide_text);
            area(0).add_object(bar, 0);
            return bar;
        }

        // One of maximum 100 in the given style.
        COUNTED_BAR* add(WM_STYLE_SET& with, int16_t bx, int16_t by, int16_t w, int16_t h, const char* label = nullptr)
        {
            // The caller's style is used instead of the fixture's, so that bars of several styles
            // can stand side by side in one window, as in the picture test. The type of the first
            // argument picks between the two overloads.
            auto* bar = new COUNTED_BAR(bx, by, w, h, label, 100, with, 0, 0);
            area(0).add_object(bar, 0);
            return bar;
        }

        // The object's pixels in the back buffer, row by row.
        std::vector<uint32_t> pixels_of(const WM_SCREEN_OBJECT& object) const
        {
            // Positions are dropped and only the order is kept, so two bars of equal size at
            // different places can be compared directly. Entry i lies at column i % width and row
            // i / width of the object, which the step test uses to turn an index back into a
            // point.
            std::vector<uint32_t> out;
            for (int py = object.y; py < object.y + object.height; ++py)
                for (int px = object.x; px < object.x + object.width; ++px)
                    out.push_back(pixel(px, py));
            return out;
        }

        // A skin of the four boxes in a fresh folder, loaded as the style's
        // run-time boxes: each three slices (4 + 8 + 4) along the bar, as
        // thick as the object (the background) or the bar (the others),
        // since a box keeps its slices' thickness. The full box's smallest
        // length is so 16.
        // (The cache keeps images by name for the binary's life: the two
        // layouts need names of their own.)
        void use_skin(bool vertical) { use_skin(vertical, style, vertical ? "pbv" : "pb", 30, 20); }
        // Writes the twelve slice files and loads them into the given style. The base name must be
        // new for each layout or thickness: with a name used before, the cache would hand back the
        // earlier images instead of the files written here.
        void use_skin(bool vertical, WM_STYLE_SET& into, const std::string& base, int object_thickness,
                      int bar_thickness)
        {
            // A file name is the base, the box and the piece: "pb" gives "pb_full_left",
            // "pb_full_mid" and "pb_full_right", and the vertical "pbv" gives "pbv_full_top",
            // "pbv_full_mid" and "pbv_full_bottom".
            const char* const along[3] = {vertical ? "_top" : "_left", "_mid", vertical ? "_bottom" : "_right"};
            const struct
            {
                const char* box;
                // Measured across the bar's direction: a height for a bar that runs across, a
                // width for one that runs down.
                int thickness;
                uint32_t colour;
            } boxes[] = {{"_bg", object_thickness, SKIN_BG},
                         {"_empty", bar_thickness, SKIN_EMPTY},
                         {"_full", bar_thickness, SKIN_FULL},
                         {"_alt", bar_thickness, SKIN_ALT}};
            for (const auto& box : boxes)
                for (int i = 0; i < 3; ++i)
                {
                    // The end pieces are 4 long and the middle 8, so a box that is not stretched
                    // is 16 long. The cases at position 0 depend on that sum.
                    const int length = i == 1 ? 8 : 4;
                    // Width and height swap with the direction: the middle of the full box is 8 x
                    // 20 for a bar across and 20 x 8 for one down.
                    skin.write((base + box.box + along[i]).c_str(), vertical ? box.thickness : length,
                               vertical ? length : box.thickness, box.colour);
                }
            // The folder and the base name have to be set before the load, which finds the slices
            // by them, and the files must already be written.
            into.set_image_path(skin.relative);
            into.set_image_base_string(base.c_str());
            into.load_runtime_image_cache();
        }

        // Skin boxes whose slices are patterned (a marked first column, a
        // clear last column on the right, a translucent full box), so a box
        // drawn from the wrong place shows; with an overlay on the full box
        // or without the alternate box when asked.
        void patterned_skin(WM_STYLE_SET& into, const std::string& base, bool vertical, bool overlay,
                            bool alternate = true)
        {
            // No background box is written here, so behind the slices the bar's plain background
            // shows.
            const char* const along[3] = {vertical ? "_top" : "_left", "_mid", vertical ? "_bottom" : "_right"};
            const struct
            {
                const char* box;
                // The marker colours the first column of a slice. A slice drawn one pixel off, or
                // started again in the middle of a redraw, then puts the marker at another column,
                // which a slice of one colour would hide.
                uint32_t colour, marker;
            } boxes[] = {{"_empty", SKIN_EMPTY, 0xFF0000FFu}, {"_full", 0x8000FF00u, 0xFFFFFFFFu},
                         {"_alt", SKIN_ALT, 0xFF000000u}};
            for (const auto& box : boxes)
                for (int i = 0; i < 3 && (alternate || std::string(box.box) != "_alt"); ++i)
                {
                    // 5 + 6 + 5 makes 16 again, but with end pieces of 5; the test of the moved
                    // edge counts on that 5 for its widest allowed strip.
                    const int length = i == 1 ? 6 : 5;
                    skin.write((base + box.box + along[i]).c_str(), vertical ? 20 : length, vertical ? length : 20,
                               box.colour, box.marker, i == 2);
                }
            // The overlay belongs to the full box alone. Its opaque red with a cyan first column
            // differs from the colours of the box beneath, so a misplaced copy is visible.
            if (overlay)
                skin.write((base + "_full_colay").c_str(), 12, 12, 0xFFFF0000u, 0xFF00FFFFu);
            into.set_image_path(skin.relative);
            into.set_image_base_string(base.c_str());
            into.load_runtime_image_cache();
        }

        // Public because the tables' functions, which are not members, set flags in it before they
        // call add().
        WM_STYLE_SET style;
        skin_fixture::SKIN_FOLDER skin;
        // The slot use_font() loaded, or -1 while none is held.
        int8_t font_slot = -1;
    };

    // The bar at (100, 100), 200 x 30 with gaps of 5: x1 = 105, x2 = 294,
    // y1 = 105, y2 = 124; the fill rule n = pos x 190 / max + 1.
    struct PROBE_PIXEL
    {
        // The row is fixed at 110 by the test, inside the bar's rows 105 to 124, so a column is
        // enough.
        int x;
        uint32_t colour;
    };
    // One row of the table is one bar: its maximum, its position, whether an alternate colour
    // fills the rest, and the columns to probe on both sides of each edge.
    struct FILL_ACROSS_CASE
    {
        const char* why;
        int32_t maximum, position;
        bool alternate;
        std::vector<PROBE_PIXEL> probes;  // on row 110
    };
    // Position 50 of 100 gives n = 50 x 190 / 100 + 1 = 96. With an alternate colour the fill is
    // exactly n columns, 105 to 200; without one it reaches a column further, to 201. At 100 n is
    // 191, one more than the bar is long, so the fill has to be cut at 294. In the large cases pos
    // x 190 is 9,500,000,000 or more, beyond 32 bits, so the product needs a wider type. A maximum
    // of 0 must not reach the division.
    const FILL_ACROSS_CASE fill_across_cases[] = {
        {"position 0 fills the two leftmost columns", 100, 0, false,
         {{104, BAR_BG}, {105, BAR}, {106, BAR}, {107, BAR_BG}}},
        {"with an alternate colour the fill is n columns", 100, 0, true, {{105, BAR}, {106, ALT}, {294, ALT}}},
        {"position 50 fills x1 .. x1 + 96", 100, 50, false, {{201, BAR}, {202, BAR_BG}}},
        {"position 50 with the alternate colour", 100, 50, true, {{200, BAR}, {201, ALT}, {294, ALT}, {295, BAR_BG}}},
        {"the full bar stops at the bar's right edge", 100, 100, false, {{294, BAR}, {295, BAR_BG}, {296, BAR_BG}}},
        {"and shows no alternate colour", 100, 100, true, {{293, BAR}, {294, BAR}, {295, BAR_BG}}},
        {"a maximum of 0 counts as full", 0, 0, true, {{105, BAR}, {294, BAR}, {295, BAR_BG}}},
        {"large maxima are exact: half of 100,000,000", 100000000, 50000000, true,
         {{200, BAR}, {201, ALT}}},
        {"the largest maximum, full", INT32_MAX, INT32_MAX, true, {{294, BAR}, {295, BAR_BG}}},
    };

    // gtest calls this to name the parameter in its messages; otherwise it would print the
    // struct's bytes. It is found through the argument's namespace, so it has to stay in the same
    // one as the struct.
    void PrintTo(const FILL_ACROSS_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    // Adds the parameter to the common fixture. ProgressBar itself stays without one, because the
    // TEST_F cases use it directly.
    class ProgressBarFillAcross : public ProgressBar, public ::testing::WithParamInterface<FILL_ACROSS_CASE>
    {
    };

    TEST_P(ProgressBarFillAcross, PlainFillAcrossByProbePixels)
    {
        const FILL_ACROSS_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        COUNTED_BAR* bar = add(100, 100, 200, 30, c.maximum);
        // Without this call the part after the fill keeps the bar's background, which is what the
        // cases without an alternate colour expect.
        if (c.alternate)
            bar->set_alt_bar_colour(COLOUR(ALT), 0);
        // The second argument 0 leaves the drawing to the next pass; with 1 the bar is drawn at
        // once, which the redraw tests use.
        bar->set_pos(c.position, 0);
        pass();
        EXPECT_EQ(bar->pos, c.position);
        for (const PROBE_PIXEL& p : c.probes)
            EXPECT_EQ(pixel(p.x, 110), p.colour) << "x " << p.x;
        // Rows 104 and 125 are the first ones outside the bar's 105 to 124, and columns 99 and 300
        // the first outside the object's 100 to 299, so a fill one pixel too large on any side is
        // caught.
        EXPECT_EQ(pixel(150, 104), BAR_BG) << "the top gap";
        EXPECT_EQ(pixel(150, 125), BAR_BG) << "the bottom gap";
        EXPECT_EQ(pixel(99, 110), BACKGROUND) << "nothing outside the object";
        EXPECT_EQ(pixel(300, 110), BACKGROUND);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarFillAcross, ::testing::ValuesIn(fill_across_cases));

    // The bar at (100, 100), 30 x 200 with gaps of 5: y1 = 105, y2 = 294.
    struct FILL_DOWN_CASE
    {
        const char* why;
        int32_t position;
        bool alternate;
        // Probed in column 110, inside the bar's columns 105 to 124.
        int y;
        uint32_t colour;
    };
    // The fill grows upwards from row 294. At 0 n is 1, so row 294 alone is filled, unlike the two
    // columns of a bar across. At 50 n is 96: rows 199 to 294, as 294 - 95 = 199. At 100 n is 191
    // and is cut to the 190 rows there are, ending at 105. A row with an empty text continues the
    // one above it.
    const FILL_DOWN_CASE fill_down_cases[] = {
        {"position 0 fills only the bottom row", 0, false, 294, BAR},
        {"", 0, false, 293, BAR_BG},
        {"position 50: n = 96 rows up from the bottom", 50, false, 199, BAR},
        {"", 50, false, 198, BAR_BG},
        {"the full bar stops at the bar's top", 100, false, 105, BAR},
        {"", 100, false, 104, BAR_BG},
        {"full with an alternate colour: none of it shows", 100, true, 105, BAR},
        {"half with an alternate colour above", 50, true, 150, ALT},
    };

    void PrintTo(const FILL_DOWN_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgressBarFillDown : public ProgressBar, public ::testing::WithParamInterface<FILL_DOWN_CASE>
    {
    };

    TEST_P(ProgressBarFillDown, PlainFillDownByProbePixels)
    {
        const FILL_DOWN_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        // The direction is a style flag, so it must be set before the bar is built.
        style.flags |= WM_STYLE_SET::PB_VERTICAL;
        COUNTED_BAR* bar = add(100, 100, 30, 200, 100);
        if (c.alternate)
            bar->set_alt_bar_colour(COLOUR(ALT), 0);
        bar->set_pos(c.position, 0);
        pass();
        EXPECT_EQ(pixel(110, c.y), c.colour) << "y " << c.y;
    }
    INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarFillDown, ::testing::ValuesIn(fill_down_cases));

    // One probe for each row of the table. The direction decides the flag, the skin layout and the
    // object's shape together, so the three cannot disagree.
    struct SKIN_BOX_CASE
    {
        const char* why;
        bool vertical;
        int32_t position;
        int x, y;  // a probe
        uint32_t colour;
    };
    // At 0 the rule gives n = 1, but the full box cannot be shorter than its 16 of slices: columns
    // 105 to 120 across, and row 279 up from the bottom down the bar. At 50 n = 96 is longer than
    // 16 and counts as it is. For the bar down, the probes leave out the row right at the split,
    // 278 at position 0 and 198 at 50.
    const SKIN_BOX_CASE skin_box_cases[] = {
        // Across: x1 = 105, x2 = 294.
        {"the background box behind the object", false, 0, 102, 102, SKIN_BG},
        {"at 0 the full box keeps its slices' width (16)", false, 0, 120, 110, SKIN_FULL},
        {"then the alternate box", false, 0, 121, 110, SKIN_ALT},
        {"at 50 the split is n = 96", false, 50, 200, 110, SKIN_FULL},
        {"", false, 50, 201, 110, SKIN_ALT},
        {"at 100 the full box reaches the bar's end", false, 100, 294, 110, SKIN_FULL},
        {"and not past it", false, 100, 295, 110, SKIN_BG},
        // Down: y1 = 105, y2 = 294.
        {"down at 0: the slices' height from the bottom", true, 0, 110, 279, SKIN_FULL},
        {"", true, 0, 110, 277, SKIN_ALT},
        {"down at 50", true, 50, 110, 199, SKIN_FULL},
        {"", true, 50, 110, 197, SKIN_ALT},
        {"down at 100 the bar is full to its top", true, 100, 110, 105, SKIN_FULL},
        {"", true, 100, 110, 104, SKIN_BG},
    };

    void PrintTo(const SKIN_BOX_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgressBarSkinBoxes : public ProgressBar, public ::testing::WithParamInterface<SKIN_BOX_CASE>
    {
    };

    TEST_P(ProgressBarSkinBoxes, SkinBoxesFillAcrossAndDownAndTheFullBarFillsTheBar)
    {
        const SKIN_BOX_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        if (c.vertical)
            style.flags |= WM_STYLE_SET::PB_VERTICAL;
        // The skin is loaded into the style before add(), since the bar takes its boxes from the
        // style it is built with.
        use_skin(c.vertical);
        COUNTED_BAR* bar = c.vertical ? add(100, 100, 30, 200, 100) : add(100, 100, 200, 30, 100);
        // Stops here if the slices were not found. The bar would then be drawn with plain colours,
        // and a wrong pixel would say little about the cause.
        ASSERT_TRUE(bar->is_graphical());
        bar->set_pos(c.position, 0);
        pass();
                    EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << ", " << c.y;
    }
    INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarSkinBoxes, ::testing::ValuesIn(skin_box_cases));

    // set_images() returns 1 when it finds the named boxes among those already cached and 0
    // otherwise. With no name it drops the bar's own boxes and leaves the alternate one, and the
    // bar falls back to its colours.
    TEST_F(ProgressBar, ImagesFromAFolderAreLookedUpOnlyAndWithoutANameTheBarIsPlain)
    {
        use_skin(false);  // the style's boxes put the images in the cache
        COUNTED_BAR* bar = add(100, 100, 200, 30, 100);
        ASSERT_TRUE(bar->is_graphical());
        EXPECT_EQ(bar->set_images(skin.relative, "pb", nullptr), 1) << "found in the style-set cache";
        EXPECT_EQ(bar->set_images(skin.relative, nullptr, nullptr), 0);
        EXPECT_FALSE(bar->background_box.are_images_valid());
        EXPECT_TRUE(bar->alt_box.are_images_valid()) << "the alternate box stays";
        pass();
        EXPECT_EQ(pixel(105, 110), BAR) << "drawn with the colours";
        // The file is really there in the folder, so the 0 that follows shows that its presence
        // makes no difference: only a style's load puts images into the cache.
        skin.write("pb_new_mid", 8, 8, SKIN_FULL);
        EXPECT_EQ(bar->set_images(skin.relative, "pb_new", nullptr), 0) << "nothing is loaded from files";
    }

    // Each pair of bars must draw the same pixels, or (same false) not.
    struct TEXT_PAIR_CASE
    {
        const char* why;
        // Each function builds its bar when the test runs, because the table exists before there
        // is a fixture or a window. The bar comes back through the reference, and the fixture lets
        // a function change the style first.
        std::function<void(ProgressBar&, COUNTED_BAR*&)> first, second;
        bool same;
    };
    // The two bars of a pair have the same size and stand apart, at y 50 and 200 or at x 50 and
    // 300, so one pass draws both and neither touches the other's pixels.
    const TEXT_PAIR_CASE text_pair_cases[] = {
        {"a maximum of 0 shows a full bar and 100%",
         [](ProgressBar& t, COUNTED_BAR*& b) { b = t.add(50, 50, 200, 30, 0); },
         [](ProgressBar& t, COUNTED_BAR*& b) {
             b = t.add(50, 200, 200, 30, 100);
             b->set_pos(100, 0);
         },
         true},
        {"and not 99%",
         [](ProgressBar& t, COUNTED_BAR*& b) { b = t.add(50, 50, 200, 30, 0); },
         [](ProgressBar& t, COUNTED_BAR*& b) {
             // 999 x 190 / 1000 + 1 = 190, the whole length of the bar, so the fill equals that of
             // the first bar and only the text can make the pixels differ.
             b = t.add(50, 200, 200, 30, 1000);
             b->set_pos(999, 0);  // the same fill, "99%"
         },
         false},
        {"hide_text shows no text without a custom string",
         [](ProgressBar& t, COUNTED_BAR*& b) { b = t.add(50, 50, 200, 30, 100, nullptr, 1); },
         [](ProgressBar& t, COUNTED_BAR*& b) {
             // The comparison bar keeps its text but paints it invisibly, so the pair matches only
             // if hide_text leaves the rest of the bar as it was.
             b = t.add(50, 200, 200, 30, 100);
             b->set_bar_text_colour(COLOUR_INVISIBLE, 0);
         },
         true},
        {"and the custom string once set",
         [](ProgressBar& t, COUNTED_BAR*& b) {
             b = t.add(50, 50, 200, 30, 100, nullptr, 1);
             b->set_custom_bar_string("Downloading", 0);
         },
         [](ProgressBar& t, COUNTED_BAR*& b) {
             b = t.add(50, 200, 200, 30, 100);
             b->set_custom_bar_string("Downloading", 0);
         },
         true},
        {"a vertical bar shows no label and keeps no room for it",
         [](ProgressBar& t, COUNTED_BAR*& b) {
             // The flag stays set for the second function too, so both bars run down and differ in
             // the label argument alone.
             t.style.flags |= WM_STYLE_SET::PB_VERTICAL;
             b = t.add(50, 50, 40, 200, 100, "Label");
             EXPECT_EQ(b->label, nullptr);
         },
         [](ProgressBar& t, COUNTED_BAR*& b) { b = t.add(300, 50, 40, 200, 100); }, true},
        {"a label takes room at the left",
         [](ProgressBar& t, COUNTED_BAR*& b) { b = t.add(50, 50, 200, 30, 100, "Label"); },
         [](ProgressBar& t, COUNTED_BAR*& b) { b = t.add(50, 200, 200, 30, 100); }, false},
        {"the alternate percentage needs the text on the bar",
         [](ProgressBar& t, COUNTED_BAR*& b) {
             // Set for the first bar only: it is cleared once that bar is built, and the second is
             // then built from a style without it. The bars are drawn later, in one pass.
             t.style.flags |= WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE;
             b = t.add(50, 50, 200, 30, 100);
             b->set_pos(30, 0);
             t.style.flags &= ~WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE;
         },
         [](ProgressBar& t, COUNTED_BAR*& b) {
             b = t.add(50, 200, 200, 30, 100);
             b->set_pos(30, 0);
         },
         true},
        {"with the text on the bar it shows",
         [](ProgressBar& t, COUNTED_BAR*& b) {
             // The text on the bar stays switched on for both; just the alternate percentage is
             // cleared again, so a difference in the pixels can come from nothing else.
             t.style.flags |= WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE | WM_STYLE_SET::PB_POSITION_TEXT_ON_BAR;
             b = t.add(50, 50, 200, 30, 100);
             b->set_pos(30, 0);
             t.style.flags &= ~WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE;
         },
         [](ProgressBar& t, COUNTED_BAR*& b) {
             b = t.add(50, 200, 200, 30, 100);
             b->set_pos(30, 0);
         },
         false},
    };

    void PrintTo(const TEXT_PAIR_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgressBarTexts : public ProgressBar, public ::testing::WithParamInterface<TEXT_PAIR_CASE>
    {
    };

    TEST_P(ProgressBarTexts, TextsAreTheOnesABarShowingTheSameDraws)
    {
        const TEXT_PAIR_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        // Comes before the pair's functions, which build their bars from the style it changes.
        use_font();
        COUNTED_BAR *a = nullptr, *b = nullptr;
        c.first(*this, a);
        c.second(*this, b);
        pass();
        // Comparing the truth value rather than the vectors lets one line serve both kinds of
        // case, and keeps a failure from printing thousands of pixels.
        EXPECT_EQ(pixels_of(*a) == pixels_of(*b), c.same);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarTexts, ::testing::ValuesIn(text_pair_cases));

    TEST_F(ProgressBar, APositionRedrawsOnlyWhenTheFillChanges)
    {
        // 50 long (60 wide with gaps of 5), maximum 1000.
        COUNTED_BAR* bar = add(100, 100, 60, 30, 1000);
        // The first pass draws the new bar, so the counters taken next hold nothing but what the
        // steps cause.
        pass();
        const int presented = renderer->presented;
        bar->draws = 0;
        struct STEP
        {
            int32_t position;
            // The total so far, not the count for this step: a repeated number means that the step
            // drew nothing.
            int draws;
        } steps[] = {
            {20, 1},    // the fill goes from 1 to 2
            {30, 1},    // the percentage changes, the fill (2) does not
            {40, 2},    // 3
            {-1, 2},    // outside the range: ignored
            {1001, 2},
            {40, 2},    // unchanged
        };
        for (const STEP& s : steps)
        {
            // With 1 the redraw happens inside the call, so the counter can be read straight after
            // it without a pass. The fill is pos x 50 / 1000 + 1: 2 at 20, still 2 at 30 and 3 at
            // 40.
            bar->set_pos(s.position, 1);
            EXPECT_EQ(bar->draws, s.draws) << "set_pos(" << s.position << ")";
        }
        EXPECT_EQ(bar->pos, 40);
        EXPECT_EQ(renderer->presented - presented, 2) << "each immediate redraw presents the window";
        EXPECT_EQ(manager->get_number_of_pending_update_regions(0), 0) << "nothing left for the pass";
    }

    // Lowering the maximum below the position pulls the position down with it, so it never stays
    // above the end. A negative maximum changes nothing, and stepping up stops at the maximum.
    TEST_F(ProgressBar, TheMaximumLowersThePositionAndIgnoresNegatives)
    {
        COUNTED_BAR* bar = add(100, 100, 200, 30, 100);
        bar->set_pos(80, 0);
        bar->set_max_steps(50, 0);
        EXPECT_EQ(bar->pos, 50);
        EXPECT_EQ(bar->max_steps, 50);
        bar->set_max_steps(-1, 0);
        EXPECT_EQ(bar->max_steps, 50);
        bar->inc_pos(0);
        EXPECT_EQ(bar->pos, 50) << "already at the maximum";
        bar->dec_pos(0);
        EXPECT_EQ(bar->pos, 49);
    }

    // The fill is i x 190 / 10000 + 1, cut to a whole number. It stays 1 up to i = 52 (9880 /
    // 10000) and becomes 2 at 53 (10070 / 10000); at 10000 it is 191. That makes 190 changes in
    // 10000 calls, and each must present the window once.
    TEST_F(ProgressBar, TenThousandStepsRedrawAtMostOncePerPixel)
    {
        COUNTED_BAR* bar = add(100, 100, 200, 30, 10000);  // 190 long
        pass();
        bar->draws = 0;
        const int presented = renderer->presented;
        for (int32_t i = 1; i <= 10000; ++i)
            bar->set_pos(i, 1);
        EXPECT_EQ(bar->draws, 190) << "the fill goes from 1 to 191";
        EXPECT_EQ(renderer->presented - presented, 190);
    }

    TEST_F(ProgressBar, DrawingMarksItShownAndItNeverTakesTheFocus)
    {
        COUNTED_BAR* bar = add(100, 100, 200, 30, 100);
        // Hidden first, so that the flag found afterwards can only come from the direct call of
        // draw_object().
        bar->hide(0, 0);
        ASSERT_EQ(bar->shown, 0);
        bar->draw_object();
        EXPECT_EQ(bar->shown, 1);
        // The flag says that focus is allowed, and the bar must still refuse: its answer does not
        // depend on the flag.
        bar->allowed_focus = 1;
        EXPECT_EQ(bar->can_have_focus(), 0);
        EXPECT_NE(bar->kind_flags & WM_SCREEN_OBJECT::KIND_PROGRESS_BAR, 0u);
    }

    TEST_F(ProgressBar, AllStatesPicture)
    {
        // Plain and skinned, across and down, at 0, 50 and 100 per cent, with
        // texts on the bar: probes here, the picture for a person with
        // WM_PICTURE_DIR.
        use_font();
        style.flags |= WM_STYLE_SET::PB_POSITION_TEXT_ON_BAR | WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE;
        style.border_left_gap = 10;  // room for the text that follows a short fill
        // The copies are taken before a skin is loaded, so the plain styles stay without images;
        // the skinned ones start from the matching plain style and inherit its direction.
        WM_STYLE_SET plain_across = style, plain_down = style;
        plain_down.flags |= WM_STYLE_SET::PB_VERTICAL;
        WM_STYLE_SET skin_across = style, skin_down = plain_down;
        // Skins of their own names, as these objects differ in thickness from the earlier ones:
        // the bar down is 50 wide with gaps of 10 and 5, which leaves 35.
        use_skin(false, skin_across, "pbh", 30, 20);
        use_skin(true, skin_down, "pbv50", 50, 35);
        const int32_t positions[] = {0, 50, 100};
        std::vector<COUNTED_BAR*> bars;
        for (int i = 0; i < 3; ++i)
        {
            // Bars across are stacked 50 apart, at y 20, 70, 120 and 200, 250, 300. Bars down are
            // 50 wide and 60 apart, at x 400, 460, 520 and 600, 660, 720.
            const int16_t step = static_cast<int16_t>(50 * i);
            COUNTED_BAR* plain = add(plain_across, 20, static_cast<int16_t>(20 + step), 260, 30, "Plain");
            plain->set_alt_bar_colour(COLOUR(ALT), 0);
            bars.push_back(plain);
            bars.push_back(add(skin_across, 20, static_cast<int16_t>(200 + step), 260, 30, "Skin"));
            // Wide enough for "100%" across them.
            bars.push_back(add(plain_down, static_cast<int16_t>(400 + step + 10 * i), 20, 50, 200));
            bars.push_back(add(skin_down, static_cast<int16_t>(600 + step + 10 * i), 20, 50, 200));
            // The four bars just added share one position. It is set before the pass, so the first
            // drawing already shows it.
            for (size_t b = bars.size() - 4; b < bars.size(); ++b)
                bars[b]->set_pos(positions[i], 0);
        }
        pass();
        save_window_picture(manager->get_window_handle(0), "progress_bars");
        void* window = manager->get_window_handle(0);
        // The right end of each bar across, and the top of each bar down,
        // away from the texts.
        struct PROBE_PIXEL
        {
            // Window coordinates. A bar across ends at 20 + 260 - 1 - 5 = 274, and a bar down
            // starts at row 20 + 5 = 25 and, with its left gap of 10, at column 530 for the one at
            // 520. Rows 26 and 126 lie just inside the top of their bars.
            int x, y;
            uint32_t colour;
            const char* why;
        } probes[] = {
            {274, 26, ALT, "plain across at 0: the alternate colour at the end"},
            {274, 126, BAR, "plain across at 100: full to the end"},
            {275, 126, BAR_BG, "and not past it"},
            {274, 206, SKIN_ALT, "skin across at 0"},
            {274, 306, SKIN_FULL, "skin across at 100"},
            {412, 26, BAR_BG, "plain down at 0: the top unfilled"},
            {532, 26, BAR, "plain down at 100: full to the top"},
            {532, 24, BAR_BG, "and not above it"},
            {612, 26, SKIN_ALT, "skin down at 0"},
            {732, 26, SKIN_FULL, "skin down at 100"},
        };
        // Read from the window itself rather than the back buffer, so the presenting is covered
        // too.
        for (const PROBE_PIXEL& p : probes)
            EXPECT_EQ(shown_pixel(window, p.x, p.y), p.colour) << p.why;
    }

    // A change of position or text redraws only what it alters: after each
    // step the window shows what a repaint of the whole window shows, for
    // plain and skinned bars, across and down, texts centred, on the bar,
    // hidden or shadowed, and a skin whose full box has an overlay. The
    // slices are patterned (a marked first column, a clear last column on
    // the right, a translucent middle), so a box drawn from the wrong place
    // shows.
    struct STEP_CONFIG_CASE
    {
        const char* why;
        // Loads the skin the case needs, builds the bar and returns it. It runs after use_font(),
        // so the bars have a font.
        std::function<COUNTED_BAR*(ProgressBar&)> make;
    };
    // Each skinned case has a base name of its own, "stepa" to "stepe", because the cache would
    // otherwise give a later case the slices of an earlier one, without its overlay or in the
    // other direction.
    const STEP_CONFIG_CASE step_config_cases[] = {
        {"plain with the alternate colour",
         [](ProgressBar& t) {
             COUNTED_BAR* bar = t.add(100, 100, 300, 30, 100);
             bar->set_alt_bar_colour(COLOUR(ALT), 0);
             return bar;
         }},
        {"skinned, a label",
         [](ProgressBar& t) {
             t.patterned_skin(t.style, "stepa", false, false);
             return t.add(100, 100, 300, 30, 100, "Label");
         }},
        {"skinned, the texts on the bar",
         [](ProgressBar& t) {
             t.style.flags |= WM_STYLE_SET::PB_POSITION_TEXT_ON_BAR | WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE;
             t.patterned_skin(t.style, "stepb", false, false);
             return t.add(100, 100, 300, 30, 100);
         }},
        {"skinned down, the texts on the bar",
         [](ProgressBar& t) {
             t.style.flags |= WM_STYLE_SET::PB_VERTICAL | WM_STYLE_SET::PB_POSITION_TEXT_ON_BAR;
             t.patterned_skin(t.style, "stepc", true, false);
             return t.add(100, 100, 40, 300, 100);
         }},
        {"skinned, shadowed text shown only while a custom string is set",
         [](ProgressBar& t) {
             t.style.flags |= WM_STYLE_SET::SHADOW_TEXT;
             t.patterned_skin(t.style, "stepd", false, false);
             return t.add(100, 100, 300, 30, 100, nullptr, 1);
         }},
        {"skinned, an overlay on the full box",
         [](ProgressBar& t) {
             t.patterned_skin(t.style, "stepe", false, true);
             return t.add(100, 100, 300, 30, 100);
         }},
    };

    void PrintTo(const STEP_CONFIG_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgressBarSteps : public ProgressBar, public ::testing::WithParamInterface<STEP_CONFIG_CASE>
    {
    };

    TEST_P(ProgressBarSteps, AStepShowsWhatAWholeRepaintShows)
    {
        const STEP_CONFIG_CASE& config = GetParam();
        SCOPED_TRACE(config.why);
        // The order matters, as each step starts from the picture the last one left: single steps
        // up and down, a long text replaced by a short one, a text taken away, a full bar emptied
        // in one go, and a long text changed over a fill that has moved.
        const struct
        {
            int32_t position;  // -1: the text changes instead
            const char* text;
        } steps[] = {
            {1, nullptr},  {2, nullptr},  {-1, "Downloading 1 of 3   5% - 12.5 Kb/s"}, {37, nullptr},
            {36, nullptr}, {-1, "Done"},  {80, nullptr}, {-1, nullptr}, {100, nullptr}, {0, nullptr},
            {-1, "x"},     {55, nullptr}, {-1, "Downloading 3 of 3   100% - 99.9 Kb/s"}, {3, nullptr},
        };
        use_font();
        COUNTED_BAR* bar = config.make(*this);
        pass();
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.position >= 0 ? "position " + std::to_string(step.position)
                                            : std::string("text ") + (step.text ? step.text : "(none)"));
            if (step.position >= 0)
                bar->set_pos(step.position, 0);
            else
                bar->set_custom_bar_string(step.text, 0);
            // Taken after the change but before the pass: with 0 as second argument nothing has
            // been drawn yet, so this is still the picture of the previous step.
            const std::vector<uint32_t> before = pixels_of(area(0));
            pass();
            const std::vector<uint32_t> stepped = pixels_of(area(0));
            // Marks the whole 800 x 500 area, so the next pass draws everything afresh and gives
            // the picture to compare with.
            area(0).mark_redraw_subarea(0, 0, 799, 499, 0);
            pass();
            const std::vector<uint32_t> whole = pixels_of(area(0));
            // Inside the bar what the repaint shows; outside it (where
            // a text on the bar may reach) what was there.
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < whole.size(); ++i)
            {
                const int px = static_cast<int>(i % 800), py = static_cast<int>(i / 800);
                const bool inside = px >= bar->x && px < bar->x + bar->width && py >= bar->y &&
                                    py < bar->y + bar->height;
                // Counts every pixel that differs and keeps the index of the first. The
                // translucent full box matters here: painted again over its own old pixels it
                // would come out stronger than in a whole repaint.
                if (stepped[i] != (inside ? whole[i] : before[i]) && differing++ == 0)
                    first = i;
            }
            // Stops at the first bad step, since the following ones would start from a picture
            // that is already wrong.
            ASSERT_EQ(differing, 0u) << "first at " << first % 800 << ", " << first / 800;
        }
    }
    INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarSteps, ::testing::ValuesIn(step_config_cases));

    // The fill moving by a pixel under an unchanged custom text asks for
    // the moved edge alone: a narrow strip inside the bar.
    TEST_F(ProgressBar, AFillStepAsksForTheMovedEdgeAlone)
    {
        use_font();
        // Without the alternate box, so the moved edge involves the full box and what lies behind
        // it.
        patterned_skin(style, "edge", false, false, false);
        // The bar is 290 long and the maximum 290, so n = pos + 1: going from 100 to 101 moves the
        // fill from 101 to 102.
        COUNTED_BAR* bar = add(100, 100, 300, 30, 290);  // a pixel a step
        bar->set_custom_bar_string("Downloading", 0);
        bar->set_pos(100, 0);
        // Draws the bar and empties the list of pending regions, so the one found below comes from
        // the single step that follows.
        pass();
        bar->set_pos(101, 0);
        const int32_t count = manager->get_number_of_pending_update_regions(0);
        // Must hold before region 0 is fetched, because the pointer is followed right away.
        ASSERT_EQ(count, 1);
        const WM_REGION& region = *manager->get_pending_update_region(0, 0);
        EXPECT_GE(region.left, bar->x);
        EXPECT_LE(region.right, bar->x + bar->width - 1);
        // The edges are inclusive, so the width is right - left + 1. The right slice has to be
        // redrawn as a whole because its pattern moves along with the edge.
        EXPECT_LE(region.right - region.left + 1, 6) << "the full box's right slice (5) and the pixel it moved";
        EXPECT_GE(region.top, bar->y);
        EXPECT_LE(region.bottom, bar->y + bar->height - 1);
    }

    // gtest runs suites whose names end in DeathTest before the others; the fixture adds nothing
    // else.
    class ProgressBarDeathTest : public ProgressBar
    {
    };

    TEST_F(ProgressBarDeathTest, ARectangleOutsideItsWindowIsFatal)
    {
        // 700 + 200 reaches 900 in a window 800 wide. EXPECT_EXIT runs the call in a child
        // process, so the exit does not end the test program, and it matches the message on the
        // error output as a regular expression, hence the escaped brackets.
        EXPECT_EXIT(add(700, 100, 200, 30, 100), ::testing::ExitedWithCode(1),
                    "WM_PROGRESS_BAR::setup\\(\\) - bar coordinates error");
    }
}
