#include "audio/ProcessingChain.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

std::array<float, ProcessingChain::numTaps> taps (const ProcessingChain& chain)
{
    std::array<float, ProcessingChain::numTaps> values {};
    for (int i = 0; i < ProcessingChain::numTaps; ++i)
        values[static_cast<size_t> (i)] = chain.getLevelDb (i);
    return values;
}

/** A programme-like test signal: a sine that rises and falls over 2 s, with noise under it. */
juce::AudioBuffer<float> programme (int numSamples)
{
    auto buffer = testsignals::sine (2, numSamples, 220.0, sampleRate, 1.0);
    const auto hiss = testsignals::noise (2, numSamples, 0.05f, 7);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto envelope =
                static_cast<float> (0.5 - 0.49 * std::cos (2.0 * testsignals::pi * i / 96000.0));
            buffer.setSample (ch, i, envelope * buffer.getSample (ch, i) + hiss.getSample (ch, i));
        }

    return buffer;
}
} // namespace

TEST (ProcessingChain, BypassReturnsTheInputSampleForSample)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);

    auto loud = testsignals::noise (2, blockSize, 0.8f);
    chain.process (loud);
    ASSERT_GT (chain.getLevelDb (0), -10.0f);

    chain.setBypass (true);
    const auto input = testsignals::noise (2, blockSize * 4, 0.8f, 3);
    auto output = input;
    testsignals::processInBlocks (chain, output, blockSize);

    EXPECT_EQ (testsignals::maxDifference (input, output), 0.0f);
    for (const auto tap : taps (chain))
        EXPECT_EQ (tap, -100.0f);
}

TEST (ProcessingChain, FreshChainRunsAtUnityGain)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);

    juce::AudioBuffer<float> fullScale (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (fullScale.getWritePointer (ch), 1.0f, blockSize);

    chain.process (fullScale);
    EXPECT_FLOAT_EQ (chain.getLevelDb (0), 0.0f);
}

TEST (ProcessingChain, SilenceReadsTheFloorOnEveryTap)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);

    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    chain.process (silence);

    for (const auto tap : taps (chain))
        EXPECT_EQ (tap, -100.0f);
}

TEST (ProcessingChain, InputGainGlidesInEqualStepsOver960Samples)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);

    // One-sample blocks of a constant 0.25 make tap 0 the gain of every sample.
    constexpr float level = 0.25f;
    juce::AudioBuffer<float> sample (2, 1);
    const auto gainOfNextSample = [&]
    {
        sample.setSample (0, 0, level);
        sample.setSample (1, 0, level);
        chain.process (sample);
        return std::pow (10.0f, chain.getLevelDb (0) / 20.0f) / level;
    };

    ASSERT_NEAR (gainOfNextSample(), 1.0f, 1.0e-6f);
    chain.setInputGain (6.0f);

    // The gain moves by the same amount each sample (within the float rounding of the glide)
    // and lands on the target at the 960th sample, not before.
    const auto target = std::pow (10.0f, 6.0f / 20.0f);
    const auto step = (target - 1.0f) / 960.0f;
    auto previous = 1.0f;

    for (int i = 1; i <= 960; ++i)
    {
        const auto gain = gainOfNextSample();
        ASSERT_NEAR (gain - previous, step, step * 0.05f) << "sample " << i;

        if (i < 960)
        {
            ASSERT_LT (gain, target - step * 0.5f) << "sample " << i;
        }

        previous = gain;
    }

    EXPECT_NEAR (previous, target, 1.0e-6f);
    EXPECT_NEAR (gainOfNextSample(), target, 1.0e-6f);
}

TEST (ProcessingChain, LimiterNeverExceedsFullScale)
{
    for (const auto ceiling : { -12.0f, -6.0f, -1.0f, -0.1f, 0.0f })
    {
        SCOPED_TRACE (ceiling);
        ProcessingChain chain;
        chain.setInputGain (24.0f);
        chain.setLimCeiling (ceiling);
        chain.prepare (sampleRate, blockSize);

        auto buffer = programme (2 * static_cast<int> (sampleRate));
        testsignals::processInBlocks (chain, buffer, blockSize);

        EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f);
        EXPECT_LE (chain.getLevelDb (4), 0.0f);
    }
}

TEST (ProcessingChain, SameAudioWhateverTheBlockSize)
{
    const auto input = programme (3 * static_cast<int> (sampleRate));
    const auto render = [&] (int size)
    {
        ProcessingChain chain;
        chain.setEqGain (0, 6.0f);
        chain.setEqGain (5, -4.0f);
        chain.setEqGain (9, 3.0f);
        chain.setCompThreshold (-20.0f);
        chain.prepare (sampleRate, size);
        auto output = input;
        testsignals::processInBlocks (chain, output, size);
        return output;
    };

    const auto reference = render (blockSize);
    for (const auto size : { 1, 17, 4096 })
    {
        SCOPED_TRACE (size);
        EXPECT_LT (testsignals::maxDifference (reference, render (size)), 1.0e-6f);
    }
}

TEST (ProcessingChain, KeepsTheLastSetValuesAcrossPrepare)
{
    // Values set before a device restart must still act after it, as if set afterwards.
    const auto input = programme (static_cast<int> (sampleRate));
    const auto setAll = [] (ProcessingChain& chain)
    {
        chain.setInputGain (3.0f);
        chain.setExpThreshold (-30.0f);
        chain.setExpRatio (4.0f);
        chain.setCompThreshold (-30.0f);
        chain.setCompRatio (10.0f);
        chain.setAgcTarget (-10.0f);
        chain.setLimCeiling (-6.0f);
        chain.setEqGain (4, 8.0f);
    };

    ProcessingChain restarted;
    restarted.prepare (44100.0, 256);
    setAll (restarted);
    restarted.prepare (sampleRate, blockSize);

    ProcessingChain fresh;
    fresh.prepare (sampleRate, blockSize);
    setAll (fresh);
    fresh.prepare (sampleRate, blockSize);

    auto a = input;
    auto b = input;
    testsignals::processInBlocks (restarted, a, blockSize);
    testsignals::processInBlocks (fresh, b, blockSize);

    EXPECT_EQ (testsignals::maxDifference (a, b), 0.0f);
    // And the values did act: the output is not the input at default settings.
    ProcessingChain defaults;
    defaults.prepare (sampleRate, blockSize);
    auto c = input;
    testsignals::processInBlocks (defaults, c, blockSize);
    EXPECT_GT (testsignals::maxDifference (a, c), 0.01f);
}

TEST (ProcessingChain, IgnoresEqBandsOutOfRange)
{
    const auto input = programme (static_cast<int> (sampleRate) / 2);
    ProcessingChain touched, untouched;

    for (auto* chain : { &touched, &untouched })
        chain->prepare (sampleRate, blockSize);

    touched.setEqGain (-1, 12.0f);
    touched.setEqGain (10, -12.0f);

    auto a = input;
    auto b = input;
    testsignals::processInBlocks (touched, a, blockSize);
    testsignals::processInBlocks (untouched, b, blockSize);
    EXPECT_EQ (testsignals::maxDifference (a, b), 0.0f);
}

TEST (ProcessingChain, LeavesChannelsBeyondTheSecondUntouched)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);

    auto buffer = testsignals::noise (3, blockSize, 0.5f);
    const auto third = testsignals::noise (3, blockSize, 0.5f);
    chain.process (buffer);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (buffer.getSample (2, i), third.getSample (2, i));
}

TEST (ProcessingChain, NonFiniteInputIsTakenAsSilence)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto bypass : { false, true })
    {
        SCOPED_TRACE (bypass);
        ProcessingChain hit, clean;
        for (auto* chain : { &hit, &clean })
        {
            chain->setEqGain (3, 9.0f);
            chain->setBypass (bypass);
            chain->prepare (sampleRate, blockSize);
        }

        // A NaN in the first block, infinities of both signs in the second, then a plain sine.
        auto input = programme (20 * blockSize);
        auto zeroed = input;
        const std::pair<int, float> faults[] { { 17, nan }, { blockSize + 3, inf }, { blockSize + 4, -inf } };

        for (const auto& [index, value] : faults)
            for (int ch = 0; ch < 2; ++ch)
            {
                input.setSample (ch, index, value);
                zeroed.setSample (ch, index, 0.0f);
            }

        testsignals::processInBlocks (hit, input, blockSize);
        testsignals::processInBlocks (clean, zeroed, blockSize);

        EXPECT_TRUE (testsignals::allFinite (input));
        EXPECT_EQ (testsignals::maxDifference (input, zeroed), 0.0f)
            << "the same audio as without the faults";
        for (const auto tap : taps (hit))
            EXPECT_TRUE (std::isfinite (tap));
    }
}

TEST (ProcessingChain, HugeFiniteInputLeavesNoTraceAfterASecond)
{
    // Finite samples far beyond full scale overflowed the detectors (x * x is infinite above
    // 1.8e19): the envelopes turned NaN and stayed so, and the limiter's clip made that full
    // scale DC. Each fault here comes after a second of programme; a second after it ends, the
    // output must be the programme again, as a chain that never saw the fault gives it.
    constexpr auto largest = std::numeric_limits<float>::max();
    constexpr int faultAt = 48000;
    constexpr int faultLength = blockSize;

    struct Case
    {
        const char* name;
        /** Writes the fault into the input, or sets the chain before the block at `start`. */
        std::function<void (juce::AudioBuffer<float>&)> inInput;
        std::function<void (ProcessingChain&, int start, float inputGainDb)> beforeBlock;
    };

    const Case cases[] {
        { "one sample of 2e19",
          [] (juce::AudioBuffer<float>& b)
          {
              for (int ch = 0; ch < 2; ++ch)
                  b.setSample (ch, faultAt + 5, 2.0e19f);
          },
          {} },
        { "a ramp from 1e3 to the largest float",
          [] (juce::AudioBuffer<float>& b)
          {
              for (int i = 0; i < faultLength; ++i)
                  for (int ch = 0; ch < 2; ++ch)
                      b.setSample (
                          ch, faultAt + i,
                          static_cast<float> (1.0e3 * std::pow (static_cast<double> (largest) / 1.0e3,
                                                                i / (faultLength - 1.0))));
          },
          {} },
        { "a block of 16-bit integers handed over as floats",
          [] (juce::AudioBuffer<float>& b)
          {
              const auto integers = testsignals::noise (2, faultLength, 1.0f, 11);
              for (int ch = 0; ch < 2; ++ch)
                  for (int i = 0; i < faultLength; ++i)
                      b.setSample (ch, faultAt + i, std::round (32767.0f * integers.getSample (ch, i)));
          },
          {} },
        { "an infinite input gain for one block",
          {},
          [] (ProcessingChain& chain, int start, float inputGainDb)
          {
              // A gain no control allows, the last line of defence: every stage's state turns
              // infinite or NaN, whatever the input.
              if (start == faultAt)
                  chain.setInputGain (std::numeric_limits<float>::infinity());
              else if (start == faultAt + faultLength)
                  chain.setInputGain (inputGainDb);
          } },
    };

    const auto programmeAudio = programme (4 * 48000);

    for (const auto& preset : { parameters::firstStartValues(), parameters::presets[9].values })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ProcessingChain hit, clean;
            for (auto* chain : { &hit, &clean })
            {
                parameters::apply (*chain, preset, false);
                chain->prepare (sampleRate, blockSize);
            }

            auto faulty = programmeAudio;
            auto plain = programmeAudio;
            if (c.inInput)
                c.inInput (faulty);

            for (int start = 0; start < faulty.getNumSamples(); start += blockSize)
            {
                if (c.beforeBlock)
                    c.beforeBlock (hit, start, preset[parameters::inputGain]);

                juce::AudioBuffer<float> a (faulty.getArrayOfWritePointers(), 2, start, blockSize);
                juce::AudioBuffer<float> b (plain.getArrayOfWritePointers(), 2, start, blockSize);
                hit.process (a);
                clean.process (b);

                for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
                    ASSERT_TRUE (std::isfinite (hit.getLevelDb (tap)));
            }

            ASSERT_TRUE (testsignals::allFinite (faulty));
            EXPECT_LE (faulty.getMagnitude (0, faulty.getNumSamples()), 1.0f);

            // From a second after the fault: the programme as the clean chain gives it (the
            // difference at least 30 dB under it: the level within 0.3 dB), and no DC.
            const auto from = faultAt + faultLength + 48000;
            const auto length = faulty.getNumSamples() - from;

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_GT (testsignals::differenceBelowDb (faulty, plain, ch, from, length), 30.0);
                EXPECT_LT (std::abs (testsignals::mean (faulty, ch, from, length)), 1.0e-3);
            }
        }
}

TEST (ProcessingChain, OddDevicesStayFiniteAndWithinFullScale)
{
    // Every band fully up and the input gain at its top: the worst the controls allow. Bands at or
    // above half the rate (16 kHz at 22.05 kHz; 4, 8 and 16 kHz at 8 kHz) must stay stable.
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0 })
        for (const auto size : { 1, 7, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (size));
            ProcessingChain chain;
            chain.setInputGain (24.0f);
            for (int band = 0; band < ProcessingChain::numBands; ++band)
                chain.setEqGain (band, 15.0f);
            chain.prepare (rate, size);

            auto buffer = testsignals::sweep (2, static_cast<int> (rate), 20.0, rate / 2.0, rate, 0.5);
            testsignals::processInBlocks (chain, buffer, size);

            ASSERT_TRUE (testsignals::allFinite (buffer));
            EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f);
            for (const auto tap : taps (chain))
                EXPECT_TRUE (std::isfinite (tap));
        }
}
