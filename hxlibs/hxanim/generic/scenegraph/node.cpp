// Scene-graph nodes: cached transforms, tree operations, walks and the dump.
#include "hxlibs/hxanim/generic/scenegraph/node.h"

#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace HXANIM
{
    // Its current node is null, the state a walk reaches once nothing is left; the loops below
    // compare against it to stop.
    const NODE::breadth_first_iterator NODE::sm_null_iterator;

    NODE::REF NODE::create(std::string name)
    {
        REF node(new NODE());
        node->name = std::move(name);
        return node;
    }

    NODE::~NODE()
    {
        // A child may outlive this node through a reference held elsewhere. It then becomes a
        // root, so its parent pointer must not dangle and its cached world matrix no longer holds.
        for (REF& child : children)
        {
            child->parent = nullptr;
            child->world_transform_valid = false;
        }
        // A long chain of nodes would otherwise be destroyed by one nested
        // destructor per level and could exhaust the stack. The outermost
        // destructor on this thread releases every orphaned child from a
        // loop; nested ones only hand theirs over.
        static thread_local std::vector<REF>* orphans = nullptr;
        // A set pointer means that a destructor further up this thread's stack is already draining
        // its list, so this one appends its children there and returns without recursing.
        if (orphans)
        {
            for (REF& child : children)
                orphans->push_back(std::move(child));
            children.clear();
            return;
        }
        std::vector<REF> released;
        released.swap(children);
        orphans = &released;
        // The list grows while it is being walked, so the loop uses an index and reads the size
        // again on each pass; iterators would be invalidated by a reallocation.
        for (size_t i = 0; i < released.size(); ++i)
        {
            // The reference is moved out before it is released, because the nested destructor may
            // reallocate the list and move the element away.
            REF child = std::move(released[i]);
            child = nullptr;  // may destroy it, which appends its children
        }
        // This must be reset before the local vector goes out of scope, or the next node destroyed
        // on this thread would append to a dead list.
        orphans = nullptr;
    }

    // Only this node's flags are cleared. Descendants need no visit, because get_world_transform
    // looks for a clear flag all the way up to the root.
    void NODE::clear_flags() const
    {
        local_transform_valid = false;
        world_transform_valid = false;
    }

    void NODE::set_local_position(const VECTOR3& position)
    {
        local_position = position;
        clear_flags();
    }

    void NODE::set_local_orientation(const QUAT& orientation)
    {
        local_orientation = orientation;
        clear_flags();
    }

    void NODE::set_local_scale(const VECTOR3& scale)
    {
        local_scale = scale;
        clear_flags();
    }

    // The scale is reset to one and not extracted from m. The local matrix is rebuilt from the
    // three parts on demand, so it need not equal m when m holds more than a rotation and a
    // translation.
    void NODE::set_local_transform(const MATRIX& m)
    {
        local_position = VECTOR3(m(3, 0), m(3, 1), m(3, 2));
        local_orientation = QUAT(m);
        clear_flags();
        local_scale = VECTOR3::ONE;
    }

    void NODE::rebuild_local_transform() const
    {
        // Row vectors meet the scale first, then the rotation and the translation, so the position
        // itself is not scaled. With scale 2, no rotation and position (1, 0, 0), the point (1, 0,
        // 0) lands on (3, 0, 0).
        local_transform = MATRIX::get_scale_matrix(local_scale.x, local_scale.y, local_scale.z) *
                          MATRIX(local_orientation, local_position);
        local_transform_valid = true;
    }

    const NODE::MATRIX& NODE::get_local_transform() const
    {
        if (!local_transform_valid)
            rebuild_local_transform();
        return local_transform;
    }

    // Although const, this writes the cached matrices and flags of the node and its ancestors, and
    // clears flags on their children. The returned reference is to the cache, so a later
    // recomputation changes what it shows.
    const NODE::MATRIX& NODE::get_world_transform() const
    {
        // The chain from this node up to the root. Every node at or below
        // the highest one with a clear flag is recomputed, top-down; this is
        // what asking each parent in turn would do, without recursion.
        std::vector<const NODE*> chain;
        // The chain runs from this node at index 0 to the root, so the last index assigned is the
        // highest stale node. If only the parent of a node three levels deep is stale, stale is 1,
        // and entries 1 and 0 are recomputed.
        size_t stale = SIZE_MAX;  // index in chain of the highest node with a clear flag
        for (const NODE* n = this; n; n = n->parent)
        {
            if (!n->local_transform_valid || !n->world_transform_valid)
                stale = chain.size();
            chain.push_back(n);
        }
        if (stale == SIZE_MAX)
            return world_transform;

        // Each node rebuilds its local matrix before its parent is asked,
        // so a parent's recomputation leaves that child's local flag clear.
        for (size_t i = 0; i <= stale; ++i)
            if (!chain[i]->local_transform_valid)
                chain[i]->rebuild_local_transform();
        // The loop counts down from stale to 0, so each parent's world matrix is final before its
        // child multiplies by it. Testing before the decrement keeps the unsigned index from
        // wrapping.
        for (size_t i = stale + 1; i-- > 0;)
        {
            const NODE* n = chain[i];
            if (n->parent)
                n->world_transform = n->local_transform * n->parent->world_transform;
            else
                n->world_transform = n->local_transform;
            // Children off this chain learn here that their parent's matrix has changed;
            // otherwise, once this node is marked valid, they would find no clear flag and return
            // old matrices. The child on the chain loses its flags too, but its local matrix was
            // rebuilt above and is still current.
            for (const REF& child : n->children)
                child->clear_flags();
            n->world_transform_valid = true;
        }
        return world_transform;
    }

    // World is local times parent world, so local is m times the inverse of the parent's world
    // matrix. Under an unrotated, unscaled parent at (4, 5, 6), a target of (5, 5, 5) gives the
    // local position (1, 0, -1). Local scale ends up as one.
    void NODE::set_world_transform(const MATRIX& m)
    {
        if (!parent)
            set_local_transform(m);
        else
            set_local_transform(m * parent->get_world_transform().inverse());
    }

    NODE::QUAT NODE::get_world_orientation() const
    {
        return QUAT(get_world_transform());
    }

    NODE::VECTOR3 NODE::get_world_position() const
    {
        const MATRIX& m = get_world_transform();
        return VECTOR3(m(3, 0), m(3, 1), m(3, 2));
    }

    void NODE::invalidate_cached_transforms() const
    {
        clear_flags();
    }

    int32_t NODE::get_depth() const
    {
        int32_t depth = 0;
        for (const NODE* n = parent; n; n = n->parent)
            ++depth;
        return depth;
    }

    NODE::REF NODE::get_root() const
    {
        const NODE* n = this;
        while (n->parent)
            n = n->parent;
        return REF(const_cast<NODE*>(n));
    }

    NODE::REF NODE::get_first_child() const
    {
        return children.empty() ? REF() : children.front();
    }

    // The position among the siblings is not stored, so each call searches the parent's list.
    // Writing the bound as i + 1 avoids subtracting from an unsigned size; the last sibling gives
    // null.
    NODE::REF NODE::get_next() const
    {
        if (!parent)
            return REF();
        const std::vector<REF>& siblings = parent->children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == this)
                return siblings[i + 1];
        return REF();
    }

    NODE::REF NODE::get_previous() const
    {
        if (!parent)
            return REF();
        const std::vector<REF>& siblings = parent->children;
        for (size_t i = 1; i < siblings.size(); ++i)
            if (siblings[i].get() == this)
                return siblings[i - 1];
        return REF();
    }

    void NODE::detach()
    {
        if (!parent)
            return;
        REF self(this);  // the parent's reference may be the last one
        std::vector<REF>& siblings = parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), self);
        if (it != siblings.end())
            siblings.erase(it);
        // Local values are kept, so from now on the world transform equals the local one. The
        // local matrix does not depend on the parent and keeps its flag.
        world_transform_valid = false;
        parent = nullptr;
    }

    void NODE::insert_as_child_of(const REF& p)
    {
        REF self(this);
        if (!p || p.get() == this)
            return;
        // Under one of its own descendants the parent links would close a
        // loop that every walk up the tree follows for ever. A leaf has no
        // descendants, which spares the walk when a tree grows downwards.
        if (!children.empty())
            for (const NODE* n = p->parent; n; n = n->parent)
                if (n == this)
                    return;
        // Detaching first keeps a node in at most one list of children. Inserting it again under
        // its present parent moves it to the end of that list.
        detach();
        parent = p.get();
        p->children.push_back(self);
        world_transform_valid = false;
    }

    NODE::breadth_first_iterator NODE::begin() const
    {
        return breadth_first_iterator(REF(const_cast<NODE*>(this)));
    }

    NODE::breadth_first_iterator& NODE::breadth_first_iterator::operator++()
    {
        if (!current)
            return *this;
        // Children are queued when the walk leaves a node, so those added while it is current are
        // still visited. Queued references keep nodes alive until their turn.
        for (const REF& child : current->children)
            pending.push(child);
        if (pending.empty())
            current = nullptr;
        else
        {
            current = std::move(pending.front());
            pending.pop();
        }
        return *this;
    }

    // The two stacks run in parallel: for each ancestor on the path, the index of the child to
    // visit next. For A with children B and C, leaving A pushes index 1 and goes to B; leaving B
    // takes C and sets the index to 2; leaving C finds no child 2, pops A and ends.
    NODE::depth_first_iterator& NODE::depth_first_iterator::operator++()
    {
        if (!current)
            return *this;
        if (!current->children.empty())
        {
            REF first = current->children.front();
            parents.push_back(current);
            // Child 0 becomes current at once, so the next one to visit is 1.
            next_child_indices.push_back(1);
            current = std::move(first);
            return *this;
        }
        while (!parents.empty())
        {
            const REF& top = parents.back();
            int& next = next_child_indices.back();
            if (static_cast<size_t>(next) < top->children.size())
            {
                current = top->children[static_cast<size_t>(next)];
                ++next;
                return *this;
            }
            parents.pop_back();
            next_child_indices.pop_back();
        }
        current = nullptr;
        return *this;
    }

    // The walk starts at this node and goes level by level, so the node itself can match, and
    // among equal names the one nearest to it wins.
    NODE::REF NODE::find_by_name(const std::string& wanted) const
    {
        for (breadth_first_iterator it = begin(); it != sm_null_iterator; ++it)
            if (strcasecmp(it->name.c_str(), wanted.c_str()) == 0)
                return *it;
        return REF();
    }

    void NODE::dump_tree(const REF& top, const LINE_SINK& sink)
    {
        if (!top)
            return;
        for (breadth_first_iterator it = top->begin(); it != sm_null_iterator; ++it)
        {
            const NODE& node = **it;
            // Depth is counted from the root of the whole tree, not from top, so a dumped subtree
            // keeps its full indentation.
            const int32_t depth = node.get_depth();
            const VECTOR3 world_position = node.get_world_position();
            const QUAT world_orientation = node.get_world_orientation();
            const VECTOR3& p = node.local_position;
            const QUAT& q = node.local_orientation;
            std::string line = "|";
            line.append(static_cast<size_t>(depth), '_');
            line.append("name=\"").append(node.name);
            line.append("\", parent=\"").append(node.parent ? node.parent->name : std::string("(none)")).append("\"");
            line += HXMIGRATION::sprintf_to_string(
                ", depth=%d, local pos=(%.3f, %.3f, %.3f), world pos=(%.3f, %.3f, %.3f)"
                ", local orientation=(%.3f, %.3f, %.3f, %.3f), world orientation=(%.3f, %.3f, %.3f, %.3f)",
                depth, p.x, p.y, p.z, world_position.x, world_position.y, world_position.z, q.x, q.y, q.z, q.w,
                world_orientation.x, world_orientation.y, world_orientation.z, world_orientation.w);
            if (sink)
                sink(line);
        }
    }

    void NODE::unit_test()
    {
        REF root = create("root");
        REF unnamed = create("");
        unnamed->name = "node 1";
        unnamed->insert_as_child_of(root);
        create("Node 2")->insert_as_child_of(root);

        REF node_1 = root->find_by_name("node 1");
        // The different case is deliberate input: this finds the node named "Node 2" because the
        // comparison ignores case.
        REF node_2 = root->find_by_name("NODE 2");
        if (node_2)
        {
            create("node 3")->insert_as_child_of(node_2);
            create("node 4")->insert_as_child_of(node_2);
        }
        REF node_3 = root->find_by_name("NODE 3");
        REF node_4 = node_2 ? node_2->find_by_name("node 4") : REF();

        if (node_1)
            node_1->set_local_position(VECTOR3(1, 2, 3));
        if (node_2)
            node_2->set_local_position(VECTOR3(4, 5, 6));
        if (node_3)
            node_3->set_local_position(VECTOR3(7, 8, 9));

        REF node_5 = create("node 5");
        // The squares 1 + 4 + 9 + 1 add up to 15, so dividing by this length gives a unit
        // quaternion.
        const float length = std::sqrt(15.0f);
        const QUAT rotation(1 / length, 2 / length, 3 / length, 1 / length);
        node_5->set_local_transform(MATRIX(rotation, VECTOR3(1, 2, 3)));
        (void)node_5->get_local_transform();

        dump_tree(root);

        // Nodes in the tree survive the loss of these references because their parents still hold
        // them; releasing root last takes the whole tree down through the destructor's loop.
        node_5 = nullptr;
        node_4 = nullptr;
        node_3 = nullptr;
        node_2 = nullptr;
        node_1 = nullptr;
        unnamed = nullptr;
        root = nullptr;
    }
}
