// GUI_SKIN's named look-ups on a skin store filled by the test: the key,
// the index cache and its repair, and the miss value of each kind.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    class SkinLookUp : public ::testing::Test
    {
    protected:
        void SetUp() override { store->clear(); }
        void TearDown() override { store->clear(); }

        void add_constant(const char* name, int16_t value)
        {
            auto* record = new WM_PTM_CONSTANT_INFO;
            record->set_name(name);
            record->value = value;
            store->constants.add(record);
            store->sort_constants();
        }
        void add_colour(const char* name, uint32_t value)
        {
            auto* record = new WM_PTM_COLOUR_INFO;
            record->set_name(name);
            record->colour = COLOUR(value);
            store->colours.add(record);
            store->sort_colours();
        }
        void add_style_set(const char* name)
        {
            auto* record = new WM_STYLE_SET;
            record->set_name(name);
            store->style_sets.add(record);
            store->sort_style_sets();
        }
        void add_font(const char* name, int8_t slot)
        {
            auto* record = new WM_PTM_FONT_INFO;
            record->set_name(name);
            record->slot = slot;
            store->fonts.add(record);
            store->sort_fonts();
        }
        // A record without its image (the file did not load).
        void add_empty_image(const char* name)
        {
            auto* record = new WM_PTM_IMAGE_INFO;
            record->set_name(name);
            store->images.add(record);
            store->sort_images();
        }

        WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    };
}

TEST_F(SkinLookUp, TheKeyIsThePrefixAnUnderscoreAndTheName)
{
    add_constant("WIDTH", 1);
    add_constant("DIALOG_WIDTH", 2);
    add_constant("DIALOG_PROFILE_GRID", 3);
    add_constant("_WIDTH", 4);
    struct CASE
    {
        const char* name;
        const char* prefix;
        int16_t value;
        const char* why;
    } const cases[] = {
        {"WIDTH", nullptr, 1, "null prefix: the name alone"},
        {"WIDTH", "", 1, "empty prefix: the name alone, no underscore"},
        {"WIDTH", "DIALOG", 2, "prefix and name"},
        {"PROFILE_GRID", "DIALOG", 3, "a name with its own underscore"},
        {"width", nullptr, 0, "names are case-sensitive"},
        {nullptr, "DIALOG", 0, "a null name is a miss"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(GUI_SKIN::get_constant(c.name, c.prefix, nullptr), c.value) << c.why;

    // A key that does not fit its 256 bytes is a miss, never cut to a
    // shorter key that may exist.
    const std::string name(250, 'N');
    const std::string prefix(10, 'P');
    add_constant((prefix + "_" + name).substr(0, 255).c_str(), 9);
    int16_t cache = -1;
    EXPECT_EQ(GUI_SKIN::get_constant(name.c_str(), prefix.c_str(), &cache), 0);
    EXPECT_EQ(GUI_SKIN::get_constant((prefix + "_" + name).substr(0, 255).c_str(), nullptr, &cache), 9)
        << "255 characters fit";
}

TEST_F(SkinLookUp, TheCacheIsFilledUsedAndRepairedWhenStale)
{
    add_colour("B", 0xFF0000BB);
    add_colour("C", 0xFF0000CC);
    int32_t cache = -1;
    EXPECT_EQ(GUI_SKIN::get_colour("C", nullptr, &cache)->argb, 0xFF0000CCu);
    EXPECT_EQ(cache, 1);

    // A reload that moved the record: position 1 now holds "B".
    add_colour("A", 0xFF0000AA);
    EXPECT_EQ(GUI_SKIN::get_colour("C", nullptr, &cache)->argb, 0xFF0000CCu);
    EXPECT_EQ(cache, 2) << "searched again and rewritten";

    // A cache out of range, or naming another record, is only a hint.
    for (int32_t stale : {-5, 0, 3, 1000})
    {
        cache = stale;
        EXPECT_EQ(GUI_SKIN::get_colour("C", nullptr, &cache)->argb, 0xFF0000CCu) << stale;
        EXPECT_EQ(cache, 2);
    }

    // A name the skin lacks keeps the cache at -1.
    cache = 1;
    EXPECT_EQ(GUI_SKIN::get_colour("Z", nullptr, &cache)->argb, 0u);
    EXPECT_EQ(cache, -1);

    // The constants' cache is 16-bit.
    add_constant("K", 5);
    int16_t constant_cache = 7;
    EXPECT_EQ(GUI_SKIN::get_constant("K", nullptr, &constant_cache), 5);
    EXPECT_EQ(constant_cache, 0);
}

TEST_F(SkinLookUp, EachKindHasItsMissValue)
{
    int32_t cache = 4;
    const WM_STYLE_SET* set = GUI_SKIN::get_style_set("NONE", nullptr, &cache);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, nullptr) << "the empty style set";
    EXPECT_EQ(cache, -1);

    const IMAGE* image = GUI_SKIN::get_image("NONE", nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    // Set up as -1 x -1: an image without pixels, which IMAGE reports as
    // 0 x 0.
    EXPECT_LE(image->width, 0);
    EXPECT_LE(image->height, 0);

    EXPECT_EQ(GUI_SKIN::get_colour("NONE", nullptr, nullptr)->argb, 0u);
    EXPECT_EQ(GUI_SKIN::get_font("NONE", nullptr, nullptr), -1);
    EXPECT_EQ(GUI_SKIN::get_constant("NONE", nullptr, nullptr), 0);

    // A record whose image did not load gives the empty image, through
    // the cache as through the search.
    add_empty_image("BROKEN");
    cache = -1;
    EXPECT_EQ(GUI_SKIN::get_image("BROKEN", nullptr, &cache), image);
    EXPECT_EQ(cache, 0);
    EXPECT_EQ(GUI_SKIN::get_image("BROKEN", nullptr, &cache), image);

    // And the hits, for contrast.
    add_style_set("BUTTON");
    add_font("Sans", 3);
    cache = -1;
    EXPECT_STREQ(GUI_SKIN::get_style_set("BUTTON", nullptr, &cache)->name, "BUTTON");
    EXPECT_EQ(GUI_SKIN::get_font("Sans", nullptr, nullptr), 3);
}
