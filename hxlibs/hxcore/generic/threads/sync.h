// The core runtime's locks and signals under their portable names.
#pragma once

#include "hxlibs/hxcore/services/threads/posix/sync_posix.h"

namespace HXCORE
{
    class SYNC_MUTEX : public SYNC_MUTEX_POSIX
    {
    };

    // As a lock the event starts locked: lock() waits until some thread
    // calls unlock(), and each unlock() admits one lock().
    class SYNC_EVENT : public SYNC_EVENT_POSIX
    {
    public:
        virtual void lock() { await(); }
        virtual void unlock() { set(); }
    };

    class SEMAPHORE : public SEMAPHORE_POSIX
    {
    public:
        using SEMAPHORE_POSIX::SEMAPHORE_POSIX;
    };
}
