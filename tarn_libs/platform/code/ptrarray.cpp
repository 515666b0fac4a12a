// PTRARRAY over the core allocator.
#include "tarn_libs/platform/code/ptrarray.h"

#include "hxlibs/hxcore/generic/memory/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps its live pointers packed in the first count slots of one block, which stays null until
// add, allocate or set first needs room. Growth goes through resize_storage, while remove,
// remove_quick and clear pass leaving pointers to the delete callback before their slots are
// overwritten or freed. The array never looks inside an element; only the callbacks do.
PTRARRAY::PTRARRAY(int16_t step, DELETE_CALLBACK on_delete, COMPARE_FUNCTION compare)
    : grow_step(step), delete_callback(on_delete), compare_function(compare)
{
}

PTRARRAY::~PTRARRAY()
{
    clear();
}

bool PTRARRAY::resize_storage(int64_t slots)
{
    // Callers add in 64 bits, so a sum past INT32_MAX is caught here before it is narrowed into
    // capacity.
    if (slots > INT32_MAX)
        return false;
    void* grown = HXCORE::MEMORY_LIBC::reallocate(data, static_cast<size_t>(slots) * sizeof(void*));
    if (!grown)
        return false;
    // data and capacity change only after success, so a failed growth leaves both as they were.
    data = static_cast<void**>(grown);
    capacity = static_cast<int32_t>(slots);
    return true;
}

bool PTRARRAY::add(void* element)
{
    if (count >= capacity)
    {
        // A step below 1 would never make room.
        if (grow_step < 1)
            grow_step = 10;
        // With grow_step 10, an initial_size of 50 gives 50 slots, then 60; an initial_size of 0
        // gives 10, then 20.
        const int64_t slots = (!data && initial_size > grow_step) ? initial_size : int64_t{capacity} + grow_step;
        if (!resize_storage(slots))
            return false;
    }
    data[count++] = element;
    return true;
}

bool PTRARRAY::remove(int32_t index)
{
    if (index < 0 || index >= count)
        return false;
    if (delete_callback)
        delete_callback(data[index]);
    // Removing index 1 of 4 moves two pointers down; removing the last moves none.
    std::memmove(data + index, data + index + 1, static_cast<size_t>(count - index - 1) * sizeof(void*));
    --count;
    return true;
}

bool PTRARRAY::remove_quick(int32_t index)
{
    if (index < 0 || index >= count)
        return false;
    if (delete_callback)
        delete_callback(data[index]);
    // This breaks sorted order, so sort again before a find that uses a compare function.
    data[index] = data[count - 1];
    --count;
    return true;
}

int32_t PTRARRAY::find(void* element, COMPARE_FUNCTION compare) const
{
    if (!compare)
        compare = compare_function;
    if (!compare)
    {
        for (int32_t i = 0; i < count; ++i)
            if (data[i] == element)
                return i;
        return -1;
    }
    void* const key = element;
    void* const* begin = data;
    void* const* end = begin + count;
    void* const* found =
        std::lower_bound(begin, end, key, [&](void* const& a, void* const& b) { return compare(&a, &b) < 0; });
    // lower_bound stops at the first element not less than the key, which may be greater, hence
    // the equality test.
    return found != end && compare(found, &key) == 0 ? static_cast<int32_t>(found - begin) : -1;
}

void PTRARRAY::sort(COMPARE_FUNCTION compare)
{
    if (!compare)
        compare = compare_function;
    if (compare && count > 1)
        std::stable_sort(data, data + count, [&](void* const& a, void* const& b) { return compare(&a, &b) < 0; });
}

bool PTRARRAY::allocate(int32_t slots)
{
    if (slots <= capacity)
        return true;
    return resize_storage(slots);
}

void PTRARRAY::clear()
{
    if (delete_callback)
        for (int32_t i = 0; i < count; ++i)
            delete_callback(data[i]);
    HXCORE::MEMORY_LIBC::free(data);
    // A null data makes initial_size count again at the next add.
    data = nullptr;
    count = 0;
    capacity = 0;
}

bool PTRARRAY::set(const PTRARRAY* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;  // clearing first would delete the very elements to copy
    clear();
    if (other->capacity > 0)
    {
        // The old elements are already gone, so failure here leaves this array empty.
        if (!resize_storage(other->capacity))
            return false;
        if (other->count > 0)
            std::memcpy(data, other->data, static_cast<size_t>(other->count) * sizeof(void*));
    }
    count = other->count;
    grow_step = other->grow_step;
    initial_size = other->initial_size;
    return true;
}

void* PTRARRAY::operator[](int32_t index) const
{
    return (index >= 0 && index < count) ? data[index] : nullptr;
}
