// Counted start-up and shut-down: only the first start does the work and
// only the end that brings the count back to 0 undoes it.
#pragma once

#include "hxlibs/hxcore/generic/results/result.h"

#include <atomic>
#include <cstdint>

namespace HXCORE
{
    // How a static service class is started and ended: T supplies static
    // do_initialisation() returning RESULT and static do_shutdown().
    template <class T>
    struct INIT_CLASS_DEFAULT
    {
        static RESULT initialise() { return T::do_initialisation(); }
        static void shutdown() { T::do_shutdown(); }
    };

    // A static service with one count per T. The count is atomic so that a
    // read from another thread (is the service running?) is not a race;
    // starts and ends themselves belong to one thread at a time.
    template <class T, class TRAITS = INIT_CLASS_DEFAULT<T>>
    class INITIALISABLE_CLASS
    {
    public:
        static RESULT initialise()
        {
            if (initialised_count.load(std::memory_order_acquire) > 0)
            {
                initialised_count.fetch_add(1, std::memory_order_acq_rel);
                return RESULT(0);
            }
            // A failed first start leaves the count at 0 and ends nothing.
            RESULT result = TRAITS::initialise();
            if (result.succeeded())
                initialised_count.store(1, std::memory_order_release);
            return result;
        }

        static void shutdown()
        {
            if (initialised_count.load(std::memory_order_acquire) <= 0)
                return;
            if (initialised_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
                TRAITS::shutdown();
        }

        static bool is_initialised() { return initialised_count.load(std::memory_order_acquire) > 0; }
        static int32_t get_initialised_count() { return initialised_count.load(std::memory_order_acquire); }

    protected:
        static inline std::atomic<int32_t> initialised_count{0};
    };

    // How a singleton object is started and ended: T supplies member
    // do_initialisation() returning RESULT and member do_shutdown().
    template <class T>
    struct DEFAULT_TRAITS
    {
        static RESULT initialise(T& object) { return object.do_initialisation(); }
        static void shutdown(T& object) { object.do_shutdown(); }
    };

    // The same counting, with the count held inside the object.
    template <class T, class TRAITS = DEFAULT_TRAITS<T>>
    class INITIALISABLE_OBJECT
    {
    public:
        RESULT initialise()
        {
            if (initialised_count > 0)
            {
                ++initialised_count;
                return RESULT(0);
            }
            RESULT result = TRAITS::initialise(static_cast<T&>(*this));
            if (result.succeeded())
                initialised_count = 1;
            else
                TRAITS::shutdown(static_cast<T&>(*this));  // undo a half-done start
            return result;
        }

        void shutdown()
        {
            if (initialised_count <= 0)
                return;
            if (--initialised_count == 0)
                TRAITS::shutdown(static_cast<T&>(*this));
        }

        bool is_initialised() const { return initialised_count > 0; }
        int32_t get_initialised_count() const { return initialised_count; }

    protected:
        INITIALISABLE_OBJECT() = default;
        ~INITIALISABLE_OBJECT() = default;

    private:
        int32_t initialised_count = 0;
    };
}
