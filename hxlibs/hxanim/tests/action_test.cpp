// The action table: the 947 built-in names, mirror types, fallbacks and
// range tests.
#include "hxlibs/hxanim/generic/action/action.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>

using HXANIM::ACTION;

namespace
{
    // Lets the tests pass plain numbers, including ones outside the table such as -2 and 947.
    ACTION::TYPE type(int32_t value)
    {
        return static_cast<ACTION::TYPE>(value);
    }
}

TEST(ActionTable, TheBuiltInNames)
{
    // The test reads action_table directly, so it builds the table itself and does not count on a
    // look-up having done so.
    ACTION::build_action_table();
    ASSERT_EQ(ACTION::action_table.size(), 947u);
    std::string all;
    for (size_t i = 0; i < ACTION::action_table.size(); ++i)
    {
        // A row's position must equal its type, since types are used as indices into the table.
        EXPECT_EQ(ACTION::action_table[i].type, static_cast<int32_t>(i));
        all += ACTION::action_table[i].name + "\n";
    }
    // The names in type order, each followed by a line feed.
    EXPECT_EQ(all.size(), 24135u);
    // The length and checksum together pin the spelling and order of all names, so renaming one
    // row or swapping two shows up here even when no anchor below covers it.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(all.data()), static_cast<uInt>(all.size())), 0x7BE2A38Bu);

    // The bounds of every range test, and both ends of the table.
    struct
    {
        int32_t type;
        const char* name;
    } anchors[] = {
        {0, "UNKNOWN"},
        {195, "MOVE_STAND"},
        {249, "RUN_LEFT_135DEG"},
        {250, "RUN_JUMP_OVER_TACKLE"},
        {252, "PULL_SHIRT_REACTION_RUN"},
        {253, "WALK_RIGHT_135DEG"},
        {290, "MOVE_SPRINT_BACKWARDS_RIGHT_135DEG"},
        {363, "TACKLE_LEFT_SLIDING"},
        {380, "SLIDE_TACKLE_90_DEGREE_RIGHT_V3"},
        {448, "SLIDE_TACKLE_DEGREE_LEFT"},
        {469, "SLIDE_TACKLE_LEFT_LOW"},
        {470, "SLIDE_TACKLE_90_DEGREE_LEFT_GET_UP"},
        {472, "SLIDE_TACKLE_DEGREE_RIGHT_REST"},
        {484, "GET_UP_OFF_GROUND_v2"},
        {512, "STAND_OFF_BALL_IN_PLAY"},
        {521, "STAND_OFF_BALL_DEAD_TIME_V8"},
        {549, "KICK_JUMP_HARD_VOLLEY"},
        {550, "KICK_LEFT_LOW_SOFT"},
        {703, "KICK_OVERHEAD_RIGHT"},
        {704, "STOP_BALL_FOOT_RIGHT"},
        {719, "RUN_STOP_BALL_FOOT_RIGHT_RUN_LOW"},
        {821, "LINESMAN_IDLE_STAND_07"},
        {832, "LINESMAN_WALK_RIGHT_90DEG_SIDEWAYS"},
        {946, "PLAYER_SIGNALLING_SAFETY_V2"},
    };
    for (const auto& a : anchors)
        EXPECT_EQ(ACTION::get_action_name(type(a.type)), a.name) << a.type;
    // These two tie the enumerators to the same numbers as the anchored rows, so enum and table
    // cannot drift apart there.
    EXPECT_EQ(ACTION::GET_UP_OFF_GROUND_v2, 484);
    EXPECT_EQ(ACTION::KICK_OVERHEAD_RIGHT, 703);

    // The address is kept, not the text: a second build that refilled the table elsewhere would
    // give equal names but break references callers still hold.
    const std::string* first_name = &ACTION::get_action_name(type(10));
    ACTION::build_action_table();  // a second build changes nothing
    EXPECT_EQ(ACTION::action_table.size(), 947u);
    EXPECT_EQ(&ACTION::get_action_name(type(10)), first_name) << "row names stay where they are";
}

TEST(ActionTable, MirrorTypes)
{
    struct
    {
        // The last three pairs are out of range: -1 has an answer of its own, 0, while 947 and -2
        // both answer as row 195 does.
        int32_t type, mirror;
    } pairs[] = {{3, 5}, {5, 3}, {504, 505}, {505, 504}, {195, 195}, {-1, 0}, {947, 195}, {-2, 195}};
    for (const auto& p : pairs)
        EXPECT_EQ(ACTION::get_mirrored_type(type(p.type)), p.mirror) << p.type;

    // Rows whose side token finds no partner mirror to 0. Row 484 holds no
    // token and, found by its own name, mirrors to itself.
    const std::set<int32_t> unpaired = {386, 387, 472, 510, 862, 905, 906, 907, 926};
    for (int32_t t = 0; t < ACTION::NUMBER_OF_TYPES; ++t)
    {
        const ACTION::TYPE mirror = ACTION::get_mirrored_type(type(t));
        if (unpaired.count(t))
        {
            EXPECT_EQ(mirror, 0) << t;
            continue;
        }
        // Type 0 is let through because it mirrors to itself; for any other row outside the set, 0
        // would mean that its partner was not found.
        EXPECT_TRUE(t == 0 || mirror != 0) << t << " " << ACTION::get_action_name(type(t));
        // Going there and back must return the start. This also holds for rows without a side
        // token, which are their own mirror.
        EXPECT_EQ(ACTION::get_mirrored_type(mirror), t) << "pairing is symmetric: " << t;
    }
    // The stored name of row 484 has a lower-case v. Its mirror is found only if the look-up
    // ignores case on the stored side too, which the next two lines check with both spellings.
    EXPECT_EQ(ACTION::get_mirrored_type(type(484)), 484);
    EXPECT_EQ(ACTION::get_action_type("GET_UP_OFF_GROUND_v2"), 484);
    EXPECT_EQ(ACTION::get_action_type("get_up_off_ground_V2"), 484);
}

TEST(ActionTable, MirrorRule)
{
    struct
    {
        // A std::string rather than a pointer, because the two length cases build their names at
        // run time.
        std::string name;
        int32_t expected;
        const char* why;
    } cases[] = {
        {"GK_SMOTHER_LEFT", 5, "the plain swap"},
        {"gk_smother_left", 3, "the token search is case-sensitive, the look-up is not"},
        {"GK_SMOTHER_RIGHT", 3, "_RIGHT when there is no _LEFT"},
        // Only _LEFT is exchanged when both occur, wherever _RIGHT stands.
        {"MOVE_STAND_RIGHT_NOSE_LEFT", 0, "both tokens: only _LEFT swaps, to a name of no row"},
        {"GK_PARRY_LEFT_LOW", 89, "the first token"},
        {"MOVE_STAND", 195, "no token: its own type"},
        {"", 0, "empty"},
        {"NO_SUCH_ACTION_LEFT", 0, "a swapped name of no row"},
        {std::string(1012, 'A') + "_LEFT", 0, "1017 characters are not swapped"},
        {std::string(1011, 'A') + "_LEFT", 0, "1016 characters are swapped (to a name of no row)"},
    };
    // For GK_SMOTHER_LEFT the swap gives GK_SMOTHER_RIGHT, row 5. In lower case no token is seen,
    // so the name finds its own row 3. Since 0 is expected for several reasons, the message says
    // which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(ACTION::calculate_mirrored_type(c.name), c.expected) << c.why;
    // The swapped name of both-token names really is the _LEFT swap.
    EXPECT_EQ(ACTION::calculate_mirrored_type("STOP_BALL_FOOT_LEFT"), 704);
}

TEST(ActionTable, LookUpsAndFallbacks)
{
    struct
    {
        int32_t type;
        const char* name;
    } names[] = {{-2, "MOVE_STAND"}, {-1, "NO_ANIMATION"}, {0, "UNKNOWN"},
                 {946, "PLAYER_SIGNALLING_SAFETY_V2"}, {947, "MOVE_STAND"}, {INT32_MIN, "MOVE_STAND"}};
    // Type -1 has a name of its own, while other values outside the table fall back to the name of
    // row 195.
    for (const auto& n : names)
        EXPECT_EQ(ACTION::get_action_name(type(n.type)), n.name) << n.type;

    // Names must match whole apart from case: a mere beginning such as WALK or a trailing space
    // finds nothing and gives 0. NO_ANIMATION also gives 0, so that name does not lead back to -1.
    struct
    {
        const char* name;
        int32_t type;
    } types[] = {{"move_stand", 195}, {"Move_Stand", 195}, {"NO_ANIMATION", 0}, {"", 0}, {"WALK", 0},
                 {"MOVE_STAND ", 0}};
    for (const auto& t : types)
        EXPECT_EQ(ACTION::get_action_type(t.name), t.type) << t.name;
}

TEST(ActionTable, AnEmptyNameLeavesTheTableUnbuilt)
{
    // A death-test child starts the program afresh, so the table is
    // unbuilt there even when other tests of this process built it.
    auto check = [] {
        // Each check owns one bit of the exit status, so a status of 6 would mean that the second
        // and third failed.
        int status = ACTION::get_action_type("") == 0 && ACTION::action_table.size() == 0 ? 0 : 1;
        status |= ACTION::calculate_mirrored_type("") == 0 && ACTION::action_table.size() == 0 ? 0 : 2;
        // The kick test compares numbers only, so it answers true for 600 without building the
        // table.
        status |= ACTION::is_kick_action(type(600)) && ACTION::action_table.size() == 0 ? 0 : 4;
        // This must stay last: any name that is not empty builds the table, even one that matches
        // no row, and the checks before it need the table empty.
        status |= ACTION::get_action_type("x") == 0 && ACTION::action_table.size() == 947 ? 0 : 8;
        std::exit(status);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST(ActionTable, RangeTests)
{
    using TEST_FUNCTION = bool (*)(ACTION::TYPE);
    struct
    {
        const char* what;
        TEST_FUNCTION test;
        // Both bounds belong to the range.
        int32_t first, last;
    } ranges[] = {
        {"other tracks", ACTION::action_can_have_other_tracks, 195, 249},
        {"other tracks", ACTION::action_can_have_other_tracks, 253, 290},
        {"other tracks", ACTION::action_can_have_other_tracks, 512, 521},
        {"other tracks", ACTION::action_can_have_other_tracks, 704, 719},
        {"other tracks", ACTION::action_can_have_other_tracks, 821, 832},
        {"kick", ACTION::is_kick_action, 550, 703},
        {"slide tackle", ACTION::is_slide_tackle_action, 363, 380},
        {"slide tackle", ACTION::is_slide_tackle_action, 448, 469},
    };
    for (const auto& r : ranges)
    {
        // Each range is probed on both sides of both ends: for kicks, 549 and 704 must fail while
        // 550 and 703 pass.
        EXPECT_FALSE(r.test(type(r.first - 1))) << r.what << " " << r.first - 1;
        EXPECT_TRUE(r.test(type(r.first))) << r.what << " " << r.first;
        EXPECT_TRUE(r.test(type(r.last))) << r.what << " " << r.last;
        EXPECT_FALSE(r.test(type(r.last + 1))) << r.what << " " << r.last + 1;
        // Negative types must fail every test, down to the smallest value, where careless
        // arithmetic on the bound could wrap around.
        EXPECT_FALSE(r.test(type(-1))) << r.what;
        EXPECT_FALSE(r.test(type(INT32_MIN))) << r.what;
    }
    // The loop already tries 250 and 252 as neighbours of the first two ranges; this covers 251,
    // the one type left in the gap between them.
    EXPECT_FALSE(ACTION::action_can_have_other_tracks(type(251)));
    // Row 472 is named as a slide tackle too, but the number decides, and the second range ends at
    // 469.
    EXPECT_FALSE(ACTION::is_slide_tackle_action(type(472)));
}

TEST(ActionArray, SetGrowsWithDefaultRows)
{
    HXMIGRATION::ARRAY<ACTION::ACTION_LOOKUP> rows;
    // Setting index 2 of an empty array must grow it to three rows, with rows 0 and 1 filled by
    // default.
    rows.set(ACTION::ACTION_LOOKUP(type(7), "Seven"), 2);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rows[i].name, "UNKNOWN");
        EXPECT_EQ(rows[i].type, 0);
        EXPECT_EQ(rows[i].mirrored_type, 0);
        EXPECT_EQ(rows[i].start_ball_contact.get_raw(), 0);
        // Stance and hold type start at -1, because 0 is a real value for both.
        EXPECT_EQ(rows[i].end_stance, -1);
        EXPECT_EQ(rows[i].hold_type, -1);
    }
    EXPECT_EQ(rows[2].name, "Seven");
    // The name keeps its spelling for display, while the upper-case copy serves look-ups that
    // ignore case.
    EXPECT_EQ(rows[2].lookup_name, "SEVEN");
    EXPECT_EQ(rows[2].type, 7);

    rows.set(ACTION::ACTION_LOOKUP(type(1), "one"), 0);  // overwrites, no growth
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "one");
    rows.set(ACTION::ACTION_LOOKUP(type(1), "negative"), -1);  // refused
    // The size must still be 3: a negative index taken as unsigned would ask for an enormous
    // array.
    EXPECT_EQ(rows.size(), 3u);
}
