#pragma once

#include "audio/Equaliser.h"

#include <array>

/**
    Benchmark only, not used by the application: the equaliser's ten peak bands with the same
    coefficients (normalised by a0 exactly as JUCE's IIR::Coefficients does), the same transposed
    direct form II state and the same flushing of tiny state at the end of each block, but run as
    one pass that takes each sample of both channels through all ten bands before the next.

    JUCE's bands each walk the whole block, one channel after the other, and each is bound by its
    own recursion; here the recursions of the twenty band-channel pairs are independent of one
    another within a sample step, which the processor can overlap.
*/
class InterleavedEqualiser final
{
public:
    static constexpr int numBands = Equaliser::numBands;
    static constexpr int numChannels = Equaliser::numChannels;

    void setCoefficients (const Equaliser::CoefficientSets& sets) noexcept
    {
        for (size_t band = 0; band < sets.size(); ++band)
        {
            const auto& v = sets[band];
            const auto a0Inv = v[3] != 0.0f ? 1.0f / v[3] : 0.0f;
            b0[band] = v[0] * a0Inv;
            b1[band] = v[1] * a0Inv;
            b2[band] = v[2] * a0Inv;
            a1[band] = v[4] * a0Inv;
            a2[band] = v[5] * a0Inv;
        }
    }

    void reset() noexcept
    {
        for (auto& channel : s1)
            channel.fill (0.0f);
        for (auto& channel : s2)
            channel.fill (0.0f);
    }

    /** Processes two channels of `numSamples` in place. */
    void process (float* const* channels, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto x = channels[ch][i];

                for (size_t band = 0; band < numBands; ++band)
                {
                    // The same operations in the same order as JUCE's second-order case.
                    const auto y = (x * b0[band]) + s1[ch][band];
                    s1[ch][band] = (x * b1[band]) - (y * a1[band]) + s2[ch][band];
                    s2[ch][band] = (x * b2[band]) - (y * a2[band]);
                    x = y;
                }

                channels[ch][i] = x;
            }
        }

        // JUCE flushes each band's state to zero below 1e-8 at the end of every block.
        for (auto* states : { &s1, &s2 })
            for (auto& channel : *states)
                for (auto& value : channel)
                    if (! (value < -1.0e-8f || value > 1.0e-8f))
                        value = 0.0f;
    }

private:
    std::array<float, numBands> b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
    std::array<std::array<float, numBands>, numChannels> s1 {}, s2 {};
};
