// Fixed-size slot pools: POOL_ALLOCATOR_BASE hands out slots from blocks
// of many slots, with a last-freed-first free list threaded through the
// free slots; POOL_MANAGER starts and stops the managed pools together.
// A pool takes no lock: one thread at a time uses it.
#pragma once

#include "hxlibs/hxcore/generic/containers/dynamic_array.h"
#include "hxlibs/hxcore/generic/patterns/initialisable.h"
#include "hxlibs/hxcore/generic/patterns/singleton.h"
#include "hxlibs/hxcore/generic/results/result.h"

#include <cstddef>
#include <cstdint>

namespace HXCORE
{
    enum FREE_BLOCKS_MODE : int32_t
    {
        FREE_BLOCKS_KEEP_FIRST = 0,
        FREE_BLOCKS_ALL = 1,
    };

    class POOL_ALLOCATOR_BASE : public INITIALISABLE_OBJECT<POOL_ALLOCATOR_BASE>
    {
    public:
        // A free slot holds the free-list link, so slots are at least one
        // pointer wide and pointer-aligned whatever slot_size asks for.
        POOL_ALLOCATOR_BASE(const char* name, int32_t slots_per_block, uint32_t slot_size, bool clear_slots,
                            bool release_when_empty);
        ~POOL_ALLOCATOR_BASE();
        POOL_ALLOCATOR_BASE(const POOL_ALLOCATOR_BASE&) = delete;
        POOL_ALLOCATOR_BASE& operator=(const POOL_ALLOCATOR_BASE&) = delete;

        RESULT do_initialisation() { return RESULT(0); }  // blocks are made on demand
        void do_shutdown() { free_all_memory(); }
        void free_all_memory();
        void reset() { free_all_memory(); }

        // A slot (zero-filled with clear_slots), adding a block when none is
        // free; null when size does not fit in a slot.
        void* alloc_slot(size_t size);
        void free_slot(void* slot);
        void add_block();
        void prepare_block(void* block);
        void free_blocks(FREE_BLOCKS_MODE mode);

        int32_t get_num_blocks() const { return blocks ? static_cast<int32_t>(blocks->size()) : 0; }
        int32_t get_free_count() const { return free_count; }
        int32_t get_used_count() const { return used_count; }
        uint32_t get_slot_size() const { return slot_size; }
        const char* get_name() const { return name; }

        void validate_pool() const {}
        void report() const {}
        void report_detailed() const {}
        void report_csv() const {}

        // The manager's list.
        POOL_ALLOCATOR_BASE* next = nullptr;

    private:
        static void*& link_of(void* slot) { return *static_cast<void**>(slot); }

        DYNAMIC_ARRAY<unsigned char*>* blocks = nullptr;
        uint32_t slot_size;
        int32_t slots_per_block;
        void* free_list = nullptr;
        int32_t free_count = 0;
        int32_t used_count = 0;
        const char* name;  // not copied
        bool clear_slots;
        bool release_when_empty;
    };

    class MANAGED_POOL_ALLOCATOR;

    class POOL_MANAGER : public INITIALISABLE_OBJECT<POOL_MANAGER>, public AUTOMATIC_SINGLETON<POOL_MANAGER>
    {
    public:
        // Puts the pool at the head of the list; starts it at once when the
        // manager is running.
        void remember_pool(MANAGED_POOL_ALLOCATOR* pool);
        // Takes a pool that is going away off the list.
        void forget_pool(MANAGED_POOL_ALLOCATOR* pool);

        // Starts every pool in list order; the first failure.
        RESULT do_initialisation();
        // Ends every pool in list order and empties the list.
        void do_shutdown();

        void list_pools() const {}
        void report() const {}

    private:
        POOL_ALLOCATOR_BASE* pools = nullptr;
    };

    // A pool that registers itself with the process's pool manager.
    class MANAGED_POOL_ALLOCATOR : public POOL_ALLOCATOR_BASE
    {
    public:
        MANAGED_POOL_ALLOCATOR(const char* name, int32_t slots_per_block, uint32_t slot_size, bool clear_slots,
                               bool release_when_empty);
        ~MANAGED_POOL_ALLOCATOR();
    };
}
