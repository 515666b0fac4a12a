// PTRARRAY: a growable array of pointers with an optional delete callback
// (called for each element that leaves the array) and an optional compare
// function (for sorting and binary search). Used by one thread at a time.
#pragma once

#include <cstdint>

class PTRARRAY
{
public:
    using DELETE_CALLBACK = void (*)(void* element);
    // Receives pointers to two slots (each a void**).
    using COMPARE_FUNCTION = int (*)(const void*, const void*);

    explicit PTRARRAY(int16_t grow_step = 10, DELETE_CALLBACK delete_callback = nullptr,
                      COMPARE_FUNCTION compare_function = nullptr);
    ~PTRARRAY();
    PTRARRAY(const PTRARRAY&) = delete;
    PTRARRAY& operator=(const PTRARRAY&) = delete;

    // Appends, growing by grow_step (or to initial_size on the first
    // allocation when that is larger). False when memory fails.
    bool add(void* element);
    // False for an index outside the elements; otherwise the delete
    // callback sees the element and the gap closes, keeping the order.
    bool remove(int32_t index);
    // Like remove, but the last element fills the gap.
    bool remove_quick(int32_t index);
    // Without any compare function: the first slot holding the same
    // pointer. Otherwise a binary search with compare (or the array's own)
    // over an array sorted with it, for the first element equal to it. -1
    // when absent.
    int32_t find(void* element, COMPARE_FUNCTION compare = nullptr) const;
    // Sorts with compare, or the array's own; nothing when there is none.
    // Elements that compare equal keep their order.
    void sort(COMPARE_FUNCTION compare = nullptr);
    // capacity becomes at least slots; never shrinks.
    bool allocate(int32_t slots);
    // Every element through the delete callback, in slot order; then the
    // storage is freed.
    void clear();
    // Clears this array, then copies other's pointers and sizes; the
    // callbacks stay this array's.
    bool set(const PTRARRAY* other);

    // Null for an index outside 0 .. count - 1.
    void* operator[](int32_t index) const;

    void** data = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int16_t grow_step;
    int32_t initial_size = 0;
    DELETE_CALLBACK delete_callback;
    COMPARE_FUNCTION compare_function;

private:
    bool resize_storage(int64_t slots);
};
