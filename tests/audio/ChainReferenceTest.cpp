// The chain's own stages held against JUCE's classes, which the design names: every preset, at
// block lengths that are and are not multiples of anything, every sample compared.

#include "ReferenceChain.h"
#include "audio/ProcessingChain.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
/** Two seconds that sweep every stage: a tone per channel whose level rises from -60 dBFS to
    +6 dBFS and falls again (the expander acts at the bottom, the compressor and the limiter at
    the top, the AGC all along), over a little noise, with the two channels different. */
juce::AudioBuffer<float> sweepOfLevels (int numChannels, double sampleRate)
{
    const auto numSamples = static_cast<int> (2.0 * sampleRate);
    auto buffer = testsignals::noise (numChannels, numSamples, 0.0005f, 3);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = 0.5 - 0.5 * std::cos (2.0 * testsignals::pi * i / numSamples);
            const auto level = std::pow (10.0, (-60.0 + 66.0 * position) / 20.0);
            const auto tone = std::sin (2.0 * testsignals::pi * (220.0 + 110.0 * ch) * i / sampleRate);
            buffer.addSample (ch, i, static_cast<float> (level * tone));
        }

    return buffer;
}
} // namespace

TEST (ChainAgainstJuce, EveryPresetAtEveryBlockLengthGivesWhatJucesClassesGive)
{
    struct Case
    {
        double sampleRate;
        int numChannels;
        std::vector<int> blockSizes;
    };

    const Case cases[] { { 48000.0, 2, { 1, 7, 64, 480, 4096 } },
                         { 44100.0, 2, { 441 } },
                         { 48000.0, 1, { 480 } } };

    for (const auto& c : cases)
    {
        const auto input = sweepOfLevels (c.numChannels, c.sampleRate);

        for (const auto& preset : parameters::presets)
        {
            for (const auto blockSize : c.blockSizes)
            {
                SCOPED_TRACE (std::string (preset.name) + ", " + std::to_string (c.sampleRate) + " Hz, " +
                              std::to_string (c.numChannels) + " channels, blocks of " +
                              std::to_string (blockSize));

                ProcessingChain chain;
                parameters::apply (chain, preset.values, false);
                chain.prepare (c.sampleRate, blockSize);
                ReferenceChain reference (preset.values, c.sampleRate, blockSize);

                auto actual = input;
                auto expected = input;
                float largestTapDifference = 0.0f;

                for (int start = 0; start < input.getNumSamples(); start += blockSize)
                {
                    const auto length = std::min (blockSize, input.getNumSamples() - start);
                    juce::AudioBuffer<float> actualBlock (actual.getArrayOfWritePointers(), c.numChannels,
                                                          start, length);
                    juce::AudioBuffer<float> expectedBlock (expected.getArrayOfWritePointers(), c.numChannels,
                                                            start, length);
                    chain.process (actualBlock);
                    reference.process (expectedBlock);

                    for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
                    {
                        const auto peak = reference.taps[static_cast<size_t> (tap)];
                        const auto expectedDb =
                            peak > 0.0f ? std::max (ProcessingChain::tapFloorDb, 20.0f * std::log10 (peak))
                                        : ProcessingChain::tapFloorDb;
                        largestTapDifference =
                            std::max (largestTapDifference, std::abs (chain.getLevelDb (tap) - expectedDb));
                    }
                }

                EXPECT_LE (testsignals::maxDifference (actual, expected), 1.0e-6f);
                EXPECT_LE (largestTapDifference, 1.0e-4f);
                // The sweep reaches every stage: the output differs from the input.
                EXPECT_GT (testsignals::maxDifference (actual, input), 0.1f);
            }
        }
    }
}
