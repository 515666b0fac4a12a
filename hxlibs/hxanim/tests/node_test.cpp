// Scene-graph nodes: cached transforms and their flags, tree operations,
// walks, search, the dump, and lifetime.
#include "hxlibs/hxanim/generic/scenegraph/node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using HXANIM::NODE;
using REF = NODE::REF;
using MATRIX = NODE::MATRIX;
using QUAT = NODE::QUAT;
using VECTOR3 = NODE::VECTOR3;

namespace
{
    // Counts live nodes, to see what a release frees.
    struct COUNTED_NODE : NODE
    {
        // The counter is shared by the tests of this file, so a test that reads it sets it to 0
        // first.
        static inline int alive = 0;
        COUNTED_NODE() { ++alive; }
        // Runs also when the node is released through a reference to the base class, because the
        // base destructor is virtual. The count depends on that.
        ~COUNTED_NODE() override { --alive; }
    };

    // The returned reference is the only owner. Used as a temporary, as in
    // counted("b")->insert_as_child_of(a), it ends with the statement and leaves the node to its
    // parent alone.
    REF counted(const std::string& name)
    {
        REF node(new COUNTED_NODE());
        node->name = name;
        return node;
    }

    // root -> "node 1", "Node 2"; "Node 2" -> "node 3", "node 4"; positions
    // as the self-test sets them.
    struct TREE
    {
        // The members keep a reference to every node, so a test can move or detach nodes without
        // losing them.
        REF root = NODE::create("root");
        REF node_1 = NODE::create("node 1");
        REF node_2 = NODE::create("Node 2");
        REF node_3 = NODE::create("node 3");
        REF node_4 = NODE::create("node 4");

        TREE()
        {
            // A child is added behind its siblings, so the order of these calls is the order in
            // which the walks meet the nodes.
            node_1->insert_as_child_of(root);
            node_2->insert_as_child_of(root);
            node_3->insert_as_child_of(node_2);
            node_4->insert_as_child_of(node_2);
            node_1->set_local_position(VECTOR3(1, 2, 3));
            node_2->set_local_position(VECTOR3(4, 5, 6));
            // "node 4" and the root keep the position 0. World positions are sums here because
            // nothing is turned or scaled: "node 3" lies at (4 + 7, 5 + 8, 6 + 9) = (11, 13, 15).
            node_3->set_local_position(VECTOR3(7, 8, 9));
        }
    };

    // Collects the names level by level. The walk is over when the iterator equals the shared null
    // iterator.
    std::vector<std::string> breadth_first(const REF& start)
    {
        std::vector<std::string> names;
        for (NODE::breadth_first_iterator it = start->begin(); it != NODE::sm_null_iterator; ++it)
            names.push_back(it->name);
        return names;
    }

    // Collects each node before its subtree. This iterator has no end object to compare with: the
    // walk is over when it yields a null reference.
    std::vector<std::string> depth_first(const REF& start)
    {
        std::vector<std::string> names;
        for (NODE::depth_first_iterator it(start); *it; ++it)
            names.push_back(it->name);
        return names;
    }

    // Follows the sibling links from the first child, so it lists direct children only and shows
    // their order.
    std::vector<std::string> child_names(const REF& node)
    {
        std::vector<std::string> names;
        for (REF child = node->get_first_child(); child; child = child->get_next())
            names.push_back(child->name);
        return names;
    }

    // Compares element by element and names the place of a difference. A tolerance of 0 asks for
    // equal values.
    void expect_matrix_near(const MATRIX& a, const MATRIX& b, float tolerance, const char* what)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(a(r, c), b(r, c), tolerance) << what << " at (" << r << ", " << c << ")";
    }

    std::vector<float> position(const VECTOR3& v)
    {
        return {v.x, v.y, v.z};
    }

    // Scales four freely chosen numbers to length 1, as a rotation needs. They must not all be
    // zero, since the length is the divisor.
    QUAT normalised(float x, float y, float z, float w)
    {
        const float length = std::sqrt(x * x + y * y + z * z + w * w);
        return QUAT(x / length, y / length, z / length, w / length);
    }
}

TEST(Node, NewNodeAndLocalMatrix)
{
    REF node = NODE::create("n");
    EXPECT_EQ(node->get_depth(), 0);
    EXPECT_EQ(node->get_index(), 0);
    // Nothing is computed when a node is made: both flags start cleared, and the first query for
    // the world matrix fills the local one as well.
    EXPECT_FALSE(node->is_local_transform_valid());
    EXPECT_FALSE(node->is_world_transform_valid());
    expect_matrix_near(node->get_world_transform(), MATRIX::IDENTITY, 0, "new node");
    EXPECT_TRUE(node->is_local_transform_valid());
    EXPECT_TRUE(node->is_world_transform_valid());

    node->set_local_position(VECTOR3(1, 2, 3));
    node->set_local_scale(VECTOR3(2, 2, 2));
    EXPECT_FALSE(node->is_world_transform_valid()) << "a setter clears the node's flags";
    // The scale stands on the diagonal and the position in row 3. The position stays (1, 2, 3) and
    // does not become (2, 4, 6), because the translation is applied after the scale.
    MATRIX expected = MATRIX::get_scale_matrix(2, 2, 2);
    expected(3, 0) = 1;
    expected(3, 1) = 2;
    expected(3, 2) = 3;
    expect_matrix_near(node->get_local_transform(), expected, 0, "scale then translation (not scaled)");
}

TEST(Node, StaleAncestorsAreNoticedAndFlagsSettle)
{
    REF root = NODE::create("root");
    REF child = NODE::create("child");
    REF grandchild = NODE::create("grandchild");
    child->insert_as_child_of(root);
    grandchild->insert_as_child_of(child);
    root->set_local_position(VECTOR3(1, 0, 0));
    child->set_local_position(VECTOR3(0, 1, 0));

    // The sum of the root's (1, 0, 0) and the child's (0, 1, 0). The value is right at once, even
    // though the flags are not settled yet.
    EXPECT_EQ(position(child->get_world_position()), (std::vector<float>{1, 1, 0}));
    // The child's query made the root recompute, which cleared the child's
    // local flag: world valid only after one more query.
    EXPECT_FALSE(child->is_world_transform_valid());
    EXPECT_FALSE(child->is_local_transform_valid());
    EXPECT_EQ(position(child->get_world_position()), (std::vector<float>{1, 1, 0}));
    EXPECT_TRUE(child->is_world_transform_valid());
    EXPECT_TRUE(child->is_local_transform_valid());

    // Moving the root is seen through the ancestor walk although the
    // child's own flags are set.
    root->set_local_position(VECTOR3(5, 0, 0));
    // The flag tells only what the node itself knows. That the root has moved comes out during the
    // query, which checks the ancestors, so a set flag does not prove that the cached matrix is
    // current.
    EXPECT_TRUE(child->is_world_transform_valid());
    EXPECT_EQ(position(child->get_world_position()), (std::vector<float>{5, 1, 0}));

    // Each level further down needs one more query to settle, and every
    // query gives the current matrix.
    root->set_local_position(VECTOR3(0, 0, 7));
    // The grandchild is two levels below the moved root, so it takes one query and one more for
    // each level before its flag stays set.
    for (int query = 0; query < 3; ++query)
        EXPECT_EQ(position(grandchild->get_world_position()), (std::vector<float>{0, 1, 7})) << query;
    EXPECT_TRUE(grandchild->is_world_transform_valid());

    // A query on the parent clears its direct children's flags.
    root->invalidate_cached_transforms();
    EXPECT_TRUE(child->is_world_transform_valid()) << "invalidation does not reach the children";
    (void)root->get_world_transform();
    // The root's matrix was just rebuilt, and with that its direct child was marked stale. The
    // grandchild would be marked by a query that rebuilds the child.
    EXPECT_FALSE(child->is_local_transform_valid());
    EXPECT_FALSE(child->is_world_transform_valid());
    EXPECT_TRUE(grandchild->is_world_transform_valid()) << "only direct children";
}

TEST(Node, SetTransformsDropScale)
{
    REF parent = NODE::create("parent");
    REF child = NODE::create("child");
    child->insert_as_child_of(parent);
    // The parent is both turned and moved, so the world matrix given to the child has to be
    // converted into the parent's space. With a parent at identity a missing conversion would not
    // show.
    parent->set_local_orientation(normalised(0.3f, -0.2f, 0.5f, 0.8f));
    parent->set_local_position(VECTOR3(3, -4, 5));

    const MATRIX m(normalised(-0.4f, 0.1f, 0.7f, 0.5f), VECTOR3(1, 2, 3));
    child->set_world_transform(m);
    // The way through the parent's inverse and back costs some rounding, hence the tolerance.
    expect_matrix_near(child->get_world_transform(), m, 1e-5f, "world under a moved parent");
    EXPECT_EQ(position(child->get_local_scale()), (std::vector<float>{1, 1, 1}));
    std::vector<float> world = position(child->get_world_position());
    EXPECT_NEAR(world[0], 1, 1e-5f);
    EXPECT_NEAR(world[1], 2, 1e-5f);
    EXPECT_NEAR(world[2], 3, 1e-5f);

    REF lone = NODE::create("lone");
    lone->set_local_transform(m);
    expect_matrix_near(lone->get_local_transform(), m, 1e-6f, "local round trip");
    // The position has to come back without any difference, while the matrix above is allowed a
    // rounding error.
    EXPECT_EQ(position(lone->get_local_position()), (std::vector<float>{1, 2, 3}));

    MATRIX scaled = MATRIX::get_scale_matrix(2, 2, 2);
    // The scale is set to 3 first, so the 1 found afterwards shows that the call resets it.
    // Neither the old 3 nor the matrix's 2 may remain.
    lone->set_local_scale(VECTOR3(3, 3, 3));
    lone->set_local_transform(scaled);
    EXPECT_EQ(position(lone->get_local_scale()), (std::vector<float>{1, 1, 1})) << "a scale in m is not kept";
}

TEST(Node, Lifetime)
{
    COUNTED_NODE::alive = 0;
    REF kept;
    {
        REF root = counted("root");
        REF a = counted("a");
        a->insert_as_child_of(root);
        // Only "a" holds this node once the statement is over, so it shares the fate of "a".
        counted("b")->insert_as_child_of(a);
        kept = counted("kept");
        kept->insert_as_child_of(root);
        counted("c")->insert_as_child_of(kept);
        (void)kept->get_world_transform();
        // The parent still holds "a", so dropping this handle frees nothing: root, a, b, kept and
        // c are alive.
        a = nullptr;
        EXPECT_EQ(COUNTED_NODE::alive, 5);
    }
    // The root went with its last reference, and with it "a" and "b".
    EXPECT_EQ(COUNTED_NODE::alive, 2);
    // The link to the parent must be cleared when the parent goes, or it would point to freed
    // memory. The subtree stays whole: "c" is still the child of "kept".
    EXPECT_FALSE(kept->get_parent());
    // A world matrix computed under the old root must not count as current for a node that is now
    // a root itself.
    EXPECT_FALSE(kept->is_world_transform_valid());
    EXPECT_EQ(child_names(kept), (std::vector<std::string>{"c"}));
    kept = nullptr;
    EXPECT_EQ(COUNTED_NODE::alive, 0);

    // A long chain goes without one nested destructor per level.
    {
        REF top = counted("top");
        // The variable moves down the chain, while each node above it is held by its parent and
        // the first one by "top".
        REF last = top;
        for (int i = 0; i < 200000; ++i)
        {
            REF next = counted("n");
            next->insert_as_child_of(last);
            last = next;
        }
        // Depth and world position have to cope with 200000 levels too, and so has the release at
        // the end of the block, where one nested call per level could use up the stack.
        EXPECT_EQ(last->get_depth(), 200000);
        EXPECT_EQ(position(last->get_world_position()), (std::vector<float>{0, 0, 0}));
    }
    EXPECT_EQ(COUNTED_NODE::alive, 0);
}

TEST(NodeTree, WalkOrders)
{
    TREE tree;
    // Both walks give the same order for this tree, since only the last child of the root has
    // children. The node added next tells them apart.
    EXPECT_EQ(breadth_first(tree.root), (std::vector<std::string>{"root", "node 1", "Node 2", "node 3", "node 4"}));
    EXPECT_EQ(depth_first(tree.root), (std::vector<std::string>{"root", "node 1", "Node 2", "node 3", "node 4"}));

    // "X" lies below the first child: breadth first it comes after "Node 2", which is one level
    // higher, and depth first it comes right behind "node 1".
    NODE::create("X")->insert_as_child_of(tree.node_1);
    EXPECT_EQ(breadth_first(tree.root),
              (std::vector<std::string>{"root", "node 1", "Node 2", "X", "node 3", "node 4"}));
    EXPECT_EQ(depth_first(tree.root), (std::vector<std::string>{"root", "node 1", "X", "Node 2", "node 3", "node 4"}));

    // A walk covers the subtree of its start and does not climb to the parent or the siblings.
    EXPECT_EQ(breadth_first(tree.node_2), (std::vector<std::string>{"Node 2", "node 3", "node 4"}));
    EXPECT_EQ(depth_first(tree.node_2), (std::vector<std::string>{"Node 2", "node 3", "node 4"}));
    EXPECT_EQ(depth_first(tree.node_4), (std::vector<std::string>{"node 4"}));

    // An ended walk stays ended.
    NODE::breadth_first_iterator it = tree.node_4->begin();
    // The start is a leaf, so the first step already ends the walk. The second must leave the
    // iterator at the end and not read through a null node.
    ++it;
    ++it;
    EXPECT_TRUE(it == NODE::sm_null_iterator);
}

TEST(NodeTree, Queries)
{
    TREE tree;
    EXPECT_EQ(tree.node_3->get_root(), tree.root);
    EXPECT_EQ(tree.root->get_root(), tree.root);
    EXPECT_EQ(tree.node_3->get_depth(), 2);
    EXPECT_EQ(tree.node_1->get_next(), tree.node_2);
    EXPECT_EQ(tree.node_2->get_previous(), tree.node_1);
    // A missing neighbour, parent or child is a null reference, also for the root, which has no
    // siblings at all.
    EXPECT_FALSE(tree.node_1->get_previous());
    EXPECT_FALSE(tree.node_2->get_next());
    EXPECT_FALSE(tree.root->get_next());
    EXPECT_FALSE(tree.root->get_parent());
    EXPECT_FALSE(tree.node_4->get_first_child());

    // The whole name has to match apart from case, so "node" finds nothing although four names
    // begin with it. The search starts with the node it is called on and goes down from there.
    struct
    {
        REF from;
        const char* name;
        REF found;
    } searches[] = {
        {tree.root, "NODE 3", tree.node_3},  // case is ignored
        {tree.root, "root", tree.root},      // the node itself first
        {tree.node_1, "node 4", REF()},      // a sibling's subtree is not searched
        {tree.root, "node", REF()},
    };
    for (const auto& s : searches)
        EXPECT_EQ(s.from->find_by_name(s.name), s.found) << s.name;

    // The shallowest of two equal names wins, then breadth-first order.
    REF deep = NODE::create("twin");
    // "twin" gets depth 3 here and the next one depth 2, so the later, shallower node must win.
    deep->insert_as_child_of(tree.node_3);
    REF shallow = NODE::create("TWIN");
    shallow->insert_as_child_of(tree.node_2);
    EXPECT_EQ(tree.root->find_by_name("twin"), shallow);
    REF first_at_level = NODE::create("Twin");
    // Now two nodes of that name have depth 2. This one was added last, but "node 1" stands before
    // "Node 2", so its children are met first.
    first_at_level->insert_as_child_of(tree.node_1);
    EXPECT_EQ(tree.root->find_by_name("twin"), first_at_level);
}

TEST(NodeTree, InsertMoveDetach)
{
    TREE tree;
    EXPECT_EQ(position(tree.node_3->get_world_position()), (std::vector<float>{11, 13, 15}));
    // Inserting takes the node away from its old parent first. Its local position is kept, so it
    // moves in the world, to (1 + 7, 2 + 8, 3 + 9) = (8, 10, 12).
    tree.node_3->insert_as_child_of(tree.node_1);
    EXPECT_EQ(child_names(tree.node_2), (std::vector<std::string>{"node 4"}));
    EXPECT_EQ(position(tree.node_3->get_world_position()), (std::vector<float>{8, 10, 12}));

    tree.node_1->insert_as_child_of(tree.root);  // again: moves to the end
    EXPECT_EQ(child_names(tree.root), (std::vector<std::string>{"Node 2", "node 1"}));
    // A null parent and the node itself are ignored. The node keeps both its parent and its place
    // at the end of the list.
    tree.node_1->insert_as_child_of(REF());
    tree.node_1->insert_as_child_of(tree.node_1);
    EXPECT_EQ(child_names(tree.root), (std::vector<std::string>{"Node 2", "node 1"}));

    // Under its own descendant a node would close a loop: refused.
    tree.root->insert_as_child_of(tree.node_3);
    // "node 3" was moved below "node 1" above, so it is a descendant of both nodes tried here. A
    // loop would keep walks to the root from ending.
    tree.node_1->insert_as_child_of(tree.node_3);
    EXPECT_FALSE(tree.root->get_parent());
    EXPECT_EQ(tree.node_1->get_parent(), tree.root);
    EXPECT_EQ(tree.node_3->get_root(), tree.root);

    COUNTED_NODE::alive = 0;
    {
        REF only_held_by_parent = counted("leaf");
        only_held_by_parent->insert_as_child_of(tree.node_4);
        counted("below")->insert_as_child_of(only_held_by_parent);
    }
    // The local handles are gone, so the two nodes live only through the tree: "leaf" through
    // "node 4", and "below" through "leaf".
    EXPECT_EQ(COUNTED_NODE::alive, 2);
    tree.node_4->get_first_child()->detach();
    EXPECT_EQ(COUNTED_NODE::alive, 0) << "detach freed what only the parent held";
    tree.root->detach();  // a root: nothing
    EXPECT_EQ(child_names(tree.root), (std::vector<std::string>{"Node 2", "node 1"}));
}

TEST(NodeTree, DumpLines)
{
    TREE tree;
    std::vector<std::string> lines;
    // The sink gets one finished line per node, so the test can look at the text without capturing
    // any output.
    NODE::dump_tree(tree.root, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "|name=\"root\", parent=\"(none)\", depth=0, local pos=(0.000, 0.000, 0.000), world pos=(0.000, 0.000, "
              "0.000), local orientation=(0.000, 0.000, 0.000, 1.000), world orientation=(0.000, 0.000, 0.000, "
              "1.000)");
    // One underscore per level follows the bar, two for depth 2. The local and world positions
    // differ by the parent's (4, 5, 6), and orientations are printed as x, y, z, w.
    EXPECT_EQ(lines[3],
              "|__name=\"node 3\", parent=\"Node 2\", depth=2, local pos=(7.000, 8.000, 9.000), world pos=(11.000, "
              "13.000, 15.000), local orientation=(0.000, 0.000, 0.000, 1.000), world orientation=(0.000, 0.000, "
              "0.000, 1.000)");

    // Depth counts in the whole tree; a long name is not cut.
    lines.clear();
    // A name this long would not fit a line buffer of ordinary fixed size, so it shows whether the
    // line grows with its content.
    tree.node_4->name = std::string(3000, 'n');
    NODE::dump_tree(tree.node_4, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the line begins with this text. The depth is still 2, although the dump starts at this node.
    EXPECT_EQ(lines[0].rfind("|__name=\"" + tree.node_4->name + "\", parent=\"Node 2\", depth=2, ", 0), 0u);

    NODE::dump_tree(REF(), [&](const std::string&) { FAIL() << "a null top walks nothing"; });
    // The sink is optional, and leaving it out must not stop the walk or call an empty function.
    NODE::dump_tree(tree.root);  // without a sink the lines go nowhere
}

TEST(NodeTree, SelfTestRunsClean)
{
    // There is no result to check here: the call only has to return, and a memory error on the way
    // is left to ASan to report.
    NODE::unit_test();  // under ASan: no leak, no stale access
}
