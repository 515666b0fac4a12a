// The call stack's block: a count and the addresses, sized by the pointer
// width of the machine.
#include "hxlibs/hxcore/generic/debugging/call_stack.h"

#include "hxlibs/hxcore/generic/debugging/debugger.h"
#include "hxlibs/hxcore/generic/memory/memory.h"
#include "hxlibs/hxcore/generic/strings/string.h"

#include <cstddef>

namespace HXCORE
{
    // Drops any earlier block first, so a count below 1 leaves the stack empty.
    void CALL_STACK::setup(int32_t count)
    {
        reset();
        if (count < 1)
            return;
        // The header up to routines plus one pointer per entry: with 8-byte pointers, a count of 3
        // adds 24 bytes.
        const size_t size = offsetof(BLOCK, routines) + sizeof(void*) * static_cast<size_t>(count);
        // The block is cleared, so an entry not yet set reads as null.
        block = static_cast<BLOCK*>(MEMORY_LIBC::allocate(size, MEMORY_LIBC::FLAG_CLEAR));
        block->count = count;
    }

    void CALL_STACK::set_routine(int32_t index, void* address)
    {
        if (block && index >= 0 && index < block->count)
            block->routines[index] = address;
    }

    void* CALL_STACK::get_routine(int32_t index) const
    {
        if (block && index >= 0 && index < block->count)
            return block->routines[index];
        return nullptr;
    }

    int32_t CALL_STACK::get_routine_count() const
    {
        return block ? block->count : 0;
    }

    STRING CALL_STACK::get_routine_name(int32_t index) const
    {
        // An index out of range reaches the debugger as a null address.
        return DEBUGGER::get_routine_name(get_routine(index));
    }

    void CALL_STACK::reset()
    {
        MEMORY_LIBC::free(block);
        // Without this, the next reset would free the same block again and the getters would read
        // freed memory.
        block = nullptr;
    }
}
