// Slot pools and their manager.
#include "hxlibs/hxcore/generic/memory/pool_allocator.h"

#include "hxlibs/hxcore/generic/memory/memory.h"

namespace HXCORE
{
    namespace
    {
        // Carves heap blocks into equal slots and threads the free ones into one list through
        // their own first bytes, so a free slot needs no separate bookkeeping. Allocation pops the
        // head, adding a block when the list is empty, and freeing pushes the slot back. Managed
        // pools also link themselves into the manager's list, which starts and stops them
        // together.
        uint32_t usable_slot_size(uint32_t asked)
        {
            constexpr uint32_t pointer = sizeof(void*);
            const uint32_t size = asked < pointer ? pointer : asked;
            // Rounds up to a whole number of pointers: with 8-byte pointers, 20 becomes (20 + 7) /
            // 8 * 8 = 24, while 3 has already been raised to 8.
            return (size + pointer - 1) / pointer * pointer;
        }
    }

    POOL_ALLOCATOR_BASE::POOL_ALLOCATOR_BASE(const char* name, int32_t slots_per_block, uint32_t slot_size,
                                             bool clear_slots, bool release_when_empty)
        : slot_size(usable_slot_size(slot_size)),
          slots_per_block(slots_per_block < 1 ? 1 : slots_per_block),
          name(name),
          clear_slots(clear_slots),
          release_when_empty(release_when_empty)
    {
    }

    POOL_ALLOCATOR_BASE::~POOL_ALLOCATOR_BASE() { free_all_memory(); }

    void POOL_ALLOCATOR_BASE::free_all_memory()
    {
        if (blocks)
            free_blocks(FREE_BLOCKS_ALL);
    }

    void POOL_ALLOCATOR_BASE::prepare_block(void* block)
    {
        auto* bytes = static_cast<unsigned char*>(block);
        for (int32_t i = 0; i < slots_per_block; ++i)
        {
            void* slot = bytes + static_cast<size_t>(i) * slot_size;
            // Each slot links to its neighbour and the last one to the old list, so slots that
            // were already free stay reachable behind the new block.
            link_of(slot) = i + 1 < slots_per_block ? bytes + static_cast<size_t>(i + 1) * slot_size : free_list;
        }
        free_list = bytes;
        free_count += slots_per_block;
    }

    void POOL_ALLOCATOR_BASE::add_block()
    {
        if (!blocks)
            blocks = new DYNAMIC_ARRAY<unsigned char*>();
        auto* block = new unsigned char[static_cast<size_t>(slots_per_block) * slot_size];
        blocks->append(block);
        prepare_block(block);
    }

    void* POOL_ALLOCATOR_BASE::alloc_slot(size_t size)
    {
        // A request larger than a slot would write past it.
        if (size > slot_size)
            return nullptr;
        if (!free_list)
            add_block();
        if (!free_list)
            return nullptr;
        void* slot = free_list;
        free_list = link_of(slot);
        --free_count;
        ++used_count;
        // Clearing comes after the link has been read, because the link lies in the slot's first
        // bytes and would be wiped.
        if (clear_slots)
            MEMORY_LIBC::clear(slot, slot_size);
        return slot;
    }

    void POOL_ALLOCATOR_BASE::free_slot(void* slot)
    {
        if (!slot)
            return;
        // The link overwrites the start of the slot, so its contents are gone from here on. The
        // slot must come from this pool and be freed once.
        link_of(slot) = free_list;
        free_list = slot;
        ++free_count;
        --used_count;
        if (used_count == 0 && release_when_empty)
            free_blocks(FREE_BLOCKS_KEEP_FIRST);
    }

    // Slots still in use become invalid along with their blocks, and a kept first block is rebuilt
    // as entirely free.
    void POOL_ALLOCATOR_BASE::free_blocks(FREE_BLOCKS_MODE mode)
    {
        if (!blocks)
            return;
        const size_t keep = (mode == FREE_BLOCKS_KEEP_FIRST && !blocks->empty()) ? 1 : 0;
        for (size_t i = keep; i < blocks->size(); ++i)
            delete[] (*blocks)[i];
        blocks->erase(keep, blocks->size());
        // The old list runs through deleted blocks. It must be dropped before prepare_block, which
        // links its last slot to whatever free_list holds.
        free_list = nullptr;
        free_count = 0;
        used_count = 0;
        if (keep)
            prepare_block((*blocks)[0]);
        else
        {
            delete blocks;
            blocks = nullptr;
        }
    }

    void POOL_MANAGER::remember_pool(MANAGED_POOL_ALLOCATOR* pool)
    {
        pool->next = pools;
        pools = pool;
        if (is_initialised())
            pool->initialise();
    }

    void POOL_MANAGER::forget_pool(MANAGED_POOL_ALLOCATOR* pool)
    {
        // Walking the address of each link lets the head and a later pool be removed by the same
        // assignment.
        for (POOL_ALLOCATOR_BASE** link = &pools; *link; link = &(*link)->next)
            if (*link == pool)
            {
                *link = pool->next;
                pool->next = nullptr;
                return;
            }
    }

    RESULT POOL_MANAGER::do_initialisation()
    {
        RESULT result;
        for (POOL_ALLOCATOR_BASE* pool = pools; pool; pool = pool->next)
            result += pool->initialise();
        return result;
    }

    void POOL_MANAGER::do_shutdown()
    {
        while (pools)
        {
            POOL_ALLOCATOR_BASE* pool = pools;
            pool->shutdown();
            // The list moves on before the pool's link is cleared. Pools leave the list here, so a
            // later start of the manager does not reach them unless they are remembered again.
            pools = pool->next;
            pool->next = nullptr;
        }
    }

    MANAGED_POOL_ALLOCATOR::MANAGED_POOL_ALLOCATOR(const char* name, int32_t slots_per_block, uint32_t slot_size,
                                                   bool clear_slots, bool release_when_empty)
        : POOL_ALLOCATOR_BASE(name, slots_per_block, slot_size, clear_slots, release_when_empty)
    {
        POOL_MANAGER::get_instance()->remember_pool(this);
    }

    MANAGED_POOL_ALLOCATOR::~MANAGED_POOL_ALLOCATOR()
    {
        // The instance pointer is null once the manager has been deleted at exit, and then there
        // is no list to leave.
        if (POOL_MANAGER* manager = POOL_MANAGER::get_instance())
            manager->forget_pool(this);
    }
}
