// MUTEX: the plain (non-recursive) lock of the patch client and the
// launcher, over a POSIX mutex. Never copied.
#pragma once

#include <pthread.h>

class MUTEX
{
public:
    MUTEX();
    ~MUTEX();
    MUTEX(const MUTEX&) = delete;
    MUTEX& operator=(const MUTEX&) = delete;

    // True when the POSIX call succeeded (try_lock: when the lock was taken).
    bool lock();
    bool try_lock();
    bool unlock();

    // For condition variables waited on under this lock.
    pthread_mutex_t* native() { return mutex; }

private:
    pthread_mutex_t* mutex;
};
