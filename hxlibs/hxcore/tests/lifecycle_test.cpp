// Counted start-up and shut-down, singletons and reference counting.
#include "hxlibs/hxcore/generic/containers/dynamic_array.h"
#include "hxlibs/hxcore/generic/patterns/initialisable.h"
#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxcore/generic/patterns/singleton.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
    // Stands for a class started as a whole: the count belongs to the class, so the hooks and
    // counters are static. do_initialisation answers whatever next_start holds, which lets a test
    // make a start fail.
    struct SERVICE : HXCORE::INITIALISABLE_CLASS<SERVICE>
    {
        // These outlive a test: NestedStartsAndEnds leaves both at 2, so FailedFirstStart zeroes
        // them before it counts.
        static inline int starts = 0, ends = 0;
        static inline HXCORE::RESULT next_start = 0;
        static HXCORE::RESULT do_initialisation()
        {
            ++starts;
            return next_start;
        }
        static void do_shutdown() { ++ends; }
    };

    // The same hooks as ordinary members: each object has its own count, and a new one begins at
    // zero.
    struct OBJECT : HXCORE::INITIALISABLE_OBJECT<OBJECT>
    {
        int starts = 0, ends = 0;
        HXCORE::RESULT next_start = 0;
        HXCORE::RESULT do_initialisation()
        {
            ++starts;
            return next_start;
        }
        void do_shutdown() { ++ends; }
    };
}

// Drives the class and one object through the same steps, since both must count alike as long as
// no start fails.
TEST(Initialisable, NestedStartsAndEnds)
{
    // Each step: +1 start, -1 end; then the expected count and calls.
    struct STEP
    {
        int op;
        int count, starts, ends;
    } steps[] = {
        {-1, 0, 0, 0},  // an end with nothing started does nothing
        {+1, 1, 1, 0},
        {+1, 2, 1, 0},  // only the first start does the work
        {-1, 1, 1, 0},  // still running
        {-1, 0, 1, 1},  // the last end shuts down once
        {-1, 0, 1, 1},  // a third end does nothing
        {+1, 1, 2, 1},  // and it can start again
        {-1, 0, 2, 2},
    };
    OBJECT object;
    for (const STEP& s : steps)
    {
        if (s.op > 0)
        {
            EXPECT_EQ(SERVICE::initialise().get_value(), 0);
            EXPECT_EQ(object.initialise().get_value(), 0);
        }
        else
        {
            SERVICE::shutdown();
            object.shutdown();
        }
        // Checked after each step, so a wrong count shows at the step that caused it. After the
        // second +1 the count is 2 while starts stays 1.
        EXPECT_EQ(SERVICE::get_initialised_count(), s.count);
        EXPECT_EQ(SERVICE::starts, s.starts);
        EXPECT_EQ(SERVICE::ends, s.ends);
        EXPECT_EQ(object.get_initialised_count(), s.count);
        EXPECT_EQ(object.starts, s.starts);
        EXPECT_EQ(object.ends, s.ends);
    }
}

// A failed start hands its result back unchanged and leaves the count at 0, so the next call is a
// first start again. The two kinds differ in clean-up: the failed class gets no do_shutdown call,
// the failed object gets one.
TEST(Initialisable, FailedFirstStart)
{
    SERVICE::starts = SERVICE::ends = 0;
    SERVICE::next_start = -1;
    EXPECT_EQ(SERVICE::initialise().get_value(), -1);
    EXPECT_EQ(SERVICE::get_initialised_count(), 0);
    EXPECT_EQ(SERVICE::ends, 0) << "a class that failed to start is not shut down";
    SERVICE::next_start = 0;
    EXPECT_EQ(SERVICE::initialise().get_value(), 0);
    EXPECT_EQ(SERVICE::starts, 2) << "the next start tries again";
    // Balances the one start that succeeded, so the class-wide count is back at 0.
    SERVICE::shutdown();

    OBJECT object;
    object.next_start = -1;
    EXPECT_EQ(object.initialise().get_value(), -1);
    EXPECT_EQ(object.ends, 1) << "an object that failed to start undoes its half-done start";
    EXPECT_EQ(object.get_initialised_count(), 0);
    object.next_start = 0;
    EXPECT_EQ(object.initialise().get_value(), 0);
    EXPECT_EQ(object.starts, 2);
}

namespace
{
    // Reports its life on standard output, the one trace that is still readable after the process
    // has ended.
    struct LONELY
    {
        LONELY() { std::printf("created "); }
        ~LONELY() { std::printf("deleted"); }
    };
}

TEST(Singleton, AutomaticIsCreatedOnceAndDeletedAtExit)
{
    // Needs a process of its own because the last deletion happens during exit, after which no
    // check could run inside it.
    auto child = hx_testing::run_in_child([] {
        LONELY* first = HXCORE::AUTOMATIC_SINGLETON<LONELY>::get_instance();
        if (first != HXCORE::AUTOMATIC_SINGLETON<LONELY>::get_instance())
            std::printf("different ");
        // Once cleared, a later call does not create a new one.
        delete first;
        // get_instance hands out this same pointer. It is cleared because the object was just
        // deleted by hand and the pointer would otherwise dangle.
        HXCORE::MANUAL_SINGLETON<LONELY>::singleton = nullptr;
        if (HXCORE::AUTOMATIC_SINGLETON<LONELY>::get_instance() != nullptr)
            std::printf("recreated ");
        // An instance put in place by hand is deleted at exit too: the exit code goes by what the
        // pointer holds then, not by the object it first created.
        HXCORE::MANUAL_SINGLETON<LONELY>::singleton = new LONELY;
        std::exit(0);  // exit-time deletion runs
    });
    EXPECT_EQ(child.status, 0);
    // In order: the first get_instance, the delete by hand, the new LONELY, the deletion at exit.
    // "deleted" prints no space, so the next "created" follows it directly.
    EXPECT_EQ(child.output, "created deletedcreated deleted");
}

namespace
{
    int destroyed = 0;

    struct COUNTED : HXCORE::REFERENCE_COUNTED<COUNTED>
    {
        ~COUNTED() { ++destroyed; }
        // Lets one object own another, which the head and next test below needs.
        HXCORE::REFERENCE_COUNTER<COUNTED> next;
    };

    struct BASIC : HXCORE::REFERENCE_COUNTED_BASIC
    {
        ~BASIC() override { ++destroyed; }
    };
}

TEST(ReferenceCounter, SharedObjectIsDestroyedByTheLastRelease)
{
    destroyed = 0;
    {
        HXCORE::REFERENCE_COUNTER<COUNTED> a(new COUNTED);
        {
            // The copy raises the count to 2, and the end of this inner block takes it back to 1
            // without destroying the object.
            HXCORE::REFERENCE_COUNTER<COUNTED> b = a;
            EXPECT_EQ(a->get_reference_count(), 2u);
            EXPECT_TRUE(a == b);
        }
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(a->get_reference_count(), 1u);
    }
    EXPECT_EQ(destroyed, 1);

    HXCORE::REFERENCE_COUNTER<COUNTED> empty;
    empty = nullptr;  // releasing a null counter does nothing
    EXPECT_EQ(empty.get(), nullptr);
}

TEST(ReferenceCounter, SelfAssignmentKeepsTheObject)
{
    destroyed = 0;
    HXCORE::REFERENCE_COUNTER<COUNTED> a(new COUNTED);
    HXCORE::REFERENCE_COUNTER<COUNTED>& same = a;
    // Both forms assign the object already held. Dropping the old reference first would take the
    // count from 1 to 0 and destroy the object before it could be taken again.
    a = same;
    a = a.get();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(a->get_reference_count(), 1u);
}

TEST(ReferenceCounter, AssigningAnObjectThatOnlyTheOldOneKeepsAlive)
{
    destroyed = 0;
    HXCORE::REFERENCE_COUNTER<COUNTED> head(new COUNTED);
    head->next = new COUNTED;
    // head's object holds the last reference to its next: assigning next
    // to head must take the new reference before dropping the old object.
    head = head->next;
    // Just the old head object is gone. Its next survived with a count of 1: the reference held by
    // the old object went with it, head's own remains.
    EXPECT_EQ(destroyed, 1);
    ASSERT_NE(head.get(), nullptr);
    EXPECT_EQ(head->get_reference_count(), 1u);
}

TEST(ReferenceCounter, BasicObjectsAreDeletedThroughTheirVirtualDestructor)
{
    destroyed = 0;
    {
        // The counter knows just the base type, so destroyed can rise only if the delete reaches
        // ~BASIC through the virtual destructor.
        HXCORE::REFERENCE_COUNTER<HXCORE::REFERENCE_COUNTED_BASIC> base(new BASIC);
        HXCORE::REFERENCE_COUNTER<HXCORE::REFERENCE_COUNTED_BASIC> other(base);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(DynamicArray, AppendAndEraseKeepOrder)
{
    HXCORE::DYNAMIC_ARRAY<int> array;
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.capacity(), 0u) << "no storage until the first append";
    for (int i = 0; i < 6; ++i)
        array.append(i);
    // One argument is an index: this removes the value 1 from 0 1 2 3 4 5.
    array.erase(1);     // 0 2 3 4 5
    // Two arguments are a range whose end is left out: indexes 2 and 3 go, which hold the values 3
    // and 4 by now.
    array.erase(2, 4);  // 0 2 5
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 2);
    EXPECT_EQ(array[2], 5);
}
