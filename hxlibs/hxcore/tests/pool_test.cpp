// Slot pools and the pool manager.
#include "hxlibs/hxcore/generic/memory/pool_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

using HXCORE::POOL_ALLOCATOR_BASE;

// The pool is built with 4 slots to a block. The fifth allocation finds the free list empty and
// adds a second block, so 2 * 4 = 8 slots exist, 5 of them used and 3 free.
TEST(Pool, BlocksAreAddedWhenTheFreeListRunsOut)
{
    POOL_ALLOCATOR_BASE pool("test", 4, 16, false, false);
    EXPECT_EQ(pool.get_num_blocks(), 0) << "blocks are made on demand";
    std::set<void*> slots;
    for (int i = 0; i < 4; ++i)
        slots.insert(pool.alloc_slot(16));
    EXPECT_EQ(pool.get_num_blocks(), 1);
    slots.insert(pool.alloc_slot(16));
    EXPECT_EQ(pool.get_num_blocks(), 2);
    EXPECT_EQ(slots.size(), 5u) << "distinct slots";
    EXPECT_EQ(pool.get_used_count(), 5);
    EXPECT_EQ(pool.get_free_count(), 3);
}

// The free list works as a stack: a goes on it first and b on top of it, so b is the next slot
// handed out.
TEST(Pool, SlotsComeBackLastFreedFirst)
{
    POOL_ALLOCATOR_BASE pool("test", 8, 24, false, false);
    void* a = pool.alloc_slot(24);
    void* b = pool.alloc_slot(24);
    pool.free_slot(a);
    pool.free_slot(b);
    EXPECT_EQ(pool.alloc_slot(24), b);
    EXPECT_EQ(pool.alloc_slot(24), a);
}

TEST(Pool, SmallSlotsStillHoldThePointerLinkOnThisHost)
{
    // Slots narrower than a pointer would be overrun by the free-list link.
    POOL_ALLOCATOR_BASE pool("tiny", 16, 4, false, false);
    // The slot size of 4 is raised until it holds a pointer. Being a multiple of the pointer's
    // alignment keeps neighbouring slots aligned too, which the loop below checks.
    EXPECT_GE(pool.get_slot_size(), sizeof(void*));
    EXPECT_EQ(pool.get_slot_size() % alignof(void*), 0u);
    void* slots[16];
    for (void*& slot : slots)
    {
        slot = pool.alloc_slot(4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % alignof(void*), 0u);
    }
    for (void* slot : slots)
        pool.free_slot(slot);
    EXPECT_EQ(pool.get_free_count(), 16);
    // All 16 slots are free at this point, so the null comes from the size and not from a pool
    // that has run dry.
    EXPECT_EQ(pool.alloc_slot(64), nullptr) << "a request larger than a slot is refused";
}

// Five slots at 2 to a block take 3 blocks. With release on, freeing them leaves 1 block with its
// 2 free slots; with it off the 3 blocks stay, with 6 free slots.
TEST(Pool, ReleaseWhenEmptyKeepsOneBlockAllFree)
{
    for (bool release : {true, false})
    {
        POOL_ALLOCATOR_BASE pool("test", 2, 8, false, release);
        void* slots[5];
        for (void*& slot : slots)
            slot = pool.alloc_slot(8);
        EXPECT_EQ(pool.get_num_blocks(), 3);
        for (void* slot : slots)
            pool.free_slot(slot);
        EXPECT_EQ(pool.get_num_blocks(), release ? 1 : 3);
        EXPECT_EQ(pool.get_free_count(), release ? 2 : 6);
        EXPECT_EQ(pool.get_used_count(), 0);
    }
}

TEST(Pool, ClearSlotsZeroAReusedSlot)
{
    POOL_ALLOCATOR_BASE pool("test", 4, 32, true, false);
    auto* slot = static_cast<unsigned char*>(pool.alloc_slot(32));
    // The fill makes the slot dirty, so zeros read after the next allocation show that the pool
    // cleared it.
    std::memset(slot, 0xAB, 32);
    pool.free_slot(slot);
    auto* again = static_cast<unsigned char*>(pool.alloc_slot(32));
    // This is an ASSERT because the byte check below proves something only if the same slot came
    // back.
    ASSERT_EQ(again, slot);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(again[i], 0) << "byte " << i << ", the link word included";
}

TEST(Pool, ResetAndModesOfFreeBlocks)
{
    POOL_ALLOCATOR_BASE idle("idle", 4, 8, false, false);
    idle.reset();
    EXPECT_EQ(idle.get_num_blocks(), 0) << "reset of a pool that never allocated";

    POOL_ALLOCATOR_BASE pool("test", 2, 8, false, false);
    for (int i = 0; i < 5; ++i)
        pool.alloc_slot(8);
    // The 5 slots are still in use: free_blocks does not wait for them. One of 3 blocks is left
    // and both its slots count as free again, so slot pointers taken earlier must not be used
    // after this call.
    pool.free_blocks(HXCORE::FREE_BLOCKS_KEEP_FIRST);
    EXPECT_EQ(pool.get_num_blocks(), 1);
    EXPECT_EQ(pool.get_free_count(), 2);
    pool.free_blocks(HXCORE::FREE_BLOCKS_ALL);
    EXPECT_EQ(pool.get_num_blocks(), 0);
    EXPECT_NE(pool.alloc_slot(8), nullptr) << "usable again afterwards";
}

TEST(PoolManager, StartsAndStopsItsPools)
{
    HXCORE::POOL_MANAGER* manager = HXCORE::POOL_MANAGER::get_instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->initialise().get_value(), 0) << "no pools: result 0";
    {
        HXCORE::MANAGED_POOL_ALLOCATOR pool("managed", 4, 8, false, false);
        EXPECT_TRUE(pool.is_initialised()) << "a pool made while the manager runs starts at once";
        pool.alloc_slot(8);
        // One slot is still out here; the shutdown frees the pool's blocks all the same.
        manager->shutdown();
        EXPECT_FALSE(pool.is_initialised());
        EXPECT_EQ(pool.get_num_blocks(), 0) << "its end frees its blocks";
        EXPECT_EQ(manager->initialise().get_value(), 0);
        // A managed pool does not come back when the manager is stopped and started again.
        EXPECT_FALSE(pool.is_initialised()) << "the stop emptied the list";
    }
    {
        HXCORE::MANAGED_POOL_ALLOCATOR pool("another", 4, 8, false, false);
    }  // goes away while listed: it takes itself off the list
    // A destroyed pool that was still listed would be reached by this shutdown.
    manager->shutdown();
    EXPECT_FALSE(manager->is_initialised());
}
