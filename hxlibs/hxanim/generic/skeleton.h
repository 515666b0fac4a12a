// A rig's bones as a flat array linked by indices: skeleton records read
// and written little-endian, retargeting onto another hierarchy, node trees
// built from the bones, and the left/right flip tables.
//
// Record: u32 start tag 0x534B4C53 | u32 N | N x 76-byte bones | u32 end tag
// 0x534B4C45; bone: i32 parent, i32 next sibling, i32 first child, 16 f32
// (matrix, row-major).
#pragma once

#include "hxlibs/hxanim/generic/scenegraph/node.h"
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmigration/generic/array.h"
#include "hxlibs/hxmigration/generic/streams.h"

#include <cstdint>
#include <vector>

namespace HXANIM
{
    // One element of an index-linked tree; -1 is "no element".
    template <class T, class INDEX>
    struct TREE
    {
        INDEX parent = -1;
        INDEX first_child = -1;
        INDEX next_sibling = -1;
        T data{};
    };

    struct BONE
    {
        HXMATH::MATRIX_BASE<float> matrix;
        HXMATH::MATRIX_BASE<float> inverse_matrix;
        HXMATH::VECTOR3_BASE<float> position = HXMATH::VECTOR3_BASE<float>::ZERO;  // row 3 of the inverse
    };

    class SKELETON
    {
    public:
        static constexpr uint32_t START_TAG = 0x534B4C53;  // "SKLS", on disk 53 4C 4B 53
        static constexpr uint32_t END_TAG = 0x534B4C45;    // "SKLE", on disk 45 4C 4B 53
        static constexpr int64_t BONE_RECORD_BYTES = 76;

        // Only the low 8 bits are compared.
        enum BONEINDEX : int32_t
        {
            ROOT_BONE = 0
        };

        using BONE_NODE = TREE<BONE, int32_t>;

        // The bone that mirrors bone: the 22-entry table for a count of 22,
        // else the 25-entry table. A bone beyond its table is its own mirror.
        static uint8_t get_flipped_index(uint8_t bone_count, uint8_t bone);

        // Appends child to parent's chain of children; out-of-range, self
        // and negative links change nothing.
        void attach_nodes(int32_t parent, int32_t child);

        bool save(HXMIGRATION::OUTPUT_STREAM& out) const;
        // This skeleton's matrices, picked through bone_map, under target's
        // links. False, nothing written, when the map or target is shorter
        // than this skeleton or a map entry names no bone.
        bool save_retargeted(HXMIGRATION::OUTPUT_STREAM& out, const HXMIGRATION::ARRAY<uint32_t>& bone_map,
                             const SKELETON* target) const;
        // Reads one record body (count and bones; the caller reads both
        // tags) and appends its bones, deriving inverse and position. False,
        // nothing appended, when the record is cut short.
        bool load(HXMIGRATION::BASIC_INPUT_STREAM& in);

        // A new node per bone (named "%02d", index = bone mod 256), linked by
        // parent indices, world transforms = inverse matrices; the root
        // bone's node, or null when root_bone names no bone.
        NODE::REF get_root_node(int32_t root_bone) const;
        // Pre-order search below root (never root itself) for the node
        // whose index is bone's low 8 bits; a null root stands for a tree
        // built by get_root_node(0).
        NODE::REF get_node_ref(BONEINDEX bone, NODE::REF root) const;

        std::vector<BONE_NODE> bones;

    private:
        bool valid_bone(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < bones.size(); }
    };
}
