#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

/** The length, in samples, of the slices in which the recursive stages process a block. */
constexpr size_t processingSliceLength = 16;

/**
    Calls `process` with a replacing context for each slice of `block`, in order: slices of
    `processingSliceLength` samples, the last one shorter when the block length is not a multiple.

    The filters and envelope followers of the chain walk one channel at a time through a
    recursion: every sample waits for the result of the previous one, so over a long block the
    processor mostly waits. Over slices this short, the loop of the next channel (or the next
    filter) fits in the processor's out-of-order window and runs alongside the current one.
    A stage whose output does not depend on where a block is split gives the same result.
*/
template <typename Process>
void forEachSlice (const juce::dsp::AudioBlock<float>& block, Process&& process) noexcept
{
    const auto numSamples = block.getNumSamples();

    for (size_t start = 0; start < numSamples; start += processingSliceLength)
    {
        auto slice = block.getSubBlock (start, std::min (processingSliceLength, numSamples - start));
        process (juce::dsp::ProcessContextReplacing<float> (slice));
    }
}
