// Intrusive reference counting with atomic 32-bit counts. REFERENCE_COUNTER
// is the only holder of references: a counter holding a non-null pointer
// holds exactly one.
#pragma once

#include "host/atomics.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace HXCORE
{
    // Destroys and frees an object whose count has fallen to 0.
    struct BASE_REFERENCE_COUNTED_TRAITS
    {
        template <class T>
        static void destroy(T* object)
        {
            delete object;
        }
    };

    template <class T, class TRAITS = BASE_REFERENCE_COUNTED_TRAITS>
    class REFERENCE_COUNTED
    {
    public:
        void add_reference() const { host::increment_atomic(reference_count); }

        // Returns the new count; the holder that takes it to 0 destroys the
        // object.
        uint32_t remove_reference() const
        {
            uint32_t count = host::decrement_atomic(reference_count) - 1;
            if (count == 0)
                TRAITS::destroy(const_cast<T*>(static_cast<const T*>(this)));
            return count;
        }

        uint32_t get_reference_count() const { return reference_count.load(std::memory_order_acquire); }

    protected:
        REFERENCE_COUNTED() = default;
        // A copy of an object is a new object with no holders.
        REFERENCE_COUNTED(const REFERENCE_COUNTED&) {}
        REFERENCE_COUNTED& operator=(const REFERENCE_COUNTED&) { return *this; }
        ~REFERENCE_COUNTED() = default;

    private:
        mutable std::atomic<uint32_t> reference_count{0};
    };

    // A polymorphic reference-counted base, deleted through its virtual
    // destructor when the last reference goes.
    class REFERENCE_COUNTED_BASIC : public REFERENCE_COUNTED<REFERENCE_COUNTED_BASIC, BASE_REFERENCE_COUNTED_TRAITS>
    {
    public:
        virtual ~REFERENCE_COUNTED_BASIC() = default;
    };

    template <class T>
    class REFERENCE_COUNTER
    {
    public:
        REFERENCE_COUNTER() = default;
        REFERENCE_COUNTER(T* object) : pointer(object) { retain(pointer); }
        REFERENCE_COUNTER(const REFERENCE_COUNTER& other) : pointer(other.pointer) { retain(pointer); }
        REFERENCE_COUNTER(REFERENCE_COUNTER&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
        template <class U>
        REFERENCE_COUNTER(const REFERENCE_COUNTER<U>& other) : pointer(other.get())
        {
            retain(pointer);
        }
        ~REFERENCE_COUNTER() { release(pointer); }

        // The new reference is taken before the old one is dropped, so
        // assigning an object that only the old one keeps alive is safe.
        REFERENCE_COUNTER& operator=(T* object)
        {
            retain(object);
            T* old = std::exchange(pointer, object);
            release(old);
            return *this;
        }
        REFERENCE_COUNTER& operator=(const REFERENCE_COUNTER& other) { return *this = other.pointer; }
        REFERENCE_COUNTER& operator=(REFERENCE_COUNTER&& other) noexcept
        {
            if (this != &other)
            {
                T* old = std::exchange(pointer, std::exchange(other.pointer, nullptr));
                release(old);
            }
            return *this;
        }

        T* get() const { return pointer; }
        T* operator->() const { return pointer; }
        T& operator*() const { return *pointer; }
        operator T*() const { return pointer; }

        friend bool operator==(const REFERENCE_COUNTER& a, const REFERENCE_COUNTER& b) { return a.pointer == b.pointer; }
        friend bool operator==(const REFERENCE_COUNTER& a, const T* b) { return a.pointer == b; }

    private:
        static void retain(T* object)
        {
            if (object)
                object->add_reference();
        }
        static void release(T* object)
        {
            if (object)
                object->remove_reference();
        }

        T* pointer = nullptr;
    };
}
