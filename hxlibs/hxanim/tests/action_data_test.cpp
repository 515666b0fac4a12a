// Action data read once from the channels' metadata. The data pass runs
// once per process, so every scenario runs in a child of its own.
#include "hxlibs/hxanim/hxanim.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using HXANIM::ACTION;

namespace
{
    using FIELDS = std::map<std::string, std::string>;

    void register_channel(ACTION::TYPE type, const FIELDS& fields)
    {
        HXCORE::REFERENCE_COUNTER<HXANIM::ANIMATION_CHANNEL> channel(new HXANIM::ANIMATION_CHANNEL());
        channel->name = HXMIGRATION::toupper(ACTION::get_action_name(type));
        for (const auto& [key, value] : fields)
            channel->set_metadata(key, value);
        HXCORE::MANUAL_SINGLETON<HXANIM::ANIMATION_MANAGER>::singleton->add_animation(channel);
    }

    // "end hold raw" of a type, as the getters answer.
    void print_data(int32_t type)
    {
        const ACTION::TYPE t = static_cast<ACTION::TYPE>(type);
        std::printf("%d %d %" PRId64 "\n", ACTION::get_end_stance(t), ACTION::get_hold_type(t),
                    ACTION::get_start_ball_contact(t).get_raw());
    }

    std::string answers(const std::function<void()>& body)
    {
        hx_testing::CHILD_RESULT child = hx_testing::run_in_child(body);
        EXPECT_EQ(child.status, 0);
        return child.output;
    }
}

TEST(ActionData, StartBallContact)
{
    const std::string out = answers([] {
        HXANIM::create("");
        register_channel(static_cast<ACTION::TYPE>(1), {{"Start Ball Contact", "30"}, {"Start Frame", "0"}});
        register_channel(static_cast<ACTION::TYPE>(2), {{"Start Ball Contact", "15"}});
        register_channel(static_cast<ACTION::TYPE>(7), {{"Start Ball Contact", "10"}, {"Start Frame", "20"}});
        register_channel(static_cast<ACTION::TYPE>(8), {{"Start Frame", "5"}});
        register_channel(static_cast<ACTION::TYPE>(9), {{"Start Ball Contact", "1"}});
        register_channel(static_cast<ACTION::TYPE>(10), {{"Start Ball Contact", "12.5"}});
        register_channel(static_cast<ACTION::TYPE>(11), {{"Start Ball Contact", "-12"}});
        register_channel(static_cast<ACTION::TYPE>(12), {{"Start Ball Contact", "frame 12"}});
        register_channel(static_cast<ACTION::TYPE>(13), {{"Start Ball Contact", "x"}});
        for (int32_t type : {1, 2, 7, 8, 9, 10, 11, 12, 13})
            print_data(type);
        HXANIM::destroy();
        std::fflush(stdout);
    });
    EXPECT_EQ(out,
              "-1 -1 1073741824\n"  // 30 frames: 4.0
              "-1 -1 536870912\n"   // 15 frames, no start frame: 2.0
              "-1 -1 0\n"           // the start frame after the contact
              "-1 -1 0\n"           // no contact frame
              "-1 -1 35791400\n"    // one frame: 8 x 0x444445, the quotient's low bit set
              "-1 -1 429496728\n"   // 12.5 counts as 12 frames: 8 x floor(12 x 2^28 / 60)
              "-1 -1 429496728\n"   // so does -12: the sign is passed over
              "-1 -1 429496728\n"
              "-1 -1 0\n");  // no digits: 0 frames
}

TEST(ActionData, StanceHoldAndTheMirrorsChannel)
{
    const std::string out = answers([] {
        HXANIM::create("");
        register_channel(ACTION::GK_SAVE_NEAR_DIVE_CATCH,
                         {{"Animation End Position", "on_floor"}, {"Main hand", "RIGHT"}});
        register_channel(ACTION::GK_WALK_CATCH, {{"Animation End Position", "STANDING"}, {"Main hand", "both"}});
        // Only the left form has a channel; the right form reads it unchanged.
        register_channel(ACTION::GK_SMOTHER_LEFT,
                         {{"Animation End Position", "run"}, {"Main hand", "LEFT"}, {"Start Ball Contact", "60"}});
        register_channel(ACTION::MOVE_STAND, {{"Animation End Position", "Sliding"}});
        for (int32_t type : {1, 2, 3, 5, 6, 195, -1, 947, 0})
            print_data(type);
        HXANIM::destroy();
        std::fflush(stdout);
    });
    EXPECT_EQ(out,
              "3 2 0\n"              // ON_FLOOR, RIGHT
              "-1 0 0\n"             // STANDING is no stance; BOTH
              "0 1 2147483648\n"     // RUN, LEFT, 60 frames: 8.0
              "0 1 2147483648\n"     // type 5 through its mirror's channel
              "-1 -1 0\n"            // no channel at all
              "2 -1 0\n"             // row 195
              "2 -1 0\n"             // -1 answers with row 195 ...
              "2 -1 0\n"             // ... and so does 947, but the contact is zero outside 1..946
              "-1 -1 0\n");          // type 0: contact always zero
}

TEST(ActionData, TheFirstRequestFixesTheAnswers)
{
    const std::string out = answers([] {
        // Asked before the library starts: every row is fixed at -1, -1, 0.
        print_data(1);
        if (!ACTION::extra_data_calculated.load())
            std::printf("not calculated\n");
        HXANIM::create("");
        register_channel(static_cast<ACTION::TYPE>(1),
                         {{"Animation End Position", "STAND"}, {"Start Ball Contact", "30"}});
        print_data(1);
        ACTION::calculate_remaining_data();  // runs once only
        print_data(1);
        HXANIM::destroy();
        std::fflush(stdout);
    });
    EXPECT_EQ(out, "-1 -1 0\n-1 -1 0\n-1 -1 0\n");
}

TEST(ActionData, MetadataStringIsACopyAndChecksTheType)
{
    const std::string out = answers([] {
        HXANIM::create("");
        register_channel(static_cast<ACTION::TYPE>(1), {{"Main hand", "LEFT"}});
        std::string value = ACTION::get_metadata_string(static_cast<ACTION::TYPE>(1), "main hand");
        HXCORE::MANUAL_SINGLETON<HXANIM::ANIMATION_MANAGER>::singleton->release_animations();
        // The channel is gone; the copy is not (ASan would see a freed one).
        std::printf("%s|%s|%s\n", value.c_str(),
                    ACTION::get_metadata_string(static_cast<ACTION::TYPE>(-5), "main hand").c_str(),
                    ACTION::get_metadata_string(static_cast<ACTION::TYPE>(5000), "main hand").c_str());
        HXANIM::destroy();
        std::printf("%s\n", ACTION::get_metadata_string(static_cast<ACTION::TYPE>(1), "main hand").c_str());
        std::fflush(stdout);
    });
    EXPECT_EQ(out, "LEFT||\n\n");
}

TEST(ActionData, MoveSpeeds)
{
    EXPECT_EQ(HXANIM::MOVE_SPEEDS::WALK_BACKWARDS, HXANIM::MOVE_SPEEDS::WALK);
    EXPECT_EQ(HXANIM::MOVE_SPEEDS::WALK, 1.524f);
    EXPECT_EQ(HXANIM::MOVE_SPEEDS::SPRINT, HXANIM::MOVE_SPEEDS::DASHING_RUN);
}
