// Animation channels: keyframe tracks from matrices, metadata, lifetime.
#include "hxlibs/hxanim/generic/animation_channel.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

using HXANIM::ANIMATION_CHANNEL;
using HXMIGRATION::STRING;
using MATRIX = HXMATH::MATRIX_BASE<float>;

namespace
{
    // Holds the channel through a counted reference as a plain member, so destroying the holder
    // drops that reference without any clean-up code. The raw pointer goes straight into the
    // counter, and no other owner exists until it is copied.
    struct COUNTED_CHANNEL
    {
        HXCORE::REFERENCE_COUNTER<ANIMATION_CHANNEL> channel{new ANIMATION_CHANNEL()};
    };
}

TEST(AnimationChannel, KeysFromMatrices)
{
    ANIMATION_CHANNEL channel;
    channel.tracks.resize(2);

    // The arguments are the node index, the pose, the key's time, the number of keys to reserve
    // and the track index, so this key goes to track 0 and binds it to node 7.
    channel.add_keyframe(7, MATRIX::IDENTITY, 0.0f, 3, 0);
    // This reference points into the vector, so the tracks must not be resized while it is in use.
    // The calls below have to leave the vector at its two elements.
    const HXANIM::ANIMATION_TRACK& track = channel.tracks[0];
    EXPECT_EQ(track.node_index, 7);
    ASSERT_EQ(track.node_track.position.values.size(), 1u);
    const auto& p = track.node_track.position.values[0];
    const auto& q = track.node_track.orientation.values[0];
    const auto& s = track.node_track.scale.values[0];
    EXPECT_EQ((std::array<float, 3>{p.x, p.y, p.z}), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ((std::array<float, 4>{q.x, q.y, q.z, q.w}), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ((std::array<float, 3>{s.x, s.y, s.z}), (std::array<float, 3>{1, 1, 1}));
    // Capacity is checked with at least, because a vector may allocate more than it was asked to
    // reserve.
    EXPECT_GE(track.node_track.orientation.times.capacity(), 3u) << "the first key reserves the count";

    // A later key with another node index keeps the binding; the matrix's
    // own scale is not taken.
    MATRIX scaled = MATRIX::get_scale_matrix(2, 2, 2);
    // Row 3 holds the translation, so this matrix moves by 4 in x on top of its scale of 2.
    scaled(3, 0) = 4;
    channel.add_keyframe(9, MATRIX::IDENTITY, 0.5f, 3, 0);
    EXPECT_EQ(track.node_index, 7);
    EXPECT_EQ(track.node_track.position.times, (std::vector<float>{0.0f, 0.5f}));

    // A matrix whose rotation is no unit quaternion adds nothing.
    channel.add_keyframe(3, MATRIX(), 0.0f, 3, 1);
    // The factor 2 stays in the rotation part, so no unit quaternion comes out of it and the key
    // is refused as a whole.
    channel.add_keyframe(3, scaled, 0.0f, 3, 1);
    // A track without a binding has node index -1. A refused key must leave it so: had the 3 been
    // stored, the binding would stick and the later key for node 4 could not take the track.
    EXPECT_EQ(channel.tracks[1].node_index, -1);
    EXPECT_TRUE(channel.tracks[1].node_track.position.times.empty());
    EXPECT_TRUE(channel.tracks[1].node_track.scale.values.empty());

    // Track indices outside the tracks and a negative reserve are harmless.
    channel.add_keyframe(1, MATRIX::IDENTITY, 0.0f, 3, 2);
    // With two tracks the valid indices are 0 and 1, so 2 is the first index past the end and -1
    // the first below the start. Neither call may add a track, which the size check at the end
    // confirms.
    channel.add_keyframe(1, MATRIX::IDENTITY, 0.0f, 3, -1);
    // This overload takes position, orientation and scale directly, so no matrix has to be
    // decomposed.
    HXANIM::NODE_STATE state{HXMATH::VECTOR3_BASE<float>::ZERO, HXMATH::QUAT_BASE<float>::IDENTITY,
                             HXMATH::VECTOR3_BASE<float>::ONE};
    // A reserve of -5 must not reach the vector as it is: converted to an unsigned size it would
    // be a huge number and reserve would throw. The key itself is still added.
    channel.add_keyframe(4, state, 0.0f, -5, 1);
    EXPECT_EQ(channel.tracks[1].node_index, 4);
    EXPECT_EQ(channel.tracks[1].node_track.orientation.values.size(), 1u);
    EXPECT_EQ(channel.tracks.size(), 2u);
}

TEST(AnimationChannel, Metadata)
{
    using FIELDS = std::map<std::string, std::string>;
    // The second text picks the mode. Exactly "unused" makes the first text a TAB-separated list
    // whose fields count from 0, so in "a, b, c" field 2 is "c" and becomes STARTING POS. With any
    // other second text the two texts are stored as ACTION TYPE and PLAYBACK MODE.
    struct
    {
        const char* why;
        std::string text1, text2;
        FIELDS expected;
    } cases[] = {
        {"fields 2, 3 and 4", "a\tb\tc\td\te", "unused",
         {{"STARTING POS", "C"}, {"ENDING POS", "D"}, {"ACTION TYPE", "E"}}},
        {"an empty field keeps its number", "a\tb\t\tdd", "unused", {{"ENDING POS", "DD"}}},
        {"a trailing TAB adds no field", "a\tb\tc\t", "unused", {{"STARTING POS", "C"}}},
        {"fields past 13 are not kept", "0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15", "unused",
         {{"STARTING POS", "2"},
          {"ENDING POS", "3"},
          {"ACTION TYPE", "4"},
          {"PLAYBACK MODE", "5"},
          {"ACTION DESCRIPTION", "6"},
          {"HX TYPE", "7"},
          {"START FRAME", "8"},
          {"START BALL CONTACT", "9"},
          {"END BALL CONTACT", "10"},
          {"END FRAME", "11"},
          {"ANIMATION END POSITION", "12"},
          {"MAIN HAND", "13"}}},
        {"an empty list stores nothing", "", "unused", {}},
        {"only lower-case unused is the list", "walk", "Unused", {{"ACTION TYPE", "WALK"}, {"PLAYBACK MODE", "UNUSED"}}},
        {"the plain case stores empty texts too", "", "", {{"ACTION TYPE", ""}, {"PLAYBACK MODE", ""}}},
        {"values are upper-cased", "on_floor", "Loop", {{"ACTION TYPE", "ON_FLOOR"}, {"PLAYBACK MODE", "LOOP"}}},
    };
    for (const auto& c : cases)
    {
        // A new channel for each row keeps keys of an earlier row out of the map, and comparing
        // the whole map also catches keys that should not be there.
        ANIMATION_CHANNEL channel;
        channel.init_metadata(STRING(c.text1), STRING(c.text2));
        EXPECT_EQ(channel.metadata, c.expected) << c.why;
    }

    ANIMATION_CHANNEL channel;
    channel.set_metadata("Action Type", "walk");
    // Keys are upper-cased before they are stored, so this spelling meets the same entry and
    // replaces "WALK" instead of adding a second one.
    channel.set_metadata("action type", "Run");
    EXPECT_EQ(channel.metadata, (FIELDS{{"ACTION TYPE", "RUN"}}));
    EXPECT_EQ(channel.get_metadata("aCtIoN tYpE"), "RUN");
    // The addresses are compared because a missing key must give the one shared empty string,
    // which a comparison of the texts could not tell from a stored empty value.
    EXPECT_EQ(&channel.get_metadata("absent"), &HXMIGRATION::STRING::empty);
}

TEST(AnimationChannel, CountedReferences)
{
    // Under ASan a channel that is not freed, or freed early, is a failure.
    auto* channel = new ANIMATION_CHANNEL();
    // A new channel starts with a count of 0, so two calls give 2, and each removal returns the
    // count that is left.
    channel->add_reference();
    channel->add_reference();
    channel->tracks.resize(4);
    channel->set_metadata("k", "v");
    EXPECT_EQ(channel->remove_reference(), 1u);
    EXPECT_EQ(channel->get_metadata("K"), "V") << "still alive";
    // Reaching 0 deletes the channel, so the raw pointer must not be used after this call.
    EXPECT_EQ(channel->remove_reference(), 0u);

    COUNTED_CHANNEL holder;
    // The copy shares the channel and raises the count to 2. At the end of the test the copy goes
    // first, then the holder, whose reference is the last and frees the channel.
    HXCORE::REFERENCE_COUNTER<ANIMATION_CHANNEL> copy = holder.channel;
    EXPECT_EQ(copy->get_reference_count(), 2u);
}
