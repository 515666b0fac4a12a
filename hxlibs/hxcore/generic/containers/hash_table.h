// HXCORE::HASH_TABLE: a fixed number of buckets of singly linked entries,
// keyed by a value with get_hash() and equals() (STRING). It never
// rehashes or shrinks; entries live until the table is destroyed. New
// entries go to the head of their bucket.
#pragma once

#include "hxlibs/hxcore/generic/memory/memory.h"

#include <cstdint>
#include <utility>

namespace HXCORE
{
    enum UPDATE_MODE : int32_t
    {
        UPDATE_MODE_REPLACE = 0,  // adding an existing key replaces its data
        UPDATE_MODE_KEEP = 1,     // adding an existing key keeps its data
    };

    template <class KEY, class DATA, uint32_t BUCKETS>
    class HASH_TABLE
    {
    public:
        struct ENTRY
        {
            KEY key;
            uint32_t hash;
            DATA data;
            ENTRY* next;
        };

        HASH_TABLE()
            : buckets(static_cast<ENTRY**>(MEMORY_LIBC::allocate(sizeof(ENTRY*) * BUCKETS, MEMORY_LIBC::FLAG_CLEAR)))
        {
        }

        ~HASH_TABLE()
        {
            for (uint32_t i = 0; i < BUCKETS; ++i)
                for (ENTRY* entry = buckets[i]; entry;)
                    delete std::exchange(entry, entry->next);
            MEMORY_LIBC::free(buckets);
        }

        HASH_TABLE(const HASH_TABLE&) = delete;
        HASH_TABLE& operator=(const HASH_TABLE&) = delete;

        // The key's hash and bucket (also when it is absent), and its entry
        // or null.
        ENTRY* find_entry(const KEY& key, int32_t& bucket, uint32_t& hash) const
        {
            hash = key.get_hash();
            bucket = static_cast<int32_t>(hash % BUCKETS);
            for (ENTRY* entry = buckets[bucket]; entry; entry = entry->next)
                if (entry->hash == hash && entry->key.equals(key))
                    return entry;
            return nullptr;
        }

        ENTRY* add(const KEY& key, const DATA& data, UPDATE_MODE mode)
        {
            int32_t bucket;
            uint32_t hash;
            if (ENTRY* existing = find_entry(key, bucket, hash))
            {
                if (mode == UPDATE_MODE_REPLACE)
                    existing->data = data;
                return existing;
            }
            ENTRY* entry = new ENTRY{key, hash, data, buckets[bucket]};
            buckets[bucket] = entry;
            return entry;
        }

        // The most recently added entry of a bucket (the walk's start).
        ENTRY* first_in_bucket(int32_t bucket) const { return buckets[bucket]; }

    private:
        ENTRY** buckets;
    };
}
