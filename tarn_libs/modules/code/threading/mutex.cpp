// MUTEX over a separately allocated POSIX mutex with default attributes.
#include "tarn_libs/modules/code/threading/mutex.h"

MUTEX::MUTEX() : mutex(new pthread_mutex_t)
{
    pthread_mutex_init(mutex, nullptr);
}

MUTEX::~MUTEX()
{
    pthread_mutex_destroy(mutex);
    delete mutex;
}

bool MUTEX::lock()
{
    return pthread_mutex_lock(mutex) == 0;
}

bool MUTEX::try_lock()
{
    return pthread_mutex_trylock(mutex) == 0;
}

bool MUTEX::unlock()
{
    return pthread_mutex_unlock(mutex) == 0;
}
