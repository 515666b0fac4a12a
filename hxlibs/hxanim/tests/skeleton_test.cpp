// Skeletons: byte-exact records, retargeting, hostile records, node trees
// from bones, flip tables.
#include "hxlibs/hxanim/generic/skeleton.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using HXANIM::NODE;
using HXANIM::SKELETON;
using hx_testing::hex_bytes;
using MATRIX = HXMATH::MATRIX_BASE<float>;

namespace
{
    // The directory is made on the first call and kept in a static, so the whole test run shares
    // one. File names repeat between tests, so a caller has to read a file before the next helper
    // call writes to it.
    std::string temp_path(const std::string& name)
    {
        static const std::string dir = hx_testing::make_temp_dir("skeleton");
        return dir + "/" + name;
    }

    std::string saved(const SKELETON& skeleton)
    {
        // The inner scope ends the stream's life before the file is read back, so the bytes
        // compared are those of a finished file.
        const std::string path = temp_path("saved.skl");
        {
            HXMIGRATION::OUTPUT_STREAM out(path.c_str());
            EXPECT_TRUE(skeleton.save(out));
        }
        return hx_testing::read_file(path);
    }

    // A bone entry as the record holds it.
    std::string bone_bytes(int32_t parent, int32_t next, int32_t child, const MATRIX& m)
    {
        // One entry takes 76 bytes: three links of 4 bytes, then the sixteen floats row by row.
        // Shifting puts the low byte first whatever the host's byte order, so a link of -1 becomes
        // FFFFFFFF and 2 becomes 02000000.
        std::string bytes;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>(v >> (8 * i));
        };
        put(static_cast<uint32_t>(parent));
        put(static_cast<uint32_t>(next));
        put(static_cast<uint32_t>(child));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                uint32_t bits;
                const float value = m(r, c);
                // Copying the bits keeps the float exact; a cast would convert the value instead.
                // 1.0f is 0x3F800000 and is put as 00 00 80 3F.
                std::memcpy(&bits, &value, 4);
                put(bits);
            }
        return bytes;
    }

    // The offset goes into row 3, not column 3, so the inverse of such a matrix holds the negated
    // offset in the same row.
    MATRIX translation(float x, float y, float z)
    {
        MATRIX m = MATRIX::IDENTITY;
        m(3, 0) = x;
        m(3, 1) = y;
        m(3, 2) = z;
        return m;
    }

    // Only the parent link is set; sibling and child keep the values of a new BONE_NODE, which the
    // record tests expect to be -1. The inverse is filled in by hand because the node trees are
    // checked against it.
    SKELETON::BONE_NODE bone(int32_t parent, const MATRIX& m)
    {
        SKELETON::BONE_NODE b;
        b.parent = parent;
        b.data.matrix = m;
        b.data.inverse_matrix = m.inverse();
        return b;
    }

    // The bytes must begin at the bone count, since load expects its caller to have read the start
    // tag already.
    void load_from(SKELETON& skeleton, const std::string& bytes, bool expected)
    {
        const std::string path = temp_path("load.skl");
        hx_testing::write_file(path, bytes);
        HXMIGRATION::INPUT_STREAM in(path.c_str());
        EXPECT_EQ(skeleton.load(in), expected);
    }
}

TEST(Skeleton, FlipTables)
{
    struct
    {
        uint8_t count, bone, mirror;
    } cases[] = {{22, 2, 6}, {25, 2, 1}, {24, 2, 1}, {22, 20, 20}, {30, 16, 24}, {22, 6, 2}, {25, 24, 16},
                 {22, 21, 21}, {22, 22, 22}, {25, 25, 25}, {0, 255, 255}};  // beyond a table: unchanged
    // Counts 24 and 30 expect the same pairs as 25 (2 to 1, 16 to 24), while 22 has pairs of its
    // own (2 to 6).
    for (const auto& c : cases)
        EXPECT_EQ(SKELETON::get_flipped_index(c.count, c.bone), c.mirror) << int(c.count) << " " << int(c.bone);
    for (uint8_t count : {22, 25})
        for (uint8_t b = 0; b < count; ++b)
            EXPECT_EQ(SKELETON::get_flipped_index(count, SKELETON::get_flipped_index(count, b)), b)
                << "each table is its own inverse";
}

TEST(Skeleton, AttachNodes)
{
    SKELETON skeleton;
    skeleton.bones.resize(4);
    skeleton.attach_nodes(-1, 3);
    EXPECT_EQ(skeleton.bones[3].parent, -1) << "a negative parent changes nothing";
    // Each call appends at the tail of the sibling chain: 1 becomes the first child, then 1 links
    // to 2 and 2 to 3, so call order becomes sibling order.
    skeleton.attach_nodes(0, 1);
    skeleton.attach_nodes(0, 2);
    skeleton.attach_nodes(0, 3);
    EXPECT_EQ(skeleton.bones[0].first_child, 1);
    EXPECT_EQ(skeleton.bones[1].next_sibling, 2);
    EXPECT_EQ(skeleton.bones[2].next_sibling, 3);
    EXPECT_EQ(skeleton.bones[3].next_sibling, -1);
    for (int i : {1, 2, 3})
        EXPECT_EQ(skeleton.bones[i].parent, 0);

    // Out of range, self links, and a sibling chain that loops (as a
    // loaded record may hold) end without harm.
    skeleton.attach_nodes(9, 1);
    skeleton.attach_nodes(1, 9);
    skeleton.attach_nodes(2, 2);
    // The chain is now 1, 2, 3, 1 and so on. A walk looking for the link of -1 at its tail would
    // never finish unless it is bounded.
    skeleton.bones[3].next_sibling = 1;
    skeleton.attach_nodes(0, 3);
    // Link 40 lies past the four bones, so the walk has to check an index before following it.
    skeleton.bones[3].next_sibling = 40;
    skeleton.attach_nodes(0, 3);
    // The refused calls (9, 1) and (2, 2) would have changed these two parents, so both must still
    // be 0.
    EXPECT_EQ(skeleton.bones[1].parent, 0);
    EXPECT_EQ(skeleton.bones[2].parent, 0);
}

TEST(Skeleton, RecordsAreByteExact)
{
    SKELETON empty;
    EXPECT_EQ(hx_testing::to_hex(saved(empty)), hx_testing::to_hex(hex_bytes("534C4B53 00000000 454C4B53")));

    SKELETON skeleton;
    skeleton.bones = {bone(-1, translation(1, 2, 3)), bone(0, translation(0, 1, 0)), bone(0, MATRIX::IDENTITY)};
    skeleton.bones[0].first_child = 1;
    skeleton.bones[1].next_sibling = 2;
    const std::string bytes = saved(skeleton);
    // The fixed 12 bytes are the start tag, the count and the end tag, 4 each; every bone adds 76.
    ASSERT_EQ(bytes.size(), 12u + 76 * 3);
    EXPECT_EQ(bytes.substr(4, 4), hex_bytes("03000000"));
    EXPECT_EQ(bytes.substr(8, 76), bone_bytes(-1, -1, 1, translation(1, 2, 3)));
    // Bone 1's links in record order: parent 0, next sibling 2, no child.
    EXPECT_EQ(bytes.substr(8 + 76, 12), hex_bytes("00000000 02000000 FFFFFFFF"));
    // Past the header, bone 0 and bone 1's links, 48 skips three matrix rows of 16 bytes.
    EXPECT_EQ(bytes.substr(8 + 76 + 12 + 48, 12), hex_bytes("00000000 0000803F 00000000"));  // row 3: (0, 1, 0)
    EXPECT_EQ(bytes.substr(bytes.size() - 4), hex_bytes("454C4B53"));

    // Retargeted onto itself through the identity map: the same bytes.
    HXMIGRATION::ARRAY<uint32_t> identity;
    for (uint32_t i = 0; i < 3; ++i)
        identity.set(i, static_cast<int32_t>(i));
    const std::string path = temp_path("retargeted.skl");
    {
        HXMIGRATION::OUTPUT_STREAM out(path.c_str());
        EXPECT_TRUE(skeleton.save_retargeted(out, identity, &skeleton));
    }
    EXPECT_EQ(hx_testing::read_file(path), bytes);

    // Links from the target, matrices through the map.
    SKELETON target;
    target.bones.resize(3);
    // Parent 7 names no bone of this three-bone target. It is expected in the output as it stands,
    // which shows that links are copied, not checked.
    target.bones[2].parent = 7;
    HXMIGRATION::ARRAY<uint32_t> reversed;
    // The map becomes 2, 1, 0, so the matrices of bones 0 and 2 change places while the links do
    // not.
    for (uint32_t i = 0; i < 3; ++i)
        reversed.set(2 - i, static_cast<int32_t>(i));
    {
        HXMIGRATION::OUTPUT_STREAM out(path.c_str());
        EXPECT_TRUE(skeleton.save_retargeted(out, reversed, &target));
    }
    const std::string retargeted = hx_testing::read_file(path);
    EXPECT_EQ(retargeted.substr(8, 76), bone_bytes(-1, -1, -1, MATRIX::IDENTITY));
    // 152 is two entries of 76, so this is bone 2: the target's parent 7 with the matrix of the
    // source's bone 0.
    EXPECT_EQ(retargeted.substr(8 + 152, 76), bone_bytes(7, -1, -1, translation(1, 2, 3)));

    // A short map or target, or a map entry naming no bone: nothing written.
    HXMIGRATION::ARRAY<uint32_t> short_map, bad_map = identity;
    short_map.set(0, 0);
    // The value comes first and the index second: entry 1 becomes 3, one past the last bone index
    // of 2.
    bad_map.set(3, 1);
    SKELETON short_target;
    short_target.bones.resize(2);
    // The null needs its cast so that all four pairs have the same type, without which the braced
    // list would not compile.
    for (auto [map, target_skeleton] : {std::pair{&short_map, &skeleton}, std::pair{&identity, &short_target},
                                        std::pair{&bad_map, &skeleton}, std::pair{&identity, (SKELETON*)nullptr}})
    {
        {
            HXMIGRATION::OUTPUT_STREAM out(path.c_str());
            // The arguments have to be checked before the first write; a check made bone by bone
            // would leave a start tag and part of a record behind.
            EXPECT_FALSE(skeleton.save_retargeted(out, *map, target_skeleton));
        }
        EXPECT_EQ(hx_testing::read_file(path), "");
    }
}

TEST(Skeleton, LoadRoundTrip)
{
    SKELETON skeleton;
    skeleton.bones = {bone(-1, translation(1, 2, 3)), bone(0, translation(0, 1, 0))};
    skeleton.bones[0].first_child = 1;
    const std::string bytes = saved(skeleton);

    SKELETON loaded;
    loaded.bones.resize(1);  // load appends
    load_from(loaded, bytes.substr(4), true);  // the caller consumed the start tag
    ASSERT_EQ(loaded.bones.size(), 3u);
    const SKELETON::BONE_NODE& root = loaded.bones[1];
    EXPECT_EQ(root.parent, -1);
    // The root now sits at index 1 and its child at index 2, yet the links still read 1 and 0:
    // they count from the record's first bone, not from the start of the array.
    EXPECT_EQ(root.first_child, 1) << "links stay as read, not offset";
    EXPECT_EQ(loaded.bones[2].parent, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(root.data.matrix(i / 4, i % 4), translation(1, 2, 3)(i / 4, i % 4));
    // The record stores one matrix per bone, so load has to derive the inverse. For an offset of
    // (1, 2, 3) its row 3 is (-1, -2, -3), and position is expected to equal that row.
    EXPECT_EQ(root.data.inverse_matrix(3, 0), -1.0f);
    EXPECT_EQ(root.data.position.x, -1.0f);
    EXPECT_EQ(root.data.position.y, -2.0f);
    EXPECT_EQ(root.data.position.z, -3.0f);

    SKELETON none;
    load_from(none, hex_bytes("00000000 454C4B53"), true);
    EXPECT_TRUE(none.bones.empty());
}

TEST(Skeleton, HostileRecordsFailCleanly)
{
    struct
    {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"a count far beyond the data", hex_bytes("FFFFFFFF") + std::string(16, '\0')},
        {"one bone too many", hex_bytes("02000000") + bone_bytes(-1, -1, -1, MATRIX::IDENTITY)},
        {"a bone cut short", hex_bytes("01000000") + bone_bytes(-1, -1, -1, MATRIX::IDENTITY).substr(0, 75)},
        {"no count at all", hex_bytes("0100")},
    };
    for (const auto& c : cases)
    {
        SKELETON skeleton;
        // A bone already present shows that a failed load neither clears the array nor leaves half
        // of a record in it.
        skeleton.bones.resize(1);
        load_from(skeleton, c.bytes, false);
        EXPECT_EQ(skeleton.bones.size(), 1u) << c.why << ": nothing appended";
        // The first case claims 0xFFFFFFFF bones with 16 bytes behind it, so the count must be
        // weighed against the data before memory is reserved.
        EXPECT_LT(skeleton.bones.capacity(), 100u) << c.why << ": no huge reservation";
    }
}

TEST(Skeleton, NodeTrees)
{
    SKELETON empty;
    EXPECT_FALSE(empty.get_root_node(0));

    // Bone 0's parent is 3; bone 3 has none; bones 1 and 2 hang under 0.
    SKELETON skeleton;
    // 124 bones make index 123 valid, which tests a three-digit name beside the two-digit padding
    // of "00" and "07".
    skeleton.bones.resize(124);
    for (SKELETON::BONE_NODE& b : skeleton.bones)
        b = bone(-1, MATRIX::IDENTITY);
    skeleton.bones[0] = bone(3, translation(1, 0, 0));
    skeleton.bones[1] = bone(0, translation(1, 2, 0));
    skeleton.bones[2] = bone(0, translation(0, 0, 5));
    skeleton.bones[7] = bone(1, translation(4, 4, 4));
    skeleton.bones[123] = bone(2, MATRIX::IDENTITY);

    NODE::REF root = skeleton.get_root_node(0);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->get_parent()) << "the root bone's node gets no parent";
    EXPECT_EQ(root->name, "00");
    std::vector<std::string> names;
    for (NODE::breadth_first_iterator it = root->begin(); it != NODE::sm_null_iterator; ++it)
        names.push_back(it->name);
    // Level by level, with siblings in index order. No sibling or child link was set above, so the
    // tree has to come from the parent fields alone.
    EXPECT_EQ(names, (std::vector<std::string>{"00", "01", "02", "07", "123"}));
    EXPECT_EQ(root->find_by_name("123")->get_index(), 123);

    // Every node's world matrix is its bone's inverse.
    for (const char* name : {"00", "01", "07"})
    {
        NODE::REF node = root->find_by_name(name);
        // Bone matrices are absolute: for "01" the expected row 3 is (-1, -2, 0), without the
        // root's (-1, 0, 0) added on top.
        const MATRIX& expected = skeleton.bones[std::stoi(name)].data.inverse_matrix;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(node->get_world_transform()(i / 4, i % 4), expected(i / 4, i % 4), 1e-5f) << name;
    }

    SKELETON three;
    three.bones.resize(3);
    EXPECT_FALSE(three.get_root_node(5));
    EXPECT_FALSE(three.get_root_node(-1));

    // Pre-order below the root, the root itself never compared.
    EXPECT_EQ(skeleton.get_node_ref(static_cast<SKELETON::BONEINDEX>(7), root)->name, "07");
    EXPECT_EQ(skeleton.get_node_ref(static_cast<SKELETON::BONEINDEX>(123), root)->name, "123");
    EXPECT_FALSE(skeleton.get_node_ref(SKELETON::ROOT_BONE, root));
    NODE::REF found = skeleton.get_node_ref(static_cast<SKELETON::BONEINDEX>(2), NODE::REF());
    ASSERT_TRUE(found) << "a null root searches a fresh tree from bone 0";
    // A node that outlives its parent must have its parent link cleared, or this call would follow
    // a dangling pointer. Its own children stay with it.
    EXPECT_FALSE(found->get_parent()) << "the fresh tree went, the found node stays";
    EXPECT_EQ(found->get_first_child()->name, "123");
}

TEST(Skeleton, BadLinksDoNotCrashTrees)
{
    SKELETON skeleton;
    skeleton.bones.resize(4);
    skeleton.bones[1].parent = 99;   // out of range: no link
    // Building from either one reaches the other and then itself again, so a bone already on the
    // path must not be entered twice.
    skeleton.bones[2].parent = 3;    // 2 and 3 point at each other
    skeleton.bones[3].parent = 2;
    skeleton.bones[0].parent = 0;    // its own parent
    for (int root = 0; root < 4; ++root)
    {
        NODE::REF node = skeleton.get_root_node(root);
        ASSERT_TRUE(node) << root;
        // Four bones, each used at most once, give a chain of at most three links.
        EXPECT_LE(node->get_depth(), 3);
        EXPECT_TRUE(node->get_root());
    }
}
