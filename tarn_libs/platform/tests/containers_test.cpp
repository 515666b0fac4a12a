// PTRARRAY, LLIST and PTRLLIST.
#include "tarn_libs/platform/code/llist.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Log of the values passed to the delete callback. The callback takes no context argument, so
    // the log sits at namespace scope, and each test that reads it clears it first because arrays
    // destroyed at the end of an earlier test append to it too.
    std::vector<intptr_t> deleted;

    // Stores the pointer's numeric value and never dereferences it, since the elements in these
    // tests are small integers dressed up as pointers.
    void record_delete(void* element)
    {
        deleted.push_back(reinterpret_cast<intptr_t>(element));
    }

    // Makes a recognisable fake element. Use nonzero values: p(0) would be null, which is also
    // what indexing outside the array returns.
    void* p(intptr_t value)
    {
        return reinterpret_cast<void*>(value);
    }

    // The arguments point at array slots, as with qsort, so one dereference gives the stored
    // pointer. Comparing instead of subtracting avoids squeezing a 64-bit difference into an int.
    int by_value(const void* a, const void* b)
    {
        const intptr_t x = reinterpret_cast<intptr_t>(*static_cast<void* const*>(a));
        const intptr_t y = reinterpret_cast<intptr_t>(*static_cast<void* const*>(b));
        return x < y ? -1 : x > y ? 1 : 0;
    }

    // Equal when the tens are: elements that compare equal but differ.
    int by_tens(const void* a, const void* b)
    {
        // Integer division drops the units: 21, 25 and 20 all become 2, so a key that was never
        // added can still match.
        const intptr_t x = reinterpret_cast<intptr_t>(*static_cast<void* const*>(a)) / 10;
        const intptr_t y = reinterpret_cast<intptr_t>(*static_cast<void* const*>(b)) / 10;
        return x < y ? -1 : x > y ? 1 : 0;
    }

    // Reads up to count, not capacity, so spare slots at the end do not show up in the result.
    std::vector<intptr_t> contents(const PTRARRAY& array)
    {
        std::vector<intptr_t> values;
        for (int32_t i = 0; i < array.count; ++i)
            values.push_back(reinterpret_cast<intptr_t>(array[i]));
        return values;
    }
}

TEST(PtrArray, GrowsByStepOrToInitialSize)
{
    struct CASE
    {
        int16_t grow_step;
        int32_t initial_size;
        // Checkpoints on one growing array: {100, 100}, {101, 110} says the first hundred adds fit
        // the initial block and the next one enlarges it by the step of 10.
        std::vector<std::pair<int, int32_t>> capacity_after;  // (adds so far, capacity)
        // The step the array ends up holding, which differs from the one passed in when that was 0
        // or negative.
        int16_t step_after;
    } cases[] = {
        {0, 0, {{1, 10}, {10, 10}, {11, 20}}, 10},  // 0 means 10 and is stored as 10
        {10, 100, {{1, 100}, {100, 100}, {101, 110}}, 10},
        {5, 3, {{1, 5}, {6, 10}}, 5},   // an initial size below the step is not used
        {-4, 0, {{1, 10}, {11, 20}}, 10},  // a negative step would never make room
    };
    for (const CASE& c : cases)
    {
        PTRARRAY array(c.grow_step);
        // Must be set before the first add, because that add makes the first allocation.
        array.initial_size = c.initial_size;
        // Carries over from one checkpoint to the next, so {1, 10}, {11, 20} means ten more adds,
        // not eleven.
        int added = 0;
        for (const auto& [adds, capacity] : c.capacity_after)
        {
            while (added < adds)
                ASSERT_TRUE(array.add(p(++added)));
            EXPECT_EQ(array.capacity, capacity) << "step " << c.grow_step << " after " << adds;
        }
        EXPECT_EQ(array.grow_step, c.step_after);
        EXPECT_EQ(array.count, added);
        // Values start at 1, so the element in slot i is p(i + 1); the last one must still be in
        // place after the growth.
        EXPECT_EQ(array[added - 1], p(added));
    }
}

TEST(PtrArray, RemovingKeepsOrderOrMovesTheLast)
{
    deleted.clear();
    PTRARRAY array(10, record_delete);
    for (intptr_t v = 1; v <= 5; ++v)
        array.add(p(v));
    // With five elements the valid indexes are 0 to 4. The refused calls must also leave the
    // callback uncalled.
    EXPECT_FALSE(array.remove(-1));
    EXPECT_FALSE(array.remove(5));
    EXPECT_FALSE(array.remove_quick(5));
    EXPECT_TRUE(deleted.empty());

    // Plain removal closes the gap by moving later elements down, so 3, 4 and 5 keep their order.
    EXPECT_TRUE(array.remove(1));
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{1, 3, 4, 5}));
    // Quick removal fills the hole with the last element instead: 5 lands in slot 0 and the order
    // changes.
    EXPECT_TRUE(array.remove_quick(0));
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{5, 3, 4}));
    EXPECT_TRUE(array.remove(2));
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{5, 3}));
    EXPECT_EQ(deleted, (std::vector<intptr_t>{2, 1, 4}));
    // Two elements remain, so index 2 is just past the end and reads as null even though that slot
    // was in use earlier.
    EXPECT_EQ(array[2], nullptr);
    EXPECT_EQ(array[-1], nullptr);
}

TEST(PtrArray, ClearAndDestructionDeleteEachElementInSlotOrder)
{
    deleted.clear();
    {
        PTRARRAY array(10, record_delete);
        for (intptr_t v : {7, 3, 9})
            array.add(p(v));
        // Clearing deletes the elements and also gives up the storage, yet the array stays usable:
        // the adds below allocate again.
        array.clear();
        EXPECT_EQ(array.count, 0);
        EXPECT_EQ(array.capacity, 0);
        EXPECT_EQ(array.data, nullptr);
        array.add(p(4));
        array.add(p(2));
    }
    // The first three entries come from clear and the last two from the destructor, so no element
    // is deleted twice.
    EXPECT_EQ(deleted, (std::vector<intptr_t>{7, 3, 9, 4, 2}));
}

TEST(PtrArray, FindByPointerOrByBinarySearch)
{
    PTRARRAY plain;
    for (intptr_t v : {5, 8, 5, 2})
        plain.add(p(v));
    // Without a comparator the pointers themselves are compared from the front, so the 5 in slot 0
    // wins over the one in slot 2.
    EXPECT_EQ(plain.find(p(5)), 0);
    EXPECT_EQ(plain.find(p(2)), 3);
    EXPECT_EQ(plain.find(p(6)), -1);

    // With a comparator the array is sorted with it and searched in halves.
    PTRARRAY sorted(10, nullptr, by_value);
    for (intptr_t v : {40, 10, 30, 20, 50})
        sorted.add(p(v));
    // The search relies on this order. Adding does not sort, so sort has to run after the last add
    // and before find.
    sorted.sort();
    EXPECT_EQ(contents(sorted), (std::vector<intptr_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(sorted.find(p(40)), 3);
    EXPECT_EQ(sorted.find(p(35)), -1);
    EXPECT_EQ(plain.find(p(8), by_value), -1);  // plain is not sorted by value: a miss is allowed
    // The comparator can also be given per call to an array built without one. The order becomes
    // 2, 5, 5, 8, which puts 8 in slot 3.
    plain.sort(by_value);
    EXPECT_EQ(plain.find(p(8), by_value), 3);

    PTRARRAY empty(10, nullptr, by_value);
    EXPECT_EQ(empty.find(p(1)), -1);
    // Nothing is checked afterwards; sorting an array without elements just has to return.
    empty.sort();
}

// Elements that compare equal keep the order they were added in, and a
// search finds the first of them (a settings file's repeated key is its
// first entry).
TEST(PtrArray, EqualElementsKeepTheirOrderAndTheFirstIsFound)
{
    PTRARRAY array(10, nullptr, by_tens);
    for (intptr_t v : {21, 13, 25, 11, 27, 24, 19})
        array.add(p(v));
    array.sort();
    // The tens group 1 holds 13, 11, 19 and group 2 holds 21, 25, 27, 24, each in the order of
    // adding.
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{13, 11, 19, 21, 25, 27, 24}));
    // 20 was never added, but it compares equal to the whole group in slots 3 to 6, and the search
    // must settle on the first of them.
    EXPECT_EQ(array.find(p(20)), 3);
    EXPECT_EQ(array.find(p(10)), 0);
    EXPECT_EQ(array.find(p(30)), -1);
}

TEST(PtrArray, SetCopiesPointersButKeepsItsOwnCallbacks)
{
    deleted.clear();
    PTRARRAY source(7);
    source.initial_size = 3;
    for (intptr_t v : {1, 2, 3})
        source.add(p(v));
    PTRARRAY target(10, record_delete);
    target.add(p(99));
    // The old element 99 goes through the target's own callback before the source's pointers take
    // its place.
    EXPECT_TRUE(target.set(&source));
    EXPECT_EQ(deleted, (std::vector<intptr_t>{99}));
    EXPECT_EQ(contents(target), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(target.capacity, source.capacity);
    EXPECT_EQ(target.grow_step, 7);
    EXPECT_EQ(target.initial_size, 3);
    EXPECT_EQ(target.delete_callback, record_delete);
    // Only the slot storage is separate; the elements themselves are now shared by both arrays.
    EXPECT_NE(target.data, source.data);

    // Setting an array from itself must not delete its elements.
    EXPECT_TRUE(target.set(&target));
    EXPECT_EQ(contents(target), (std::vector<intptr_t>{1, 2, 3}));
    // Still just the 99 from the first call.
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_FALSE(target.set(nullptr));

    EXPECT_TRUE(target.allocate(50));
    EXPECT_EQ(target.capacity, 50);
    // A request below the present capacity succeeds without shrinking the array.
    EXPECT_TRUE(target.allocate(5));
    EXPECT_EQ(target.capacity, 50);
    // The pointers were only copied from source, so target must not delete them when it is
    // destroyed.
    target.delete_callback = nullptr;
}

namespace
{
    // Moves the list's cursor even though the list is const, and leaves it past the last node. A
    // test that needs the cursor elsewhere must set it again afterwards.
    std::vector<std::string> walk(const LLIST& list)
    {
        std::vector<std::string> seen;
        list.current = list.head;
        while (const char* text = static_cast<const char*>(list.get_info_inc()))
            seen.push_back(text);
        return seen;
    }

    std::vector<std::string> removed_texts;

    // Copies the text instead of keeping the pointer, so the log does not depend on the node's
    // memory.
    void record_removed(void* data, void*)
    {
        removed_texts.push_back(static_cast<const char*>(data));
    }
}

TEST(LinkedList, AddsBeforeTheCursorAndCopiesElements)
{
    LLIST list;
    char word[4] = "one";
    // The size of 4 includes the terminating zero, which walk needs to read the node as a string.
    list.add_node(word, 4);
    // Reusing the buffer shows that the node holds its own copy. No cursor has been set yet, so
    // these nodes go to the end.
    std::strcpy(word, "two");
    list.add_node(word, 4);
    list.add_node(const_cast<char*>("six"), 4);
    std::strcpy(word, "xxx");
    EXPECT_EQ(walk(list), (std::vector<std::string>{"one", "two", "six"}));

    // Cursor on "two": the new node goes in front of it, and the walk still
    // returns the cursor's element first.
    list.current = list.head->next;
    list.add_node(const_cast<char*>("new"), 4);
    EXPECT_STREQ(static_cast<const char*>(list.get_info_inc()), "two");
    EXPECT_EQ(walk(list), (std::vector<std::string>{"one", "new", "two", "six"}));
    list.current = list.head;
    // Inserting in front of the first node must also move head.
    list.add_node(const_cast<char*>("top"), 4);
    EXPECT_STREQ(static_cast<const char*>(list.head->data), "top");
    EXPECT_EQ(list.count, 5);

    std::vector<std::string> backwards;
    // The backward walk checks the links in the other direction, which insertion has to repair as
    // well.
    list.current = list.tail;
    while (const char* text = static_cast<const char*>(list.get_info_dec()))
        backwards.push_back(text);
    EXPECT_EQ(backwards, (std::vector<std::string>{"six", "two", "new", "one", "top"}));
    EXPECT_FALSE(list.add_node(word, -1));
}

TEST(LinkedList, RemovingTheCursorEndsTheWalk)
{
    removed_texts.clear();
    LLIST list;
    list.remove_callback = record_removed;
    for (const char* text : {"a", "b", "c"})
        list.add_node(const_cast<char*>(text), 2);
    list.current = list.head;
    void* first = list.get_info_inc();
    // Reading "a" moved the cursor on to "b", so this is the data of the node under the cursor.
    void* second = list.current->data;
    // Nodes are found by the address of their data, not by its text. The cursor does not slide on
    // to "c": the walk is over.
    EXPECT_TRUE(list.remove_node(second));
    EXPECT_EQ(list.get_info_inc(), nullptr);
    EXPECT_FALSE(list.remove_node(second));
    EXPECT_TRUE(list.remove_node(first));
    EXPECT_EQ(list.count, 1);
    EXPECT_STREQ(static_cast<const char*>(list.head->data), "c");
    EXPECT_EQ(list.head, list.tail);
    list.clear();
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.count, 0);
    // Clearing reports its nodes through the same callback, which is why "c" comes last.
    EXPECT_EQ(removed_texts, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_FALSE(list.remove_node(first));
}

namespace
{
    std::vector<std::pair<void*, void*>> removed_pointers;

    // Receives the stored pointer and the address of the node's own copy of it; the two are kept
    // apart so that a test can tell which node went.
    void record_pointer(void* pointer, void* copy)
    {
        removed_pointers.emplace_back(pointer, copy);
    }
}

TEST(PointerList, StoresWholePointersAndRemovesTheFirstMatch)
{
    // Pointers with bits above 32: a 4-byte copy would lose them.
    void* const a = p(static_cast<intptr_t>(0x7F1234567890));
    void* const b = p(static_cast<intptr_t>(0x7F0000000010));
    removed_pointers.clear();
    {
        PTRLLIST list;
        list.remove_callback = record_pointer;
        // The size argument of 4 must not shorten the stored pointer; the walk below compares it
        // whole.
        EXPECT_TRUE(list.add_node(a, 4));
        EXPECT_TRUE(list.add_node(b));
        EXPECT_TRUE(list.add_node(a));
        std::vector<void*> seen;
        list.current = list.head;
        while (void* pointer = list.get_info_inc())
            seen.push_back(pointer);
        EXPECT_EQ(seen, (std::vector<void*>{a, b, a}));

        // The pointer a is stored twice, so only the address of the node's copy tells the first
        // node from the last.
        void* const first_copy = list.head->data;
        EXPECT_TRUE(list.remove_node(a));
        EXPECT_EQ(list.count, 2);
        EXPECT_EQ(list.head->next, list.tail);
        list.current = list.tail;
        EXPECT_EQ(list.get_info_dec(), a);
        EXPECT_EQ(list.get_info_dec(), b);
        EXPECT_EQ(list.get_info_dec(), nullptr);
        EXPECT_FALSE(list.remove_node(p(1)));
        // The failed removal above must not have reported anything.
        ASSERT_EQ(removed_pointers.size(), 1u);
        EXPECT_EQ(removed_pointers[0].first, a);
        EXPECT_EQ(removed_pointers[0].second, first_copy);
    }
    // Destruction reports the stored pointers too.
    ASSERT_EQ(removed_pointers.size(), 3u);
    EXPECT_EQ(removed_pointers[1].first, b);
    EXPECT_EQ(removed_pointers[2].first, a);
}
