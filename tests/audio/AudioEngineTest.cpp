#include "audio/AudioEngine.h"
#include "helpers/FakeAudioDevice.h"
#include "helpers/TestSignals.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

/** Feeds the engine's callback from a buffer of inputs into a buffer of outputs, the way a
    device does, in callbacks of `callbackSize` samples. */
void runCallbacks (AudioEngine& engine, const juce::AudioBuffer<float>& inputs, int numInputs,
                   juce::AudioBuffer<float>& outputs, int callbackSize)
{
    for (int start = 0; start < inputs.getNumSamples(); start += callbackSize)
    {
        const auto length = std::min (callbackSize, inputs.getNumSamples() - start);
        std::vector<const float*> in;
        std::vector<float*> out;

        for (int ch = 0; ch < numInputs; ++ch)
            in.push_back (inputs.getReadPointer (ch, start));
        for (int ch = 0; ch < outputs.getNumChannels(); ++ch)
            out.push_back (outputs.getWritePointer (ch, start));

        engine.audioDeviceIOCallbackWithContext (in.data(), numInputs, out.data(), outputs.getNumChannels(),
                                                 length, {});
    }
}

/** What a chain of its own makes of the two work channels, block by block. */
juce::AudioBuffer<float> reference (juce::AudioBuffer<float> work)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);
    testsignals::processInBlocks (chain, work, blockSize);
    return work;
}
} // namespace

TEST (AudioEngine, StartsStopped) { EXPECT_EQ (AudioEngine().getStatusText(), "Stopped"); }

TEST (AudioEngine, TheStoredDeviceSetupOrTheDefault)
{
    struct Case
    {
        const char* stored;
        const char* expectedType;
    };
    const Case cases[] {
        { nullptr, "Windows Audio (Low Latency Mode)" },
        { "<VALUE name=\"audioState\"><DEVICESETUP deviceType=\"JACK\"/></VALUE>", "JACK" },
        { "<VALUE name=\"audioState\" val=\"not xml\"/>", "Windows Audio (Low Latency Mode)" },
    };

    const juce::TemporaryFile temporary (".settings");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "nothing stored");
        temporary.getFile().replaceWithText (juce::String ("<?xml version=\"1.0\"?>\n<PROPERTIES>") +
                                             (c.stored != nullptr ? c.stored : "") + "</PROPERTIES>\n");
        const SettingsStore settings (temporary.getFile());
        const auto setup = AudioEngine::storedDeviceSetup (*settings.open());
        ASSERT_NE (setup, nullptr);
        EXPECT_TRUE (setup->hasTagName ("DEVICESETUP"));
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), c.expectedType);
    }
}

TEST (AudioEngine, RoutesTheFirstTwoInputsThroughTheChain)
{
    const auto input = testsignals::noise (2, blockSize * 20, 0.5f);

    for (const auto numInputs : { 0, 1, 2 })
    {
        SCOPED_TRACE (numInputs);
        AudioEngine engine;
        FakeAudioDevice device (sampleRate, blockSize);
        engine.audioDeviceAboutToStart (&device);
        EXPECT_EQ (engine.getStatusText(), "Running: Fake device");

        // Four outputs, filled with junk first: 2 and 3 must come out silent.
        juce::AudioBuffer<float> outputs (4, input.getNumSamples());
        for (int ch = 0; ch < 4; ++ch)
            juce::FloatVectorOperations::fill (outputs.getWritePointer (ch), 0.3f, outputs.getNumSamples());

        runCallbacks (engine, input, numInputs, outputs, blockSize);

        // A missing input is a silent work channel.
        juce::AudioBuffer<float> work (2, input.getNumSamples());
        work.clear();
        for (int ch = 0; ch < numInputs; ++ch)
            work.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
        const auto expected = reference (work);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (outputs.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch;

        for (int ch = 2; ch < 4; ++ch)
            EXPECT_EQ (outputs.getMagnitude (ch, 0, outputs.getNumSamples()), 0.0f);

        if (numInputs == 0)
        {
            for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
                EXPECT_EQ (engine.chain.getLevelDb (tap), -100.0f);
        }
        else if (numInputs == 1)
        {
            EXPECT_EQ (outputs.getMagnitude (1, 0, outputs.getNumSamples()), 0.0f);
        }
    }
}

TEST (AudioEngine, BlocksOfAnyLengthNeverOverrunTheWorkBuffer)
{
    // Longer and shorter callbacks than prepared give the same audio as prepared-size ones.
    const auto input = testsignals::noise (2, blockSize * 40, 0.5f);
    const auto expected = reference (input);

    for (const auto callbackSize : { blockSize * 7 + 5, blockSize, 13, 1 })
    {
        SCOPED_TRACE (callbackSize);
        AudioEngine engine;
        FakeAudioDevice device (sampleRate, blockSize);
        engine.audioDeviceAboutToStart (&device);

        juce::AudioBuffer<float> outputs (2, input.getNumSamples());
        runCallbacks (engine, input, 2, outputs, callbackSize);
        EXPECT_LT (testsignals::maxDifference (outputs, expected), 1.0e-6f);
    }
}

TEST (AudioEngine, OddDeviceStartsAreHarmless)
{
    AudioEngine engine;

    // No device: ignored. A callback before any start: silence out.
    engine.audioDeviceAboutToStart (nullptr);
    EXPECT_EQ (engine.getStatusText(), "Stopped");

    const auto input = testsignals::noise (2, 32, 0.5f);
    juce::AudioBuffer<float> outputs (2, 32);
    outputs.clear();
    runCallbacks (engine, input, 2, outputs, 32);
    EXPECT_EQ (outputs.getMagnitude (0, 32), 0.0f);

    // A device that reports no block size gets a one-sample work buffer; blocks still run.
    FakeAudioDevice zero (sampleRate, 0);
    engine.audioDeviceAboutToStart (&zero);
    runCallbacks (engine, input, 2, outputs, 32);
    EXPECT_GT (outputs.getMagnitude (0, 32), 0.0f);

    engine.audioDeviceStopped();
}
