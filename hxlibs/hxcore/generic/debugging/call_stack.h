// A captured call stack: the return addresses of the routines that were
// active, innermost first, in one block from the core allocator.
#pragma once

#include <cstdint>

namespace HXCORE
{
    class STRING;
}

namespace HXCORE
{
    class CALL_STACK
    {
    public:
        CALL_STACK() = default;
        CALL_STACK(const CALL_STACK&) = delete;
        CALL_STACK& operator=(const CALL_STACK&) = delete;
        ~CALL_STACK() { reset(); }

        // Makes room for count routines, all null; a count below 1 leaves
        // the stack empty. Replaces what the stack held.
        void setup(int32_t count);

        // Indices outside 0 to count - 1 store nothing and read null.
        void set_routine(int32_t index, void* address);
        void* get_routine(int32_t index) const;
        int32_t get_routine_count() const;
        // The name of the routine at index (DEBUGGER::get_routine_name).
        STRING get_routine_name(int32_t index) const;

        void reset();

    private:
        struct BLOCK
        {
            int32_t count;
            void* routines[1];  // count entries
        };

        BLOCK* block = nullptr;
    };
}
