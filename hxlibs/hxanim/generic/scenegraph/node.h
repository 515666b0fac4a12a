// A node of a transform hierarchy: a local transform with lazily cached
// local and world matrices, children held by counted references, the tree
// operations, breadth- and depth-first walks, search by name and the
// diagnostic dump.
#pragma once

#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/quat.h"
#include "hxlibs/hxmath/generic/vector3.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <string>
#include <vector>

namespace HXANIM
{
    class NODE : public HXCORE::REFERENCE_COUNTED_BASIC
    {
    public:
        using REF = HXCORE::REFERENCE_COUNTER<NODE>;
        using VECTOR3 = HXMATH::VECTOR3_BASE<float>;
        using QUAT = HXMATH::QUAT_BASE<float>;
        using MATRIX = HXMATH::MATRIX_BASE<float>;

        // Level by level from the start node, each level in the order of
        // the parents and then of their children. Holds counted references
        // to every node it will still visit.
        class breadth_first_iterator
        {
        public:
            breadth_first_iterator() = default;
            explicit breadth_first_iterator(const REF& start) : current(start) {}

            breadth_first_iterator& operator++();
            const REF& operator*() const { return current; }
            NODE* operator->() const { return current.get(); }
            // Equal when standing on the same node; the queues do not count.
            bool operator==(const breadth_first_iterator& other) const { return current == other.current; }

            REF current;
            std::queue<REF> pending;
        };

        // Pre-order: each node before its children, children in order.
        class depth_first_iterator
        {
        public:
            depth_first_iterator() = default;
            // Stands on start with nothing pending, ready to walk its subtree.
            explicit depth_first_iterator(const REF& start) : current(start) {}

            depth_first_iterator& operator++();
            const REF& operator*() const { return current; }
            NODE* operator->() const { return current.get(); }
            bool operator==(const depth_first_iterator& other) const { return current == other.current; }

            REF current;
            std::deque<REF> parents;
            std::deque<int> next_child_indices;
        };

        // The end of every walk.
        static const breadth_first_iterator sm_null_iterator;

        // Receives the lines of dump_tree.
        using LINE_SINK = std::function<void(const std::string& line)>;

        static REF create(std::string name);

        NODE() = default;
        NODE(const NODE&) = delete;
        NODE& operator=(const NODE&) = delete;
        // Children lose their parent and their world flag; those that
        // nobody else holds go with this node.
        ~NODE() override;

        void set_index(uint8_t value) { index = value; }
        uint8_t get_index() const { return index; }

        VECTOR3 get_local_position() const { return local_position; }
        QUAT get_local_orientation() const { return local_orientation; }
        VECTOR3 get_local_scale() const { return local_scale; }
        // Each clears this node's flags only; descendants notice through
        // their ancestor walk.
        void set_local_position(const VECTOR3& position);
        void set_local_orientation(const QUAT& orientation);
        void set_local_scale(const VECTOR3& scale);
        // Translation and rotation of m; any scale in m is dropped.
        void set_local_transform(const MATRIX& m);
        // diag(scale) x rotation-and-translation, rebuilt when stale.
        const MATRIX& get_local_transform() const;
        // local x parent's world. The cache is returned only when this
        // node and every ancestor have both flags set; a recomputation
        // clears the flags of the direct children.
        const MATRIX& get_world_transform() const;
        // Makes the world matrix m (local = m x inverse(parent's world)).
        void set_world_transform(const MATRIX& m);
        QUAT get_world_orientation() const;
        VECTOR3 get_world_position() const;
        void invalidate_cached_transforms() const;
        bool is_local_transform_valid() const { return local_transform_valid; }
        bool is_world_transform_valid() const { return local_transform_valid && world_transform_valid; }
        int32_t get_depth() const;

        REF get_root() const;
        REF get_parent() const { return REF(parent); }
        REF get_first_child() const;
        REF get_next() const;
        REF get_previous() const;
        void detach();
        // Appends this node to p's children, moving it from its present
        // parent. Null, this node itself, and any descendant of this node
        // (which would close a cycle) are refused.
        void insert_as_child_of(const REF& p);

        breadth_first_iterator begin() const;
        // Breadth-first from this node (itself first), ASCII case ignored.
        REF find_by_name(const std::string& name) const;
        // One line per node of the subtree, breadth-first; without a sink
        // the lines are composed and discarded.
        static void dump_tree(const REF& top, const LINE_SINK& sink = LINE_SINK());
        // The fixed self-test scenario: builds a small tree, searches it,
        // dumps it and releases it.
        static void unit_test();

        std::string name;

    private:
        void rebuild_local_transform() const;
        void clear_flags() const;

        uint8_t index = 0;
        NODE* parent = nullptr;  // not counted: the parent holds the child
        std::vector<REF> children;
        VECTOR3 local_position = VECTOR3::ZERO;
        QUAT local_orientation = QUAT::IDENTITY;
        VECTOR3 local_scale = VECTOR3::ONE;
        mutable bool local_transform_valid = false;
        mutable bool world_transform_valid = false;
        mutable MATRIX local_transform;
        mutable MATRIX world_transform;
    };
}
