/*
 * Replaces the process's blocking primitives with wrappers that add one to a per-thread counter
 * and then call the real function. Each KOLVO_FORWARD line defines one wrapper with its own cached
 * pointer, which real() fills through dlsym on the first call. The counter only grows, so a reader
 * takes a difference between two readings.
 */
#include "support/LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace
{
    thread_local size_t locksOnThisThread = 0;

    /** The C library's own version of a function this file replaces, looked up at its first
        call (a static initialiser elsewhere may lock before this file's would run). */
    template <typename Fn>
    Fn real (std::atomic<Fn>& cache, const char* name) noexcept
    {
        Fn fn = cache.load (std::memory_order_acquire);
        if (fn == nullptr)
        {
            // RTLD_NEXT skips this binary's own definition; a plain lookup could return the
            // wrapper itself and recurse without end. Two threads racing here store the same
            // pointer.
            fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
            cache.store (fn, std::memory_order_release);
        }
        return fn;
    }

// Counting comes before the call, so a failed trylock counts too.
#define KOLVO_FORWARD(Result, name, Params, Args)                     \
    Result name Params                                                \
    {                                                                 \
        ++locksOnThisThread;                                          \
        static std::atomic<Result (*) Params> cache { nullptr };      \
        return real (cache, #name) Args;                              \
    }
}

size_t locks::countOnThisThread() noexcept { return locksOnThisThread; }

extern "C"
{
    KOLVO_FORWARD (int, pthread_mutex_lock, (pthread_mutex_t* m), (m))
    KOLVO_FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t* m), (m))
    KOLVO_FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const timespec* t), (m, t))
    KOLVO_FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l))
    KOLVO_FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l))
    KOLVO_FORWARD (int, pthread_spin_lock, (pthread_spinlock_t* l), (l))
    KOLVO_FORWARD (int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
    KOLVO_FORWARD (int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t), (c, m, t))
    KOLVO_FORWARD (int, sem_wait, (sem_t* s), (s))
    KOLVO_FORWARD (int, sem_timedwait, (sem_t* s, const timespec* t), (s, t))
}
