// Singletons: MANUAL_SINGLETON is created and deleted by its owner;
// AUTOMATIC_SINGLETON is created on first use and deleted at process exit.
#pragma once

#include <mutex>

namespace HXCORE
{
    template <class T>
    class MANUAL_SINGLETON
    {
    public:
        // The one instance; its owner stores a new T here when it is null,
        // and deletes it and clears the pointer.
        static inline T* singleton = nullptr;

        static T* get_instance() { return singleton; }
    };

    template <class T>
    class AUTOMATIC_SINGLETON : public MANUAL_SINGLETON<T>
    {
    public:
        // The first call (thread-safe) creates the instance when there is
        // none and arranges its deletion at exit. Later calls only return
        // the current pointer, even after it has been cleared.
        static T* get_instance()
        {
            static CREATOR creator;
            return MANUAL_SINGLETON<T>::singleton;
        }

    private:
        struct CREATOR
        {
            CREATOR()
            {
                if (!MANUAL_SINGLETON<T>::singleton)
                    MANUAL_SINGLETON<T>::singleton = new T();
            }
            ~CREATOR()
            {
                delete MANUAL_SINGLETON<T>::singleton;
                MANUAL_SINGLETON<T>::singleton = nullptr;
            }
        };
    };
}
