// The animation registry: registration, look-up, metadata search,
// statistics.
#include "hxlibs/hxanim/generic/animation_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HXANIM::ANIMATION_CHANNEL;
using HXANIM::ANIMATION_MANAGER;
using CHANNEL_REF = ANIMATION_MANAGER::CHANNEL_REF;

namespace
{
    // Builds an unregistered channel. The name is taken as given, without upper-casing, and an
    // empty action type leaves the key out altogether, which the search for empty values depends
    // on.
    CHANNEL_REF channel(const std::string& name, const std::string& action_type = "")
    {
        CHANNEL_REF c(new ANIMATION_CHANNEL());
        c->name = name;
        if (!action_type.empty())
            c->set_metadata("Action Type", action_type);
        return c;
    }

    // Keeps the order of the list, so a comparison with the result also checks the order in which
    // channels were found.
    std::vector<std::string> names(const std::vector<CHANNEL_REF>& channels)
    {
        std::vector<std::string> out;
        for (const CHANNEL_REF& c : channels)
            out.push_back(c->name);
        return out;
    }
}

TEST(AnimationManager, Registry)
{
    ANIMATION_MANAGER manager;
    EXPECT_FALSE(manager.find_animation("WALK"));

    CHANNEL_REF walk = channel("WALK");
    EXPECT_EQ(manager.add_animation(walk), 0);
    // One reference is the local variable, the other the registry's.
    EXPECT_EQ(walk->get_reference_count(), 2u) << "the registry holds one reference";
    // The duplicate is a different channel object with the same name. It is refused, so its
    // temporary reference is the last and it goes at the end of the statement.
    EXPECT_EQ(manager.add_animation(channel("WALK")), 1) << "a duplicate is refused";
    EXPECT_EQ(manager.add_animation(CHANNEL_REF()), 1) << "a null channel is refused";
    EXPECT_EQ(manager.animations.size(), 1u);

    for (const char* name : {"WALK", "walk", "Walk"})
        EXPECT_EQ(manager.find_animation(name), walk) << name << ": the first channel is kept";

    // Registered as it is, but looked up in upper case: never found.
    EXPECT_EQ(manager.add_animation(channel("run")), 0);
    EXPECT_FALSE(manager.find_animation("run"));
    EXPECT_FALSE(manager.find_animation("RUN"));

    // Makes a third reference, beside the registry's and the local variable.
    CHANNEL_REF held = manager.find_animation("walk");
    // Gives up the registry's references only. The count of this channel drops from 3 to 2, so it
    // lives on although it can no longer be looked up.
    manager.release_animations();
    EXPECT_TRUE(manager.animations.empty());
    EXPECT_FALSE(manager.find_animation("WALK"));
    EXPECT_EQ(held->name, "WALK") << "a channel a caller holds survives the release";
    EXPECT_EQ(held->get_reference_count(), 2u);  // walk and held
}

TEST(AnimationManager, FindByMetadata)
{
    ANIMATION_MANAGER manager;
    // The channels are added out of name order, so the sorted results below come from the registry
    // and not from the order of these calls.
    manager.add_animation(channel("C_RUN", "run"));
    manager.add_animation(channel("A_NONE"));
    manager.add_animation(channel("B_WALK", "walk"));
    manager.add_animation(channel("D_NONE"));
    manager.add_animation(channel("E_WALK", "Walk"));

    // A missing key reads as an empty text, so searching for an empty value finds the channels
    // that never had the key. Stored values are upper case and the searched value is compared as
    // it is, so "walk" matches nothing, even though B_WALK was set with that spelling.
    struct
    {
        const char* key;
        const char* value;
        std::vector<std::string> found;
    } cases[] = {
        {"Action Type", "WALK", {"B_WALK", "E_WALK"}},
        {"action type", "WALK", {"B_WALK", "E_WALK"}},  // the key is upper-cased
        {"Action Type", "walk", {}},                    // the value is not
        {"Action Type", "", {"A_NONE", "D_NONE"}},      // channels without the key, in name order
        {"Playback Mode", "", {"A_NONE", "B_WALK", "C_RUN", "D_NONE", "E_WALK"}},
    };
    for (const auto& c : cases)
    {
        // The list starts with a channel that is not in the registry: the search must empty the
        // list first, or STALE would show up in the result.
        std::vector<CHANNEL_REF> result = {channel("STALE")};
        manager.find_by_metadata(c.key, c.value, result);
        EXPECT_EQ(names(result), c.found) << c.key << " = '" << c.value << "'";
    }
}

TEST(AnimationManager, StatisticsStayZero)
{
    ANIMATION_MANAGER manager;
    // There is one statistic for each entry of the action table, whose size is checked at the end
    // of the test.
    ASSERT_EQ(manager.statistics.size(), 947u);
    // Reporting a played action leaves its count at 0, as the loop below checks, and the reset
    // changes neither the counts nor the number of entries.
    manager.add_animation_played_statistic(HXANIM::ACTION::MOVE_STAND);
    manager.dump_animation_statistics();
    manager.reset_animation_statistics();
    for (const auto& statistic : manager.statistics)
        EXPECT_EQ(statistic.play_count, 0u);
    EXPECT_EQ(manager.statistics.size(), 947u);
    // This is checked after the dump because the dump is what fills the table.
    EXPECT_EQ(HXANIM::ACTION::action_table.size(), 947u) << "the dump fetched the names";
}
