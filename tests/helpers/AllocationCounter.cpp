/*
 * Counts heap allocations and frees by defining the C allocator functions ahead of glibc's and
 * forwarding each to glibc's own entry point after noting it. The total is one shared atomic,
 * while watching is chosen per thread, so a test watches its thread, runs code and compares
 * count() before and after. Sanitizer and non-glibc builds compile only the query functions, and
 * the total stays zero there.
 */
#include "helpers/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers keep their own allocator, so the replacements below are left out and isAvailable()
// returns false.
#define VEMORA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEMORA_COUNT_ALLOCATIONS 0
#endif
#endif

#if ! defined(VEMORA_COUNT_ALLOCATIONS) && defined(__GLIBC__)
#define VEMORA_COUNT_ALLOCATIONS 1
#endif

#ifndef VEMORA_COUNT_ALLOCATIONS
#define VEMORA_COUNT_ALLOCATIONS 0
#endif

namespace
{
// Per thread and false at the start, so only threads that call watchThisThread(true) add to the
// total.
thread_local bool watched = false;
std::atomic<long> allocations { 0 };

inline void note() noexcept
{
    if (watched)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace allocationcounter
{
bool isAvailable() noexcept { return VEMORA_COUNT_ALLOCATIONS != 0; }
void watchThisThread (bool shouldWatch) noexcept { watched = shouldWatch; }
long count() noexcept { return allocations.load(); }
} // namespace allocationcounter

#if VEMORA_COUNT_ALLOCATIONS
// glibc's own entry points; defining malloc and friends here makes every allocation of the
// process, C++ and JUCE included, pass through these.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        // The call is counted before it is forwarded, so a failed allocation counts too.
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        note();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        auto* pointer = __libc_memalign (alignment, size);

        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void free (void* pointer)
    {
        // free(nullptr) does nothing, so it is not counted.
        if (pointer != nullptr)
            note();

        __libc_free (pointer);
    }
}
#endif
