// CRecursiveMutex: the logic layer's lock for its shared lists. A thread that
// holds it may take it again; every Lock needs its Unlock. Any thread may use it.
#pragma once

#include <pthread.h>

class CRecursiveMutex {
public:
    CRecursiveMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~CRecursiveMutex() { pthread_mutex_destroy(&m_mutex); }
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    // Waits as long as needed; the system's result, 0 on success.
    int Lock() { return pthread_mutex_lock(&m_mutex); }
    // Releases one Lock; the system's result.
    int Unlock() { return pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};
