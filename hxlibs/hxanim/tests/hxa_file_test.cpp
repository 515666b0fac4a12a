// ".hxa" animation files: the record layout, mirrored tracks, the scan for
// markers, and hostile records.
#include "hxlibs/hxanim/generic/animation_manager.h"
#include "testing/hxa_builder.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using HXANIM::ANIMATION_MANAGER;
using hx_testing::HXA_BUILDER;

namespace
{
    // The folder is made on the first call and shared by the tests of this process, so a repeated
    // name replaces the earlier file. The name matters: the upper-cased file name without its
    // extension becomes the channel's name.
    std::string write_hxa(const std::string& name, const std::string& bytes)
    {
        static const std::string dir = hx_testing::make_temp_dir("hxa");
        const std::string path = dir + "/" + name;
        hx_testing::write_file(path, bytes);
        return path;
    }

    // Turns each registered channel into "NAME:ACTION TYPE". Records of one file share the file's
    // name, so the action type is what tells which of them was taken.
    std::vector<std::string> registered(const ANIMATION_MANAGER& manager)
    {
        std::vector<std::string> names;
        for (const auto& [name, channel] : manager.animations)
            names.push_back(name + ":" + channel->get_metadata("Action Type"));
        return names;
    }

    // Puts the components in the order x, y, z, w into a vector, which can be compared in one
    // check and is printed in full when the check fails.
    std::vector<float> quat(const HXMATH::QUAT_BASE<float>& q)
    {
        return {q.x, q.y, q.z, q.w};
    }
}

TEST(HxaFile, TheExampleRecord)
{
    HXA_BUILDER file;
    // One bone and two frames, followed by the two metadata texts. The samples are left at their
    // defaults.
    file.record(1, 2, "walk", "loop");
    // Four header words take 16 bytes, and each text takes a length word plus 4 characters,
    // together 32. Two samples of six floats add 48 and the closing word 4, which makes 84.
    ASSERT_EQ(file.bytes.size(), 84u);
    // The words are little-endian: after the marker come version 4, one bone and two frames. Each
    // text is its length followed by its characters, with no terminating zero.
    EXPECT_EQ(hx_testing::to_hex(file.bytes.substr(0, 32)),
              hx_testing::to_hex(hx_testing::hex_bytes("53 4D 4E 41 04 00 00 00 01 00 00 00 02 00 00 00 04 00 00 00 "
                                                       "77 61 6C 6B 04 00 00 00 6C 6F 6F 70")));

    ANIMATION_MANAGER manager;
    manager.add_animations_from_file(write_hxa("walk_fix.hxa", file.bytes));
    ANIMATION_MANAGER::CHANNEL_REF channel = manager.find_animation("WALK_FIX");
    ASSERT_TRUE(channel) << "named by the upper-cased file name";
    EXPECT_EQ(channel->name, "WALK_FIX");
    EXPECT_EQ(channel->metadata, (std::map<std::string, std::string>{{"ACTION TYPE", "WALK"}, {"PLAYBACK MODE", "LOOP"}}));
    // Each bone of the file gives two tracks, its own at the even index and the mirrored one right
    // behind it, so one bone makes two.
    ASSERT_EQ(channel->tracks.size(), 2u);
    for (int t = 0; t < 2; ++t)
    {
        const HXANIM::NODE_TRACK& track = channel->tracks[t].node_track;
        // Mirror nodes are numbered from 50 upwards, and bone 0 flips to itself here, which gives
        // 50 + 0.
        EXPECT_EQ(channel->tracks[t].node_index, t == 0 ? 0 : 50);
        // Frame n gets the time n / 60, so the two frames lie at 0 and 1/60.
        EXPECT_EQ(track.position.times, (std::vector<float>{0.0f, 1.0f / 60.0f}));
        ASSERT_EQ(track.orientation.values.size(), 2u);
        EXPECT_EQ(quat(track.orientation.values[1]), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(track.scale.values[1].x, 1.0f);
        EXPECT_EQ(track.position.values[0].x, 0.0f);
        // The sign bit has to be read on its own, because -0.0 and 0.0 compare equal and the check
        // above passes for both tracks.
        EXPECT_EQ(std::signbit(track.position.values[0].x), t == 1) << "the mirrored x of 0 is -0.0";
    }
}

TEST(HxaFile, MirroredTracks)
{
    HXA_BUILDER file;
    HXA_BUILDER::SAMPLE turned;
    turned.ry = 0.5f;
    turned.px = 2;
    turned.py = 3;
    turned.pz = 4;
    // The list gives the record's single sample, a turn of 0.5 about y together with a position
    // that differs in each axis, so that a swapped or wrongly negated component shows up.
    file.record(1, 1, "a", "b", {turned});
    ANIMATION_MANAGER manager;
    manager.add_animations_from_file(write_hxa("turn.hxa", file.bytes));
    ANIMATION_MANAGER::CHANNEL_REF channel = manager.find_animation("turn");
    ASSERT_TRUE(channel);
    const auto& bone = channel->tracks[0].node_track;
    const auto& mirror = channel->tracks[1].node_track;
    const std::vector<float> q = quat(bone.orientation.values[0]), m = quat(mirror.orientation.values[0]);
    // A quaternion holds the sine and cosine of half the angle: a turn of 0.5 about y gives about
    // (0, 0.247, 0, 0.969).
    const float s = std::sin(0.25f), c = std::cos(0.25f);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(q[i], (std::vector<float>{0, s, 0, c})[i], 1e-6f) << i;
        // Mirroring reverses the turn about y, so only the sign of that component changes. In the
        // position x is the one that is negated, while y and z stay.
        EXPECT_NEAR(m[i], (std::vector<float>{0, -s, 0, c})[i], 1e-6f) << i;
    }
    EXPECT_EQ(bone.position.values[0].x, 2.0f);
    EXPECT_EQ(mirror.position.values[0].x, -2.0f);
    EXPECT_EQ(mirror.position.values[0].y, 3.0f);
    EXPECT_EQ(mirror.position.values[0].z, 4.0f);

    // Mirror node indices: 50 plus the bone's flipped index.
    struct
    {
        // A bone can flip to another bone or to itself. In the 22-bone rig bone 2 flips to 6,
        // giving 56, and bone 21 to itself, giving 71. In the 25-bone rig bone 1 flips to 2,
        // giving 52, and bone 24 to 16, giving 66.
        int32_t bones, bone, mirror_node;
    } cases[] = {{22, 2, 56}, {25, 1, 52}, {22, 21, 71}, {25, 24, 66}};
    for (const auto& c : cases)
    {
        HXA_BUILDER rig;
        rig.record(c.bones, 1, "", "");
        // Each row needs a manager of its own, since the rows all write "rig.hxa" and a second
        // channel named RIG would be refused.
        ANIMATION_MANAGER rigs;
        rigs.add_animations_from_file(write_hxa("rig.hxa", rig.bytes));
        ANIMATION_MANAGER::CHANNEL_REF loaded = rigs.find_animation("RIG");
        ASSERT_TRUE(loaded) << c.bones;
        ASSERT_EQ(loaded->tracks.size(), size_t(2 * c.bones));
        EXPECT_EQ(loaded->tracks[2 * c.bone].node_index, c.bone);
        // Tracks come in pairs, so bone 2 has its own track at index 4 and its mirror at index 5.
        EXPECT_EQ(loaded->tracks[2 * c.bone + 1].node_index, c.mirror_node) << c.bones << " " << c.bone;
    }
}

TEST(HxaFile, ScanningForMarkers)
{
    // Eight bytes are two whole words, so the marker behind them still lies on a word boundary and
    // the word-by-word scan meets it.
    const std::string junk = hx_testing::hex_bytes("01020304 AABBCCDD");
    struct
    {
        // In the unaligned row "xx" moves the marker to offset 2, where the scan does not look,
        // and "yy" fills the file up to whole words again. In the wrong-version row the texts have
        // 4 characters each, so the bad record is 84 bytes long, a multiple of 4, and the good
        // marker stays in step. Rows with trailing bytes end in less than one word, which must
        // neither count as a marker nor undo the record before it.
        const char* why;
        std::string bytes;
        std::vector<std::string> channels;
    } cases[] = {
        {"aligned junk first", junk + HXA_BUILDER().record(1, 1, "first", "").bytes, {"SCAN:FIRST"}},
        {"an unaligned marker is not found", "xx" + HXA_BUILDER().record(1, 1, "first", "").bytes + "yy", {}},
        {"a second record of the same file is refused",
         HXA_BUILDER().record(1, 1, "first", "").raw(junk).record(2, 2, "second", "").bytes, {"SCAN:FIRST"}},
        // The rejected record's bone count is read as its end word, and the
        // scan resumes behind it, word by word.
        {"a wrong version, then a good record",
         HXA_BUILDER().record(1, 2, "old!", "ver3", {}, 3).record(1, 1, "good", "").bytes, {"SCAN:GOOD"}},
        {"an empty file", "", {}},
        {"one trailing byte", HXA_BUILDER().record(0, 0, "a", "").bytes + "\x53", {"SCAN:A"}},
        {"three trailing bytes of a marker", HXA_BUILDER().record(0, 0, "a", "").bytes + "\x53\x4D\x4E", {"SCAN:A"}},
        {"a marker and nothing else", HXA_BUILDER().marker().bytes, {}},
        {"a record without samples", HXA_BUILDER().record(0, 5, "none", "").bytes, {"SCAN:NONE"}},
    };
    for (const auto& c : cases)
    {
        // The files share one name, so a manager kept from the row before would refuse the channel
        // as a duplicate.
        ANIMATION_MANAGER manager;
        manager.add_animations_from_file(write_hxa("scan.hxa", c.bytes));
        EXPECT_EQ(registered(manager), c.channels) << c.why;
    }

    ANIMATION_MANAGER manager;
    // A file in a folder that does not exist, then a path that is itself a folder and only looks
    // like an animation file: both must end without a channel.
    manager.add_animations_from_file(hx_testing::temp_home() + "/absent/none.hxa");
    manager.add_animations_from_file(hx_testing::make_temp_dir("folder.hxa"));
    EXPECT_TRUE(manager.animations.empty());
}

TEST(HxaFile, HostileRecordsRegisterNothing)
{
    // Fills the file with zeros up to 100 bytes, so the header and some data behind it can be read
    // and the refusal depends on the bad value, not on a file that ends right after it. The
    // builder is taken by value, so the caller's one is unchanged.
    auto padded = [](HXA_BUILDER b) {
        b.bytes.resize(100, '\0');
        return b.bytes;
    };
    struct
    {
        // The counts have to be checked against the file before memory is taken for them: 25 bones
        // with 10^9 frames of 24 bytes would need 6 * 10^11 bytes, more than 32 bits can hold. The
        // cut record has a 27-byte header, so 60 bytes leave one whole sample and 9 bytes of the
        // next, and the half-read channel must not be registered.
        const char* why;
        std::string bytes;
    } cases[] = {
        {"26 bones, beyond the flip tables", padded(HXA_BUILDER().marker().word(4).word(26).word(1).text("").text(""))},
        {"a negative bone count", padded(HXA_BUILDER().marker().word(4).word(uint32_t(-1)).word(1).text("").text(""))},
        {"a text of 5000 bytes", padded(HXA_BUILDER().marker().word(4).word(1).word(1).word(5000))},
        {"10^9 frames in a 100-byte file",
         padded(HXA_BUILDER().marker().word(4).word(25).word(1000000000).text("").text(""))},
        {"a count of 2^31 - 1 frames", padded(HXA_BUILDER().marker().word(4).word(1).word(0x7FFFFFFF).text("").text(""))},
        {"samples cut short", HXA_BUILDER().record(2, 3, "cut", "").bytes.substr(0, 60)},
        {"a 1024-byte text", HXA_BUILDER().record(1, 1, std::string(1024, 't'), "").bytes},
    };
    for (const auto& c : cases)
    {
        ANIMATION_MANAGER manager;
        manager.add_animations_from_file(write_hxa("hostile.hxa", c.bytes));
        EXPECT_TRUE(manager.animations.empty()) << c.why;
    }

    // A text of 1023 bytes is still fine.
    ANIMATION_MANAGER manager;
    // This is the upper limit: 1023 characters are accepted, while the 1024 in the table above are
    // refused.
    manager.add_animations_from_file(write_hxa("long.hxa", HXA_BUILDER().record(1, 1, std::string(1023, 't'), "").bytes));
    EXPECT_EQ(manager.find_animation("LONG")->get_metadata("Action Type"), std::string(1023, 'T'));
}

TEST(HxaFile, SingleRecordReaders)
{
    ANIMATION_MANAGER manager;
    // The first word is skipped unchecked: no marker needed.
    HXA_BUILDER no_marker;
    // The words are the skipped one, version 4, one bone and one frame. The six floats that follow
    // are the single sample, and the file ends there, so this reader also does without the closing
    // word.
    no_marker.word(0x12345678).word(4).word(1).word(1).text("jump").text("once");
    no_marker.real(0).real(0).real(0).real(0).real(0).real(0);
    // The result is 0 when the channel was registered and 1 when it was not, whatever the reason.
    EXPECT_EQ(manager.add_anim(HXMIGRATION::STRING(write_hxa("jump.hxa", no_marker.bytes))), 0);
    EXPECT_EQ(manager.find_animation("JUMP")->get_metadata("Playback Mode"), "ONCE");
    // The same file gives the name JUMP again, and a name that is registered is not replaced.
    EXPECT_EQ(manager.add_anim(HXMIGRATION::STRING(write_hxa("jump.hxa", no_marker.bytes))), 1) << "taken";
    EXPECT_EQ(manager.add_anim(HXMIGRATION::STRING(hx_testing::temp_home() + "/absent/x.hxa")), 1) << "missing";

    // A stream standing behind a marker: a wrong version gives null.
    const std::string path = write_hxa("v3.hxa", HXA_BUILDER().record(1, 1, "x", "y", {}, 3).bytes);
    HXMIGRATION::INPUT_STREAM in(path.c_str());
    uint32_t marker = 0;
    // Moves the stream past the marker, because load_animation expects to start at the version
    // word.
    in.read(marker);
    EXPECT_FALSE(manager.load_animation(in));
    // The record written here differs from a version 4 record only in the value of one word, so
    // both are 54 bytes long. Without marker and version 46 remain, which shows that reading
    // stopped at once.
    EXPECT_EQ(in.bytes_remaining(), static_cast<int64_t>(HXA_BUILDER().record(1, 1, "x", "y").bytes.size()) - 8)
        << "nothing read behind the version";
}
