#include "audio/AutoGainControl.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** Runs the AGC over a buffer in device-sized blocks. */
void run (AutoGainControl& agc, juce::AudioBuffer<float>& buffer)
{
    testsignals::processInBlocks (agc, buffer, blockSize);
}

struct SettleCase
{
    const char* name;
    int numChannels;
    double inputRmsDb;
    double expectedGainDb;
};

// Target -16 dB; the limits are +12 and -12 dB.
constexpr SettleCase settleCases[] {
    { "boosts -22 dB to the target", 2, -22.0, 6.0 },
    { "stops at the largest boost", 2, -40.0, 12.0 },
    { "stops at the largest cut", 2, -1.0, -12.0 },
    { "one channel alone", 1, -22.0, 6.0 },
};
} // namespace

TEST (AutoGainControl, SettlesAtTheTargetWithinItsLimits)
{
    for (const auto& c : settleCases)
    {
        SCOPED_TRACE (c.name);
        AutoGainControl agc;
        agc.prepare (sampleRate);

        const auto amplitude = std::sqrt (2.0) * std::pow (10.0, c.inputRmsDb / 20.0);
        const auto seconds = 6;
        auto buffer = testsignals::sine (c.numChannels, seconds * static_cast<int> (sampleRate), 1000.0,
                                         sampleRate, amplitude);
        run (agc, buffer);

        EXPECT_NEAR (testsignals::toDb (agc.gain), c.expectedGainDb, 0.05);

        // The output of the last second sits at the input level plus that gain, on every channel.
        const auto lastSecond = static_cast<int> (sampleRate);
        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_NEAR (testsignals::toDb (
                             testsignals::rms (buffer, ch, buffer.getNumSamples() - lastSecond, lastSecond)),
                         c.inputRmsDb + c.expectedGainDb, 0.05);
    }
}

TEST (AutoGainControl, HeadsBackToUnityInSilence)
{
    AutoGainControl agc;
    agc.prepare (sampleRate);

    const auto amplitude = std::sqrt (2.0) * std::pow (10.0, -40.0 / 20.0);
    auto quiet = testsignals::sine (2, 4 * static_cast<int> (sampleRate), 1000.0, sampleRate, amplitude);
    run (agc, quiet);
    ASSERT_GT (agc.gain, 3.9f);

    // The detector needs about 4.6 s to fall below -80 dB; then the gain glides home.
    juce::AudioBuffer<float> silence (2, 8 * static_cast<int> (sampleRate));
    silence.clear();
    run (agc, silence);

    EXPECT_NEAR (agc.gain, 1.0f, 0.001f);
}

TEST (AutoGainControl, FollowsTheDetectorAfterPrepare)
{
    // A signal already at the target: the detector starts from zero, so the gain first rises
    // towards the largest boost and then returns to unity.
    AutoGainControl agc;
    agc.prepare (sampleRate);

    const auto amplitude = std::sqrt (2.0) * std::pow (10.0, -16.0 / 20.0);
    auto first = testsignals::sine (2, static_cast<int> (0.045 * sampleRate), 1000.0, sampleRate, amplitude);
    run (agc, first);
    EXPECT_NEAR (testsignals::toDb (agc.gain), 10.9, 0.3);

    auto rest = testsignals::sine (2, static_cast<int> (1.2 * sampleRate), 1000.0, sampleRate, amplitude);
    run (agc, rest);
    EXPECT_LT (std::abs (testsignals::toDb (agc.gain)), 1.0);
}
