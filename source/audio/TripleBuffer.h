#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/**
    Hands complete values of T from one writer thread to one reader thread without locks, waits
    or allocation.

    Three slots: the writer fills its back slot and publishes it by swapping it with the middle
    slot; the reader takes the middle slot in exchange for its front slot when a fresh one is
    there. Neither side ever sees a slot the other is working on, so the reader only ever reads a
    value that was written whole, and nothing is ever freed.
*/
template <typename T>
class TripleBuffer final
{
public:
    /** The slot to fill before `publish`. Writer thread. */
    T& writeSlot() noexcept { return slots[static_cast<std::size_t> (backIndex)]; }

    /** Makes the filled write slot the newest value. Writer thread. */
    void publish() noexcept
    {
        const auto previous = middle.exchange (backIndex | freshBit, std::memory_order_acq_rel);
        backIndex = previous & indexMask;
    }

    /** Takes the newest published value if one arrived since the last call and returns true;
        otherwise keeps the current one and returns false. Reader thread. */
    bool acquire() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return false;

        const auto previous = middle.exchange (frontIndex, std::memory_order_acq_rel);
        frontIndex = previous & indexMask;
        return true;
    }

    /** The value taken by the last successful `acquire`. Reader thread. */
    const T& readSlot() const noexcept { return slots[static_cast<std::size_t> (frontIndex)]; }

private:
    static constexpr int indexMask = 3;
    static constexpr int freshBit = 4;

    std::array<T, 3> slots {};
    int backIndex = 0;
    std::atomic<int> middle { 1 };
    int frontIndex = 2;
};
