/*
 * Counts calls that may block (locks, condition and semaphore waits, sleeps, yields) by defining
 * functions with the C library's names that note the call and forward it to the next definition
 * the dynamic linker finds. A per-thread flag chooses which threads count, and one shared atomic
 * holds the total that count() reads. Each wrapper counts before it forwards, so an uncontended
 * lock or a short sleep counts as much as one that really waits. Without glibc, or under a
 * sanitizer, only the query functions are compiled and the total stays zero.
 */
#include "helpers/BlockingCallCounter.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers wrap these same functions themselves, so the wrappers are left out and isAvailable()
// reports false.
#define VEMORA_COUNT_BLOCKING_CALLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEMORA_COUNT_BLOCKING_CALLS 0
#endif
#endif

#if ! defined(VEMORA_COUNT_BLOCKING_CALLS) && defined(__GLIBC__)
#define VEMORA_COUNT_BLOCKING_CALLS 1
#endif

#ifndef VEMORA_COUNT_BLOCKING_CALLS
#define VEMORA_COUNT_BLOCKING_CALLS 0
#endif

namespace
{
// This is a separate flag from the allocation counter's flag of the same name, and each thread
// starts unwatched.
thread_local bool watched = false;
std::atomic<long> calls { 0 };
} // namespace

namespace blockingcalls
{
bool isAvailable() noexcept { return VEMORA_COUNT_BLOCKING_CALLS != 0; }
void watchThisThread (bool shouldWatch) noexcept { watched = shouldWatch; }
long count() noexcept { return calls.load(); }
} // namespace blockingcalls

#if VEMORA_COUNT_BLOCKING_CALLS

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{
/** The C library's own function of this name, looked up once. */
template <typename Function>
Function next (const char* name) noexcept
{
    // RTLD_NEXT looks up the next definition of name after this one in lookup order, so calling
    // the result reaches the C library's function instead of recursing into the wrapper.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

inline void note() noexcept
{
    if (watched)
        calls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// Each wrapper counts the call and hands it to the C library. Every lock that JUCE, the
// standard library or our code could take (std::mutex, juce::CriticalSection, condition
// variables, juce::WaitableEvent, juce::SpinLock's yield) goes through one of these.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        // The lookup runs on the first call only, and the static's initialisation is thread-safe,
        // so concurrent first calls share one result.
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        note();
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        note();
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        note();
        return real (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
        note();
        return real (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        static const auto real =
            next<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> ("pthread_cond_timedwait");
        note();
        return real (condition, mutex, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        static const auto real = next<int (*) (sem_t*)> ("sem_wait");
        note();
        return real (semaphore);
    }

    int nanosleep (const timespec* duration, timespec* remaining)
    {
        static const auto real = next<int (*) (const timespec*, timespec*)> ("nanosleep");
        note();
        return real (duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        static const auto real = next<int (*) (useconds_t)> ("usleep");
        note();
        return real (microseconds);
    }

    int sched_yield() noexcept
    {
        static const auto real = next<int (*)()> ("sched_yield");
        note();
        return real();
    }
}

#endif
