// TEMP_STRINGS: scratch text buffers handed out in rotation, so that text
// helpers can return a string the caller reads at once and never frees.
//
// Requests up to 4096 bytes take one of sixteen fixed buffers inside the
// object; larger ones take one of sixteen heap slots, resized to exactly the
// size asked for. A buffer stays valid until the same object has handed out
// sixteen further buffers of the same kind (the two rotations are
// independent). One object serves one thread at a time; it holds 64 KB, so
// keep it off thread stacks (the pool worker runs on the default stack).
#pragma once

#include <cstdint>

class TEMP_STRINGS
{
public:
    static constexpr int32_t BUFFER_COUNT = 16;
    static constexpr int32_t BUFFER_SIZE = 4096;

    TEMP_STRINGS();
    // Frees the heap slots; every buffer handed out becomes invalid.
    ~TEMP_STRINGS();
    TEMP_STRINGS(const TEMP_STRINGS&) = delete;
    TEMP_STRINGS& operator=(const TEMP_STRINGS&) = delete;

    // A writable buffer of at least size bytes that reads as the empty
    // string; null (and nothing changes) when size is below 1. A failed
    // allocation ends the process in the core allocator.
    char* get(int32_t size);

    char* heap_buffers[BUFFER_COUNT];
    int8_t heap_index = 0;
    char buffers[BUFFER_COUNT][BUFFER_SIZE];
    int8_t buffer_index = 0;
};
