// MUTEX: the plain (non-recursive) lock of the patch client and the
// launcher, over the host's lock. Never copied. MUTEX_GUARD holds one for a
// scope, so that every way out of a function releases it.
#pragma once

#include "host/tasks.h"

class MUTEX
{
public:
    MUTEX() = default;
    MUTEX(const MUTEX&) = delete;
    MUTEX& operator=(const MUTEX&) = delete;

    // True when the system call succeeded (try_lock: when the lock was taken).
    bool lock() { return mutex.lock(); }
    bool try_lock() { return mutex.try_lock(); }
    bool unlock() { return mutex.unlock(); }

    // For conditions waited on under this lock.
    host::LOCK& native() { return mutex; }

private:
    host::LOCK mutex;
};

// Holds a MUTEX from construction to the end of the scope. The try form
// does not wait: owns_lock() says whether it took the lock. unlock() lets
// go early (for a call that must run outside the lock) and lock() takes the
// lock again; the destructor releases only what is held.
class MUTEX_GUARD
{
public:
    enum TRY_TAG
    {
        TRY
    };

    explicit MUTEX_GUARD(MUTEX& target) : mutex(target) { lock(); }
    MUTEX_GUARD(MUTEX& target, TRY_TAG) : mutex(target), held(target.try_lock()) {}
    ~MUTEX_GUARD()
    {
        if (held)
            mutex.unlock();
    }
    MUTEX_GUARD(const MUTEX_GUARD&) = delete;
    MUTEX_GUARD& operator=(const MUTEX_GUARD&) = delete;

    bool owns_lock() const { return held; }
    explicit operator bool() const { return held; }

    void lock()
    {
        if (!held)
            held = mutex.lock();
    }

    void unlock()
    {
        if (held)
            mutex.unlock();
        held = false;
    }

private:
    MUTEX& mutex;
    bool held = false;
};
