// Skeleton records, retargeting, node trees from bones, flip tables.
#include "hxlibs/hxanim/generic/skeleton.h"

#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <algorithm>

namespace HXANIM
{
    namespace
    {
        // Entry i: the bone that mirrors bone i. Each table is its own inverse.
        constexpr uint8_t old_rig_lookup[22] = {0,  1,  6,  7,  8,  9,  2,  3,  4,  5,  10,
                                                11, 16, 17, 18, 19, 12, 13, 14, 15, 20, 21};
        // Pairs here are not all one fixed step apart: 15 goes to 20 but 16 to 24 and 17 to 21. An
        // edit has to change both entries of a pair, or flipping twice no longer gives the first
        // bone back.
        constexpr uint8_t new_rig_lookup[25] = {0,  2,  1,  7,  8,  9,  10, 3,  4,  5,  6,  11, 12,
                                                13, 14, 20, 24, 21, 22, 23, 15, 17, 18, 19, 16};

        // Links and matrix come in separately so that save_retargeted can put one skeleton's
        // matrix under another's links. Three 4-byte links and sixteen 4-byte floats make the 76
        // bytes that load counts on.
        void write_bone(HXMIGRATION::OUTPUT_STREAM& out, const SKELETON::BONE_NODE& links,
                        const HXMATH::MATRIX_BASE<float>& matrix)
        {
            // The next sibling goes out before the first child, unlike the field order of TREE;
            // load reads in this same order.
            out.write(links.parent).write(links.next_sibling).write(links.first_child);
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    out.write(matrix(row, column));
        }
    }

    uint8_t SKELETON::get_flipped_index(uint8_t bone_count, uint8_t bone)
    {
        // Only a count of exactly 22 picks the old table. There bone 2 gives 6, and bone 22, just
        // past the end, gives 22.
        if (bone_count == 22)
            return bone < std::size(old_rig_lookup) ? old_rig_lookup[bone] : bone;
        return bone < std::size(new_rig_lookup) ? new_rig_lookup[bone] : bone;
    }

    void SKELETON::attach_nodes(int32_t parent, int32_t child)
    {
        if (parent < 0 || !valid_bone(parent) || !valid_bone(child) || parent == child)
            return;
        // The parent link is only half of the relation; the child must also be reachable from the
        // parent's chain, which the rest of the method sees to.
        bones[static_cast<size_t>(child)].parent = parent;
        BONE_NODE& first = bones[static_cast<size_t>(parent)];
        // A negative first child marks a parent without children, so the new child becomes the
        // head and no walk is needed.
        if (first.first_child < 0)
        {
            first.first_child = child;
            return;
        }
        // The walk is bounded by the bone count, so a chain that loops or
        // leaves the array (as a loaded record may hold) ends.
        int32_t last = first.first_child;
        for (size_t steps = 0; steps < bones.size(); ++steps)
        {
            if (!valid_bone(last))
                return;
            int32_t next = bones[static_cast<size_t>(last)].next_sibling;
            if (next < 0)
            {
                // With a chain 1, 2 under the parent, attaching 3 stops at bone 2 and writes 3
                // there, so children keep the order in which they were attached.
                bones[static_cast<size_t>(last)].next_sibling = child;
                return;
            }
            last = next;
        }
    }

    bool SKELETON::save(HXMIGRATION::OUTPUT_STREAM& out) const
    {
        out.write(START_TAG).write(static_cast<uint32_t>(bones.size()));
        for (const BONE_NODE& bone : bones)
            write_bone(out, bone, bone.data.matrix);
        out.write(END_TAG);
        return true;
    }

    bool SKELETON::save_retargeted(HXMIGRATION::OUTPUT_STREAM& out, const HXMIGRATION::ARRAY<uint32_t>& bone_map,
                                   const SKELETON* target) const
    {
        const size_t count = bones.size();
        // Every check comes before the first write, so a refusal leaves the stream untouched. A
        // target with more bones is accepted, but only its first count links are used.
        if (!target || target->bones.size() < count || bone_map.size() < count)
            return false;
        // Map entries pick matrices from this skeleton, so they are held against its own bone
        // count and not against the target's.
        for (size_t i = 0; i < count; ++i)
            if (bone_map[i] >= count)
                return false;
        out.write(START_TAG).write(static_cast<uint32_t>(count));
        // With a map of 0, 2, 1, record 1 gets the links of the target's bone 1 and the matrix of
        // this skeleton's bone 2.
        for (size_t i = 0; i < count; ++i)
            write_bone(out, target->bones[i], bones[bone_map[i]].data.matrix);
        out.write(END_TAG);
        return true;
    }

    bool SKELETON::load(HXMIGRATION::BASIC_INPUT_STREAM& in)
    {
        uint32_t count = 0;
        in.read(count);
        if (in.failed())
            return false;
        // The count comes from the file: reserve no more than the bytes
        // that are there can fill.
        const int64_t available = std::max<int64_t>(in.bytes_remaining(), 0) / BONE_RECORD_BYTES;
        // With 160 bytes left after the count, 160 / 76 gives 2, so a count of 3 is refused before
        // any memory is reserved.
        if (static_cast<int64_t>(count) > available)
            return false;

        // Bones are gathered here first and join the skeleton only once the whole record has been
        // read, so a failed load leaves the existing bones as they were.
        std::vector<BONE_NODE> loaded;
        loaded.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            BONE_NODE bone;
            in.read(bone.parent).read(bone.next_sibling).read(bone.first_child);
            HXMATH::MATRIX_BASE<float> matrix;
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    in.read(matrix(row, column));
            bone.data.matrix = matrix;
            // The record holds only the matrix. The inverse is worked out here because
            // get_root_node uses it as the node's world transform, and its row 3 supplies the
            // position.
            bone.data.inverse_matrix = matrix.inverse();
            const HXMATH::MATRIX_BASE<float>& inverse = bone.data.inverse_matrix;
            bone.data.position = HXMATH::VECTOR3_BASE<float>(inverse(3, 0), inverse(3, 1), inverse(3, 2));
            loaded.push_back(bone);
        }
        // Single reads in the loop are not checked; this one test covers them all before anything
        // is appended.
        if (in.failed())
            return false;
        bones.insert(bones.end(), loaded.begin(), loaded.end());
        return true;
    }

    NODE::REF SKELETON::get_root_node(int32_t root_bone) const
    {
        NODE::REF result;
        std::vector<NODE::REF> nodes;
        nodes.reserve(bones.size());
        // All nodes are made before any is linked, because a bone may name a parent with a higher
        // index.
        for (size_t i = 0; i < bones.size(); ++i)
        {
            NODE::REF node = NODE::create(HXMIGRATION::sprintf_to_string("%02zu", i));
            node->set_index(static_cast<uint8_t>(i));
            nodes.push_back(node);
        }
        for (size_t i = 0; i < bones.size(); ++i)
        {
            // The chosen root is never linked to a parent, even if its bone names one, so it stays
            // the top of the returned tree.
            if (static_cast<int64_t>(i) == root_bone)
            {
                result = nodes[i];
                continue;
            }
            // A parent outside the array links nothing; one that would
            // close a loop is refused by the insertion itself.
            const int32_t parent = bones[i].parent;
            if (valid_bone(parent))
                nodes[i]->insert_as_child_of(nodes[static_cast<size_t>(parent)]);
        }
        // A world matrix is turned into a local one through the parent's world, so this has to
        // wait until the links are in place.
        for (size_t i = 0; i < bones.size(); ++i)
            nodes[i]->set_world_transform(bones[i].data.inverse_matrix);
        // The vector's references end here. Nodes below the result live on through their parents,
        // and those outside its tree are released.
        return result;
    }

    NODE::REF SKELETON::get_node_ref(BONEINDEX bone, NODE::REF root) const
    {
        // A tree built here is held only for the length of the call. The node found keeps its own
        // subtree but loses its parent when the rest goes.
        if (!root)
            root = get_root_node(0);
        if (!root)
            return NODE::REF();
        // Node indices are 8 bits wide, so bone 259 is looked up as 3. The first match in
        // pre-order wins when several nodes share an index.
        const uint8_t wanted = static_cast<uint8_t>(bone);
        // Pre-order, as a recursive search over first child and next
        // sibling would go, but without recursion on a deep tree.
        NODE::depth_first_iterator it(root);
        // Stepping before the first test leaves the root out, and a null current node ends the
        // walk.
        for (++it; *it; ++it)
            if (it->get_index() == wanted)
                return *it;
        return NODE::REF();
    }
}
