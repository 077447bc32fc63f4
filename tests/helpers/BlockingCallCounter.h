#pragma once

/**
    Counts the calls that can block a thread (mutex and read-write locks, condition and semaphore
    waits, sleeps and yields) made by threads that asked to be watched.

    The counting puts functions of the same names in front of the C library's in the test
    binary; each counts and passes the call on. Builds with a sanitizer, which wraps the same
    functions itself, count nothing (`isAvailable` says which).
*/
namespace blockingcalls
{
/** True when this binary counts blocking calls. */
bool isAvailable() noexcept;

/** Starts or stops counting the calling thread's blocking calls. */
void watchThisThread (bool shouldWatch) noexcept;

/** Blocking calls made by watched threads so far. */
long count() noexcept;
} // namespace blockingcalls
