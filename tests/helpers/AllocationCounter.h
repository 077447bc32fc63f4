#pragma once

/**
    Counts heap allocations and frees (malloc, calloc, realloc, aligned allocations, free and so
    every operator new and delete) made by threads that asked to be watched.

    The counting replaces the C library's allocator entry points in the test binary. Builds with
    a sanitizer keep the sanitizer's own allocator, and nothing is counted there (`isAvailable`
    says which).
*/
namespace allocationcounter
{
/** True when this binary counts allocations. */
bool isAvailable() noexcept;

/** Starts or stops counting the calling thread's allocations. */
void watchThisThread (bool shouldWatch) noexcept;

/** Allocations and frees made by watched threads so far. */
long count() noexcept;
} // namespace allocationcounter
