#pragma once

#include "audio/ProcessingChain.h"

#include <algorithm>
#include <cstdint>

/**
    Tells whether a chain's level taps are current, from how lately it processed a block. When
    no audio flows (no device, a stopped or stalled one) the taps keep the last block's levels,
    which would read as live audio.

    Taps count as current while the chain's block count moved within the last `minimumHoldMs`,
    or three of its prepared blocks when that is longer (a device with long blocks delivers
    rarely). One reader's view: each reader keeps its own. Message thread.
*/
class TapFreshness final
{
public:
    static constexpr double minimumHoldMs = 250.0;
    static constexpr double holdBlocks = 3.0;

    /** True when `chain` has processed a block recently, `nowMs` being the time on a
        millisecond clock (`juce::Time::getMillisecondCounterHiRes`). */
    bool isCurrent (const ProcessingChain& chain, double nowMs) noexcept
    {
        const auto count = chain.getBlockCount();

        if (count != lastCount)
        {
            lastCount = count;
            lastMovedMs = nowMs;
            moved = true;
        }

        const auto holdMs = std::max (minimumHoldMs, holdBlocks * chain.getPreparedBlockMs());
        return moved && nowMs - lastMovedMs <= holdMs;
    }

private:
    std::uint32_t lastCount = 0;
    double lastMovedMs = 0.0;
    bool moved = false;
};
